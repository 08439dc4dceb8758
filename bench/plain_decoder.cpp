// The decoder as the format reads: a 16-bit bit reader topped up a byte at a
// time, a walk down the code tree one bit a step, the tree updated after
// every symbol, and every byte through the ring and a per-byte buffered sink.
#include "bench/plain_decoder.h"

#include "decode/lzhuf_format.h"
#include "platform/crt.h"

namespace bench {
namespace {

using namespace lzhuf;

constexpr std::uint32_t PieceSize = 16384;

std::uint16_t W(int value) {
  return static_cast<std::uint16_t>(value);
}

class PlainDecoder {
 public:
  PlainDecoder(std::FILE* input, std::FILE* output, std::uint32_t storedSize, std::uint32_t total)
      : input_(input), output_(output), inputLeft_(storedSize), total_(total) {
    StartTree();
    StartPositionTables();
    for (int i = 0; i < PrefillEnd; ++i) ring_[i] = PrefillByte;
  }

  std::int64_t Run() {
    std::int64_t produced = 0;
    int r = PrefillEnd;
    while (produced < total_) {
      const int c = Symbol();
      if (c < LiteralCount) {
        Put(static_cast<std::uint8_t>(c));
        ring_[r] = static_cast<std::uint8_t>(c);
        r = (r + 1) & RingMask;
        ++produced;
        continue;
      }
      const int length = c - LiteralCount + MinMatch;
      const int from = (r - Position() - 1) & RingMask;
      for (int k = 0; k < length; ++k) {
        const std::uint8_t b = ring_[(from + k) & RingMask];
        Put(b);
        ring_[r] = b;
        r = (r + 1) & RingMask;
      }
      produced += length;
    }
    return produced;
  }

 private:
  // --- The source: one byte a call, a fill of at most PieceSize bytes.
  std::uint8_t Take() {
    if (pieceLeft_ < 1) {
      const std::uint32_t want = inputLeft_ < PieceSize ? inputLeft_ : PieceSize;
      pieceLeft_ = static_cast<int>(crt::fread(piece_, 1, want, input_));
      pieceAt_ = 0;
    }
    --pieceLeft_;
    return piece_[pieceAt_++];
  }

  // --- The sink: one byte a call, a chunk written when it is full or
  // completes the total; bytes past the total start a new round.
  void Put(std::uint8_t b) {
    chunk_[chunkFill_++] = b;
    if (chunkSize_ == 0) {
      if (written_ >= total_) written_ = 0;
      const std::uint32_t rest = total_ - written_;
      chunkSize_ = rest < PieceSize ? rest : PieceSize;
    }
    if (chunkFill_ >= chunkSize_) {
      crt::fwrite(chunk_, 1, chunkFill_, output_);
      written_ += chunkFill_;
      chunkFill_ = 0;
      chunkSize_ = 0;
    }
  }

  // --- The bit reader.
  void TopUp() {
    while (held_ <= 8) {
      std::uint32_t b = 0;
      if (inputLeft_ != 0) {
        b = Take();
        --inputLeft_;
      }
      bits_ = static_cast<std::uint16_t>(bits_ | (b << (8 - held_)));
      held_ += 8;
    }
  }
  int Bit() {
    TopUp();
    const int bit = bits_ >> 15;
    bits_ = static_cast<std::uint16_t>(bits_ << 1);
    --held_;
    return bit;
  }
  int Byte() {
    TopUp();
    const int byte = bits_ >> 8;
    bits_ = static_cast<std::uint16_t>(bits_ << 8);
    held_ -= 8;
    return byte;
  }

  // --- The code tree.
  void StartTree() {
    for (int s = 0; s < SymbolCount; ++s) {
      freq_[s] = 1;
      son_[s] = W(NodeCount + s);
      prnt_[NodeCount + s] = W(s);
    }
    for (int i = 0, j = SymbolCount; j <= RootNode; i += 2, ++j) {
      freq_[j] = W(freq_[i] + freq_[i + 1]);
      son_[j] = W(i);
      prnt_[i] = W(j);
      prnt_[i + 1] = W(j);
    }
    freq_[NodeCount] = 0xFFFF;
    prnt_[RootNode] = 0;
  }

