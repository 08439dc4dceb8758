// The extraction of one entry. A stored one: the bytes copied piece by piece
// through the caller's buffer. A compressed one: fresh streams, the program
// file opened by its own path, the decoder, both files closed. In both, what
// could not be written whole is removed.
#include "decode/entry_extraction.h"

#include "decode/byte_streams.h"
#include "decode/lzhuf_decoder.h"
#include "payload/payload_format.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/program_file.h"

bool CopyStoredEntry(HFILE installer, DWORD dataOffset, DWORD storedSize, const char* targetPath,
                     char* buffer, UINT bufferSize) {
  if (dataOffset >= EntryReach ||
      _llseek(installer, static_cast<LONG>(dataOffset), FILE_BEGIN) == HFILE_ERROR) {
    return false;
  }
  const HFILE file = _lcreat(targetPath, 0);
  if (file == HFILE_ERROR) return false;
  // A whole piece is read each time; of the one that passes storedSize only
  // what belongs to the entry is written. When storedSize is a multiple of
  // the buffer, one more read finds the end (or the next bytes) and writes
  // nothing.
  DWORD total = 0;
  bool written = true;
  for (;;) {
    UINT n = _lread(installer, buffer, bufferSize);
    if (n == static_cast<UINT>(HFILE_ERROR)) n = 0;
    total += n;
    const UINT keep = total > storedSize ? n - (total - storedSize) : n;
    if (keep != 0 && _lwrite(file, buffer, keep) != keep) {
      written = false;
      break;
    }
    if (n == 0 || total > storedSize) break;
  }
  written = written && total >= storedSize;
  if (_lclose(file) == HFILE_ERROR) written = false;
  if (!written) DeleteFileA(targetPath);
  return written;
}

int DecodeEntryToFile(HINSTANCE instance, DWORD dataOffset, DWORD decodedSize, DWORD storedSize,
                      const char* targetPath) {
  ByteSource(nullptr, 0);
  ByteSink(nullptr, 0, 0);
  // The decoder counts in a signed 32-bit number.
  if (decodedSize >= EntryReach || dataOffset >= EntryReach) return 0;

  std::FILE* input = OpenProgramStream(instance);
  if (input == nullptr) return 0;
  if (crt::fseek(input, static_cast<long>(dataOffset), SEEK_SET) != 0) {
    crt::fclose(input);
    return 0;
  }
  std::FILE* output = crt::fopen(targetPath, "wb");
  if (output == nullptr) {
    crt::fclose(input);
    return 0;
  }
  const int produced = LzhufDecoder(input, output, static_cast<int>(decodedSize), storedSize);
  const bool whole = produced >= static_cast<int>(decodedSize) && !ByteStreamsFailed();
  // The close writes what the stream still buffers: it can fail too.
  const bool closed = crt::fclose(output) == 0;
  crt::fclose(input);
  if (whole && closed) return 1;
  DeleteFileA(targetPath);
  return 0;
}
