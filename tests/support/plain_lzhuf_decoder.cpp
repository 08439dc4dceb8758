// The plain decoder, step by step as the format is read: a 16-bit bit buffer
// topped up a byte at a time whenever it holds 8 bits or fewer, the code tree
// walked a bit a step from the root, the tree counted and rebuilt by
// insertion, every byte through the ring and the per-byte sink.
#include "support/plain_lzhuf_decoder.h"

#include <cstring>

#include "platform/crt.h"

namespace test {

namespace {

// The format's numbers, written out here on purpose rather than taken from
// the installer's header.
constexpr std::uint32_t Piece = 16384;
constexpr int Ring = 4096;
constexpr int Prefilled = 4096 - 30;  // positions 0 to 4065 start as spaces
constexpr int Symbols = 284;          // 256 literals, then matches of 3 to 30
constexpr int Nodes = 567;
constexpr int Root = 566;
constexpr std::uint16_t RebuildAt = 32768;

// Row r of the position tables: the upper 6 bits of the position whose
// prefix code the top bits of r are, and that code's length.
struct PositionTables {
  std::uint8_t upper[256];
  std::uint8_t length[256];
};

PositionTables MakePositionTables() {
  // Values 0; 1 to 3; 4 to 11; 12 to 23; 24 to 47; 48 to 63 have codes of
  // 3 to 8 bits, handed out in that order.
  struct Group {
    int first, last, length;
  };
  const Group groups[] = {{0, 0, 3}, {1, 3, 4}, {4, 11, 5}, {12, 23, 6}, {24, 47, 7}, {48, 63, 8}};
  PositionTables tables{};
  int row = 0;
  for (const Group& g : groups) {
    for (int value = g.first; value <= g.last; ++value) {
      for (int i = 0; i < 1 << (8 - g.length); ++i, ++row) {
        tables.upper[row] = static_cast<std::uint8_t>(value);
        tables.length[row] = static_cast<std::uint8_t>(g.length);
      }
    }
  }
  return tables;
}

const PositionTables& Positions() {
  static const PositionTables tables = MakePositionTables();
  return tables;
}

std::uint16_t Word(int value) {
  return static_cast<std::uint16_t>(value);
}

}  // namespace

void PlainLzhufDecoder::ResetStreams() {
  std::memset(sourceBuffer_, 0, sizeof sourceBuffer_);
  sourceLeft_ = 0;
  sourcePosition_ = 0;
  sourceFailed_ = false;
  chunkOpen_ = false;
  std::memset(sinkBuffer_, 0, sizeof sinkBuffer_);
  sinkCount_ = 0;
  chunkLimit_ = 0;
  sinkWritten_ = 0;
  sinkFailed_ = false;
}

std::uint8_t PlainLzhufDecoder::Source(std::uint32_t limit) {
  if (sourceLeft_ < 1) {
    const std::uint32_t wanted = limit < Piece ? limit : Piece;
    sourceLeft_ = static_cast<std::int16_t>(crt::fread(sourceBuffer_, 1, wanted, input_));
    sourcePosition_ = 0;
    if (sourceLeft_ == 0) sourceFailed_ = true;
  }
  const std::uint8_t byte = sourceBuffer_[sourcePosition_];
  ++sourcePosition_;
  --sourceLeft_;
  return byte;
}

void PlainLzhufDecoder::Sink(std::uint8_t byte) {
  if (sinkFailed_) return;
  if (!chunkOpen_) {
    if (sinkWritten_ >= total_) return;
    const std::uint32_t rest = total_ - sinkWritten_;
    chunkLimit_ = static_cast<std::int16_t>(rest < Piece ? rest : Piece);
    chunkOpen_ = true;
  }
  sinkBuffer_[sinkCount_] = byte;
  ++sinkCount_;
  if (sinkCount_ >= chunkLimit_) {
    const std::size_t written =
        crt::fwrite(sinkBuffer_, 1, static_cast<std::size_t>(sinkCount_), output_);
    if (static_cast<std::int16_t>(written) != sinkCount_) sinkFailed_ = true;
    sinkWritten_ += static_cast<std::uint32_t>(sinkCount_);
    sinkCount_ = 0;
    chunkOpen_ = false;
  }
}

void PlainLzhufDecoder::Refill() {
  while (bitCount_ <= 8) {
    unsigned byte = 0;
    if (inputLeft_ != 0) {
      byte = Source(inputLeft_);
      --inputLeft_;
    } else {
      paddingBits_ += 8;
    }
    bitBuffer_ = static_cast<std::uint16_t>(bitBuffer_ | byte << (8 - bitCount_));
    bitCount_ += 8;
  }
}

int PlainLzhufDecoder::NextBit() {
  Refill();
  const int bit = bitBuffer_ >> 15;
  bitBuffer_ = Word(bitBuffer_ << 1);
  --bitCount_;
  return bit;
}

int PlainLzhufDecoder::NextEightBits() {
  Refill();
  const int bits = bitBuffer_ >> 8;
  bitBuffer_ = Word(bitBuffer_ << 8);
  bitCount_ -= 8;
  return bits;
}

void PlainLzhufDecoder::ResetTree() {
  for (int s = 0; s < Symbols; ++s) {
    frequency_[s] = 1;
    child_[s] = Word(s + Nodes);
    parent_[s + Nodes] = Word(s);
  }
  for (int j = Symbols; j < Nodes; ++j) {
    const int i = 2 * (j - Symbols);
    frequency_[j] = Word(frequency_[i] + frequency_[i + 1]);
    child_[j] = Word(i);
    parent_[i] = parent_[i + 1] = Word(j);
  }
  frequency_[Nodes] = 0xFFFF;
  parent_[Root] = 0;
}

int PlainLzhufDecoder::DecodeSymbol() {
  int n = child_[Root];
  while (n < Nodes) n = child_[n + NextBit()];
  const int symbol = n - Nodes;
  UpdateTree(symbol);
  return symbol;
}

void PlainLzhufDecoder::UpdateTree(int symbol) {
  if (frequency_[Root] == RebuildAt) RebuildTree();
  int n = parent_[Nodes + symbol];
  do {
    const std::uint16_t k = ++frequency_[n];
    if (k > frequency_[n + 1]) {
      int m = n + 1;
      while (k > frequency_[m + 1]) ++m;
      frequency_[n] = frequency_[m];
      frequency_[m] = k;
      const int a = child_[n];
      const int b = child_[m];
      parent_[a] = Word(m);
      if (a < Nodes) parent_[a + 1] = Word(m);
      child_[m] = Word(a);
      parent_[b] = Word(n);
      if (b < Nodes) parent_[b + 1] = Word(n);
      child_[n] = Word(b);
      n = m;
    }
    n = parent_[n];
  } while (n != 0);
}

void PlainLzhufDecoder::RebuildTree() {
  int slot = 0;
  for (int n = 0; n < Nodes; ++n) {
    if (child_[n] >= Nodes) {
      frequency_[slot] = Word((frequency_[n] + 1) / 2);
      child_[slot] = child_[n];
      ++slot;
    }
  }
  for (int j = Symbols; j < Nodes; ++j) {
    const int i = 2 * (j - Symbols);
    const unsigned f = frequency_[i] + frequency_[i + 1];
    int k = j - 1;
    while (f < frequency_[k]) --k;
    ++k;
    for (int m = j; m > k; --m) {
      frequency_[m] = frequency_[m - 1];
      child_[m] = child_[m - 1];
    }
    frequency_[k] = Word(static_cast<int>(f));
    child_[k] = Word(i);
  }
  for (int i = 0; i < Nodes; ++i) {
    const int a = child_[i];
    parent_[a] = Word(i);
    if (a < Nodes) parent_[a + 1] = Word(i);
  }
}

int PlainLzhufDecoder::DecodeMatchPosition() {
  int b = NextEightBits();
  const int upper = Positions().upper[b];
  const int length = Positions().length[b];
  for (int i = 0; i < length - 2; ++i) b = b * 2 + NextBit();
  return upper * 64 + b % 64;
}

std::int32_t PlainLzhufDecoder::Decode(std::FILE* input, std::FILE* output,
                                       std::int32_t decodedSize, std::uint32_t storedSize) {
  input_ = input;
  output_ = output;
  bitBuffer_ = 0;
  bitCount_ = 0;
  inputLeft_ = storedSize;
  paddingBits_ = 0;
  if (decodedSize <= 0) return 0;
  total_ = static_cast<std::uint32_t>(decodedSize);

  ResetTree();
  for (int i = 0; i < Prefilled; ++i) ring_[i] = ' ';
  writePosition_ = Prefilled;
  std::int32_t produced = 0;
  std::int32_t counted = 0;
  while (produced < decodedSize) {
    const int symbol = DecodeSymbol();
    const int position = symbol >= 256 ? DecodeMatchPosition() : 0;
    // A symbol read from bits the entry does not hold, or over a fill that
    // found nothing, is not the entry's.
    if (sourceFailed_ || bitCount_ < paddingBits_) break;
    if (symbol < 256) {
      Sink(static_cast<std::uint8_t>(symbol));
      ring_[writePosition_] = static_cast<std::uint8_t>(symbol);
      writePosition_ = (writePosition_ + 1) % Ring;
      ++produced;
    } else {
      const int length = symbol - 253;
      const int start = ((writePosition_ - position - 1) % Ring + Ring) % Ring;
      const int given = length < decodedSize - produced ? length : decodedSize - produced;
      for (int k = 0; k < given; ++k) {
        const std::uint8_t byte = ring_[(start + k) % Ring];
        Sink(byte);
        ring_[writePosition_] = byte;
        writePosition_ = (writePosition_ + 1) % Ring;
      }
      produced += given;
    }
    if (sinkFailed_) break;
    counted = produced;
  }
  return counted;
}

}  // namespace test