  void Rebuild() {
    int j = 0;
    for (int i = 0; i < NodeCount; ++i) {
      if (son_[i] >= NodeCount) {
        freq_[j] = W((freq_[i] + 1) / 2);
        son_[j] = son_[i];
        ++j;
      }
    }
    for (int i = 0, at = SymbolCount; at < NodeCount; i += 2, ++at) {
      const int f = freq_[i] + freq_[i + 1];
      int k = at;
      while (f < freq_[k - 1]) --k;
      for (int m = at; m > k; --m) {
        freq_[m] = freq_[m - 1];
        son_[m] = son_[m - 1];
      }
      freq_[k] = W(f);
      son_[k] = W(i);
    }
    for (int i = 0; i < NodeCount; ++i) {
      const int s = son_[i];
      prnt_[s] = W(i);
      if (s < NodeCount) prnt_[s + 1] = W(i);
    }
  }

  void Count(int symbol) {
    if (freq_[RootNode] == RebuildFrequency) Rebuild();
    // From the leaf, which may be node 0, up to the root, whose parent is 0.
    int c = prnt_[NodeCount + symbol];
    do {
      const int k = ++freq_[c];
      int l = c + 1;
      if (k > freq_[l]) {
        while (k > freq_[l + 1]) ++l;
        freq_[c] = freq_[l];
        freq_[l] = W(k);
        const int i = son_[c];
        const int j = son_[l];
        prnt_[i] = W(l);
        if (i < NodeCount) prnt_[i + 1] = W(l);
        son_[l] = W(i);
        prnt_[j] = W(c);
        if (j < NodeCount) prnt_[j + 1] = W(c);
        son_[c] = W(j);
        c = l;
      }
      c = prnt_[c];
    } while (c != 0);
  }

  int Symbol() {
    int c = son_[RootNode];
    while (c < NodeCount) c = son_[c + Bit()];
    c -= NodeCount;
    Count(c);
    return c;
  }

  // A byte that holds the upper bits' prefix code and the first lower bits,
  // looked up in the two tables, then the rest of the six lower bits a bit at
  // a time.
  int Position() {
    int v = Byte();
    const int upper = upperOfRow_[v];
    for (int i = lengthOfRow_[v] - 2; i > 0; --i) v = v * 2 + Bit();
    return upper * 64 + v % 64;
  }

  // Row r of the tables belongs to the value whose code is r's top bits.
  void StartPositionTables() {
    std::size_t row = 0;
    for (const PositionCodeGroup& g : PositionCodeGroups) {
      const std::size_t rowsEach = std::size_t{1} << (PositionLookupBits - g.length);
      const std::size_t first = row;
      const std::size_t end =
          first + static_cast<std::size_t>(g.lastValue - g.firstValue + 1) * rowsEach;
      for (; row < end; ++row) {
        upperOfRow_[row] =
            static_cast<std::uint8_t>(g.firstValue + static_cast<int>((row - first) / rowsEach));
        lengthOfRow_[row] = static_cast<std::uint8_t>(g.length);
      }
    }
  }

  std::FILE* input_;
  std::FILE* output_;
  std::uint32_t inputLeft_;
  std::uint32_t total_;

  std::uint8_t piece_[PieceSize]{};
  int pieceLeft_ = 0;
  std::size_t pieceAt_ = 0;

  std::uint8_t chunk_[PieceSize]{};
  std::uint32_t chunkFill_ = 0;
  std::uint32_t chunkSize_ = 0;
  std::uint32_t written_ = 0;

  std::uint16_t bits_ = 0;
  int held_ = 0;

  // 16-bit, as the format keeps them.
  std::uint16_t freq_[NodeCount + 1]{};
  std::uint16_t son_[NodeCount]{};
  std::uint16_t prnt_[NodeCount + SymbolCount]{};
  std::uint8_t ring_[RingSize]{};
  std::uint8_t upperOfRow_[256]{};
  std::uint8_t lengthOfRow_[256]{};
};

}  // namespace

std::int64_t PlainLzhufDecode(std::FILE* input, std::FILE* output, std::int32_t decodedSize,
                              std::uint32_t storedSize) {
  if (decodedSize <= 0) return 0;
  PlainDecoder decoder(input, output, storedSize, static_cast<std::uint32_t>(decodedSize));
  return decoder.Run();
}

}  // namespace bench
