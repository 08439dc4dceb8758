// A second LZHUF decoder, for the tests to hold the installer's against: the
// format and its two byte streams as they read, a bit at a time and a byte
// at a time, written apart from decode/ and sharing nothing with it, not even
// the format's numbers. A fault of the installer's tuned decoder (its wide bit
// reader, its table of the code's first levels, its output straight into the
// sink's chunk) shows as a difference between the two.
//
// It keeps the installer's rules for what the format leaves open or gets
// wrong: a stream that runs short (a code that needs bits past the stored
// bytes, or a fill of the source that finds nothing) stops before that symbol
// gives a byte; a write that comes up short stops the entry after its symbol
// and nothing more is written; a last match gives only the bytes up to
// decodedSize, and the target takes nothing past its total.
//
// Reads and writes go through the simulated machine's C streams, so that the
// machine records them as it records the installer's.
#pragma once

#include <cstdint>
#include <cstdio>

namespace test {

class PlainLzhufDecoder {
 public:
  // Empties both byte streams, as before every entry.
  void ResetStreams();

  // Decodes one entry of `storedSize` stored bytes at `input`'s position into
  // `output`; the count of the bytes it gave, below decodedSize when the
  // entry ran short. 0 at once for a decodedSize of 0 or below.
  std::int32_t Decode(std::FILE* input, std::FILE* output, std::int32_t decodedSize,
                      std::uint32_t storedSize);

  // A fill delivered nothing, or a write came up short, since the reset.
  bool StreamsFailed() const { return sourceFailed_ || sinkFailed_; }

 private:
  // The byte source: pieces of at most 16,384 bytes, never past the entry.
  std::uint8_t Source(std::uint32_t limit);
  // The byte sink: chunks of at most 16,384 bytes, the last one by itself.
  void Sink(std::uint8_t byte);

  void Refill();
  int NextBit();
  int NextEightBits();

  void ResetTree();
  int DecodeSymbol();
  void UpdateTree(int symbol);
  void RebuildTree();
  int DecodeMatchPosition();

  std::FILE* input_ = nullptr;
  std::FILE* output_ = nullptr;
  std::uint32_t total_ = 0;

  std::uint8_t sourceBuffer_[16384] = {};
  std::int16_t sourceLeft_ = 0;
  std::int16_t sourcePosition_ = 0;
  bool sourceFailed_ = false;

  std::uint8_t sinkBuffer_[16384] = {};
  std::int16_t sinkCount_ = 0;
  std::int16_t chunkLimit_ = 0;
  bool chunkOpen_ = false;
  std::uint32_t sinkWritten_ = 0;
  bool sinkFailed_ = false;

  std::uint16_t frequency_[568] = {};  // 567 nodes and the sentinel
  std::uint16_t child_[567] = {};
  std::uint16_t parent_[851] = {};  // 567 nodes, then the leaf of each symbol
  std::uint8_t ring_[4096] = {};    // kept from entry to entry, as the installer's
  int writePosition_ = 0;
  std::uint16_t bitBuffer_ = 0;
  int bitCount_ = 0;
  std::uint32_t inputLeft_ = 0;
  // Of the unread bits, how many at the low end are the zero bits given past
  // the stored bytes: a symbol that leaves fewer unread bits used one.
  int paddingBits_ = 0;
};

}  // namespace test
