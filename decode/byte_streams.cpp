// State of the two streams (process-wide, zero at start):
//   sourceBuffer    the last piece read from the installer file
//   sourceLeft      bytes of it not yet handed out; below 1 means "fill
//                   first" (-1 after a fill that delivered nothing)
//   sourcePosition  index of the next byte to hand out
//   sinkBuffer      the last SinkHistory bytes handed over before the open
//                   chunk, then the chunk's bytes (from sinkChunk on), then 8
//                   bytes that a word-sized copy may run into
//   sinkCount       bytes of the open chunk so far (0 to BufferSize)
//   chunkLimit      size of the open chunk (1 to BufferSize), fixed by its
//                   first byte; valid while chunkOpen is set
//   sinkWritten     bytes handed on to the file since the reset
//   sourceFailed    a fill delivered nothing (reset by the source's reset)
//   sinkFailed      a write came up short (reset by the sink's reset)
// The counters are 16-bit, as the sizes they hold never pass BufferSize.
#include "decode/byte_streams.h"

#include <cstring>

#include "platform/crt.h"

namespace {

BYTE sourceBuffer[BufferSize];
short sourceLeft;
short sourcePosition;
bool sourceFailed;

BYTE sinkBuffer[SinkHistory + BufferSize + 8];
BYTE* const sinkChunk = sinkBuffer + SinkHistory;
short sinkCount;
short chunkLimit;
bool chunkOpen;
DWORD sinkWritten;
bool sinkFailed;

}  // namespace

WORD ByteSource(std::FILE* input, DWORD limit) {
  if (input == nullptr && limit == 0) {
    std::memset(sourceBuffer, 0, sizeof sourceBuffer);
    sourceLeft = 0;
    sourcePosition = 0;
    sourceFailed = false;
    return 0;
  }
  if (sourceLeft < 1) {
    const DWORD wanted = limit < static_cast<DWORD>(BufferSize) ? limit : BufferSize;
    sourceLeft = static_cast<short>(crt::fread(sourceBuffer, 1, wanted, input));
    sourcePosition = 0;
    if (sourceLeft == 0) sourceFailed = true;
  }
  const BYTE next = sourceBuffer[sourcePosition];
  ++sourcePosition;
  --sourceLeft;
  return next;
}

int SourceRun(const BYTE** bytes) {
  *bytes = sourceBuffer + sourcePosition;
  if (sourceLeft < 1) return 0;
  const int count = sourceLeft;
  sourcePosition = static_cast<short>(sourcePosition + count);
  sourceLeft = 0;
  return count;
}

void ByteSink(std::FILE* output, BYTE byte, DWORD total) {
  if (output == nullptr && byte == 0 && total == 0) {
    chunkOpen = false;
    std::memset(sinkBuffer, 0, sizeof sinkBuffer);
    sinkCount = 0;
    chunkLimit = 0;
    sinkWritten = 0;
    sinkFailed = false;
    return;
  }
  if (sinkFailed) return;
  int room = 0;
  BYTE* const next = SinkSpace(total, &room);
  if (room == 0) return;
  *next = byte;
  SinkTake(output, 1);
}

BYTE* SinkSpace(DWORD total, int* room) {
  if (!chunkOpen) {
    // The target takes its total and not a byte more.
    const DWORD rest = sinkWritten < total ? total - sinkWritten : 0;
    if (rest == 0) {
      *room = 0;
      return sinkChunk + sinkCount;
    }
    chunkLimit = static_cast<short>(rest < static_cast<DWORD>(BufferSize) ? rest : BufferSize);
    chunkOpen = true;
  }
  *room = chunkLimit - sinkCount;
  return sinkChunk + sinkCount;
}

bool SinkTake(std::FILE* output, int count) {
  sinkCount = static_cast<short>(sinkCount + count);
  if (sinkCount < chunkLimit) return !sinkFailed;
  if (!sinkFailed) {
    const std::size_t written =
        crt::fwrite(sinkChunk, 1, static_cast<std::size_t>(sinkCount), output);
    if (static_cast<short>(written) != sinkCount) sinkFailed = true;
  }
  sinkWritten += static_cast<DWORD>(sinkCount);
  // What the chunk ends with is the history of the next.
  std::memmove(sinkBuffer, sinkBuffer + sinkCount, SinkHistory);
  sinkCount = 0;
  chunkOpen = false;
  return !sinkFailed;
}

bool ByteStreamsFailed() {
  return sourceFailed || sinkFailed;
}
