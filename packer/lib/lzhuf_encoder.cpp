// LZHUF encoder: turns an entry's bytes into the stream the installer's
// decoder reads back (see lzhuf_encoder.h for the format in brief).
//
// Two halves. The matcher finds LZSS matches in the last 4096 bytes, with the
// decoder's space-filled ring in front of the data, using hash chains over
// 3-byte prefixes and one step of lazy matching. The adaptive code tree is
// kept in lockstep with the decoder's: after every symbol both sides make the
// same update (and the same rebuild), so the code written for a symbol is the
// one the decoder's tree spells at that moment.
#include "lzhuf_encoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "decode/lzhuf_format.h"

namespace pack {
namespace {

// The format's fixed numbers, the same header the decoder takes them from.
using namespace lzhuf;

// The adaptive Huffman tree shared by literals and match lengths.
//
// Nodes live in an array ordered by frequency, never decreasing with the
// index; siblings are neighbours (a node's children are child[n] and
// child[n] + 1). Every rule below, down to how ties are broken, must match the
// decoder's, or the two trees drift apart and the codes stop agreeing.
class AdaptiveHuffmanTree {
 public:
  // A symbol's code as it is written: `length` bits, the first one (the
  // branch taken at the root) in bit length - 1 of `bits`.
  struct Code {
    std::uint64_t bits = 0;
    unsigned length = 0;
  };

  AdaptiveHuffmanTree() { Reset(); }

  // The tree every stream starts with: all symbols counted once, leaves in
  // symbol order, node j joining nodes 2(j - 284) and 2(j - 284) + 1.
  void Reset() {
    for (std::uint16_t s = 0; s < SymbolCount; ++s) {
      frequency_[s] = 1;
      child_[s] = static_cast<std::uint16_t>(s + NodeCount);
      parent_[s + NodeCount] = s;
    }
    for (std::uint16_t j = SymbolCount; j < NodeCount; ++j) {
      const auto i = static_cast<std::uint16_t>(2 * (j - SymbolCount));
      frequency_[j] = static_cast<std::uint16_t>(frequency_[i] + frequency_[i + 1]);
      child_[j] = i;
      parent_[i] = j;
      parent_[i + 1] = j;
    }
    // Above the root: a count no node reaches, so the upward scans of Update
    // stop there without a bounds test.
    frequency_[NodeCount] = 0xFFFF;
    parent_[RootNode] = 0;
  }

  // The path from the root to the symbol's leaf. The tree can grow deeper
  // than 16 levels between rebuilds, so the path is gathered in 64 bits. The
  // order kept by Update makes this a Huffman tree, in which a leaf at depth d
  // needs a root count of at least the (d + 2)th Fibonacci number; with the
  // root never above 32768 that is at most 21 levels.
  Code CodeOf(std::uint16_t symbol) const {
    Code code;
    std::uint16_t node = parent_[symbol + NodeCount];
    while (node != RootNode) {
      const std::uint16_t up = parent_[node];
      code.bits |= static_cast<std::uint64_t>(node - child_[up]) << code.length;
      ++code.length;
      node = up;
    }
    return code;
  }

  // Counts one more occurrence of `symbol`, from its leaf up to the root,
  // moving each node whose count overtakes its neighbours' to keep the order.
  void Update(std::uint16_t symbol) {
    if (frequency_[RootNode] == RebuildFrequency) {
      Rebuild();
    }
    std::uint16_t n = parent_[symbol + NodeCount];
    do {
      const auto k = static_cast<std::uint16_t>(frequency_[n] + 1);
      frequency_[n] = k;
      if (k > frequency_[n + 1]) {
        // Move past every node counted lower; an equal count stays ahead.
        std::uint16_t m = static_cast<std::uint16_t>(n + 1);
        while (k > frequency_[m + 1]) {
          ++m;
        }
        frequency_[n] = frequency_[m];
        frequency_[m] = k;
        // The positions keep their parents; the subtrees hung there swap.
        const std::uint16_t a = child_[n];
        const std::uint16_t b = child_[m];
        Adopt(a, m);
        Adopt(b, n);
        n = m;
      }
      n = parent_[n];
    } while (n != 0);
  }

 private:
  // Hangs the subtree `c` (a leaf code or a first-child index) below `node`.
  void Adopt(std::uint16_t c, std::uint16_t node) {
    parent_[c] = node;
    if (c < NodeCount) {
      parent_[c + 1] = node;
    }
    child_[node] = c;
  }

  // Halves every leaf's count (rounding up, so none drops to 0) and builds a
  // fresh tree over the leaves in their present order.
  void Rebuild() {
    std::uint16_t slot = 0;
    for (std::uint16_t i = 0; i < NodeCount; ++i) {
      if (child_[i] >= NodeCount) {
        frequency_[slot] = static_cast<std::uint16_t>((frequency_[i] + 1u) / 2u);
        child_[slot] = child_[i];
        ++slot;
      }
    }
    for (std::uint16_t j = SymbolCount; j < NodeCount; ++j) {
      const auto i = static_cast<std::uint16_t>(2 * (j - SymbolCount));
      const auto f = static_cast<std::uint16_t>(frequency_[i] + frequency_[i + 1]);
      // The joined node goes after every node counted the same or lower.
      std::uint16_t k = static_cast<std::uint16_t>(j - 1);
      while (f < frequency_[k]) {
        --k;
      }
      ++k;
      const std::size_t moved = static_cast<std::size_t>(j - k);
      std::copy_backward(frequency_.begin() + k, frequency_.begin() + k + moved,
                         frequency_.begin() + j + 1);
      std::copy_backward(child_.begin() + k, child_.begin() + k + moved, child_.begin() + j + 1);
      frequency_[k] = f;
      child_[k] = i;
    }
    for (std::uint16_t i = 0; i < NodeCount; ++i) {
      const std::uint16_t a = child_[i];
      parent_[a] = i;
      if (a < NodeCount) {
        parent_[a + 1] = i;
      }
    }
  }

  // Node counts; entry NodeCount is the sentinel above the root.
  std::array<std::uint16_t, NodeCount + 1> frequency_{};
  // Per node: a leaf holds its symbol + NodeCount, an inner node its first child.
  std::array<std::uint16_t, NodeCount> child_{};
  // Per node its parent (the root's is 0); entry NodeCount + s is the leaf of symbol s.
  std::array<std::uint16_t, NodeCount + SymbolCount> parent_{};
};

// The fixed prefix code of a match position's upper bits, one per value, as
// lzhuf_format.h hands them out: the code of a value is the first row of the
// decoder's table that the value owns, shifted down to its length.
struct PositionCode {
  std::uint8_t bits = 0;
  std::uint8_t length = 0;
};

constexpr std::array<PositionCode, PositionUpperValues> MakePositionCodes() {
  std::array<PositionCode, PositionUpperValues> codes{};
  unsigned row = 0;
  for (const PositionCodeGroup& group : PositionCodeGroups) {
    const int unused = PositionLookupBits - group.length;
    for (int upper = group.firstValue; upper <= group.lastValue; ++upper) {
      codes[static_cast<std::size_t>(upper)].bits = static_cast<std::uint8_t>(row >> unused);
      codes[static_cast<std::size_t>(upper)].length = static_cast<std::uint8_t>(group.length);
      row += 1u << unused;
    }
  }
  return codes;
}

constexpr std::array<PositionCode, PositionUpperValues> kPositionCodes = MakePositionCodes();

static_assert(kPositionCodes[0].bits == 0b000 && kPositionCodes[0].length == 3);
static_assert(kPositionCodes[1].bits == 0b0010 && kPositionCodes[1].length == 4);
static_assert(kPositionCodes[4].bits == 0b01010 && kPositionCodes[4].length == 5);
static_assert(kPositionCodes[63].bits == 0xFF && kPositionCodes[63].length == 8);

// Bits go out most significant first; the last byte is padded with zeros.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // `count` is at most 57, so that the pending bits (fewer than 8) and the
  // new ones fit the 64-bit accumulator together.
  void Put(std::uint64_t bits, unsigned count) {
    pending_ = (pending_ << count) | bits;
    pendingCount_ += count;
    while (pendingCount_ >= 8) {
      pendingCount_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(pending_ >> pendingCount_));
    }
  }

  void Finish() {
    if (pendingCount_ > 0) {
      out_.push_back(static_cast<std::uint8_t>(pending_ << (8 - pendingCount_)));
      pendingCount_ = 0;
    }
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t pending_ = 0;
  unsigned pendingCount_ = 0;
};

struct Match {
  std::size_t length = 0;    // 0 when there is none worth taking
  std::size_t distance = 0;  // 1 to 4096: how far back the copy starts
};

// Hash chains over the history, which is the decoder's ring unrolled: 4066
// spaces followed by the data, so data byte i sits at history position
// 4066 + i. Positions are searched newest first, so among matches of equal
// length the nearest wins. The ring slots 4066 to 4095 that the decoder
// leaves unset lie before history position 0, which no chain holds.
class MatchFinder {
 public:
  explicit MatchFinder(std::span<const std::uint8_t> data)
      : history_(PrefillEnd + data.size(), PrefillByte), head_(kHashSize, kNone) {
    std::copy(data.begin(), data.end(), history_.begin() + PrefillEnd);
    for (std::size_t pos = 0; pos < PrefillEnd; ++pos) Insert(pos);
  }

  std::size_t DataStart() const { return PrefillEnd; }
  std::size_t End() const { return history_.size(); }
  std::uint8_t At(std::size_t pos) const { return history_[pos]; }

  // Enters `pos` into its chain, once every earlier position is in.
  void Insert(std::size_t pos) {
    if (pos + MinMatch > history_.size()) return;
    const std::size_t h = Hash(pos);
    previous_[pos % RingSize] = head_[h];
    head_[h] = static_cast<std::int64_t>(pos);
  }

  // The longest match for the bytes at `pos`, which must not be inserted yet
  // while every earlier position is: a chain entry's link is then still its
  // own for as long as it lies within 4096 bytes.
  Match Find(std::size_t pos) const {
    Match best;
    const std::size_t limit = std::min<std::size_t>(MaxMatch, history_.size() - pos);
    if (limit < MinMatch) return best;
    const std::size_t oldest = pos >= RingSize ? pos - RingSize : 0;
    const std::uint8_t* const here = history_.data() + pos;
    std::int64_t candidate = head_[Hash(pos)];
    for (unsigned steps = kChainDepth; steps > 0 && candidate >= 0; --steps) {
      const auto from = static_cast<std::size_t>(candidate);
      if (from < oldest) break;
      const std::uint8_t* const there = history_.data() + from;
      // A candidate can only win if it also matches one byte further than
      // the best so far; most fail on that byte.
      if (there[best.length] == here[best.length]) {
        std::size_t length = 0;
        while (length < limit && there[length] == here[length]) ++length;
        if (length > best.length) {
          best.length = length;
          best.distance = pos - from;
          if (length == limit) break;
        }
      }
      candidate = previous_[from % RingSize];
    }
    if (best.length < MinMatch) best = Match{};
    return best;
  }

 private:
  static constexpr std::size_t kHashBits = 15;
  static constexpr std::size_t kHashSize = std::size_t{1} << kHashBits;
  // Enough to find nearly every long match in text, few enough to keep the
  // encoder at several megabytes a second on data with long chains.
  static constexpr unsigned kChainDepth = 96;
  static constexpr std::int64_t kNone = -1;

  std::size_t Hash(std::size_t pos) const {
    const std::uint32_t key = static_cast<std::uint32_t>(history_[pos]) << 16 |
                              static_cast<std::uint32_t>(history_[pos + 1]) << 8 |
                              history_[pos + 2];
    return (key * 2654435761u) >> (32 - kHashBits);
  }

  std::vector<std::uint8_t> history_;
  std::vector<std::int64_t> head_;
  // Per history position modulo 4096: the next older position in its chain.
  std::array<std::int64_t, RingSize> previous_{};
};

// Writes the symbols and positions, keeping the tree in step with the decoder.
class SymbolWriter {
 public:
  explicit SymbolWriter(std::vector<std::uint8_t>& out) : bits_(out) {}

  void Literal(std::uint8_t byte) { Symbol(byte); }

  void Copy(const Match& match) {
    Symbol(static_cast<std::uint16_t>(LiteralCount + match.length - MinMatch));
    // The decoder counts positions back from the byte written last: 0 is
    // distance 1, 4095 is distance 4096.
    const auto position = static_cast<unsigned>(match.distance - 1);
    const PositionCode& upper = kPositionCodes[position >> PositionLowerBits];
    bits_.Put(upper.bits, upper.length);
    bits_.Put(position & ((1u << PositionLowerBits) - 1), PositionLowerBits);
  }

  void Finish() { bits_.Finish(); }

 private:
  void Symbol(std::uint16_t symbol) {
    const AdaptiveHuffmanTree::Code code = tree_.CodeOf(symbol);
    // Far beyond any depth the counts allow, but a split keeps Put's bound.
    if (code.length > 32) {
      bits_.Put(code.bits >> 32, code.length - 32);
      bits_.Put(code.bits & 0xFFFFFFFFu, 32);
    } else {
      bits_.Put(code.bits, code.length);
    }
    tree_.Update(symbol);
  }

  BitWriter bits_;
  AdaptiveHuffmanTree tree_;
};

// How often the encoder tells its progress: often enough for a line redrawn
// a few times a second, seldom enough to cost nothing against the encoding.
constexpr std::size_t kProgressStep = 64 * 1024;

}  // namespace

std::vector<std::uint8_t> EncodeLzhuf(std::span<const std::uint8_t> data,
                                      const EncodeProgress& progress) {
  std::vector<std::uint8_t> out;
  if (data.empty()) return out;
  out.reserve(data.size() / 2 + 16);

  MatchFinder finder(data);
  SymbolWriter writer(out);
  const std::size_t end = finder.End();
  std::size_t pos = finder.DataStart();
  // Without a listener the next report lies past any position.
  std::size_t nextReport = progress ? pos + kProgressStep : std::numeric_limits<std::size_t>::max();
  Match current = finder.Find(pos);
  finder.Insert(pos);
  while (pos < end) {
    if (pos >= nextReport) {
      progress(pos - finder.DataStart());
      nextReport = pos + kProgressStep;
    }
    if (current.length == 0) {
      writer.Literal(finder.At(pos));
      ++pos;
      if (pos < end) {
        current = finder.Find(pos);
        finder.Insert(pos);
      }
      continue;
    }
    // Lazy step: a longer match one byte on is worth a literal first.
    if (current.length < MaxMatch && pos + 1 < end) {
      const Match next = finder.Find(pos + 1);
      if (next.length > current.length) {
        writer.Literal(finder.At(pos));
        ++pos;
        finder.Insert(pos);
        current = next;
        continue;
      }
    }
    writer.Copy(current);
    const std::size_t stop = pos + current.length;
    for (++pos; pos < stop; ++pos) finder.Insert(pos);
    if (pos < end) {
      current = finder.Find(pos);
      finder.Insert(pos);
    }
  }
  writer.Finish();
  if (progress) progress(data.size());
  return out;
}

}  // namespace pack
