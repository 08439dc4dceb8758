// The adaptive code tree, the position code and the stream writer.
#include "packer/lib/lzhuf_stream.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pack {

// The format's fixed numbers, the same header the decoder takes them from.
using namespace lzhuf;

void LzhufTree::Reset() {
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

// The tree can grow deeper than 16 levels between rebuilds, so the path is
// gathered in 64 bits. The order kept by Update makes this a Huffman tree, in
// which a leaf at depth d needs a root count of at least the (d + 2)th
// Fibonacci number; with the root never above 32768 that is at most 21 levels.
LzhufTree::Code LzhufTree::CodeOf(std::uint16_t symbol) const {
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

// A parent counts both its children, each at least 1, so it counts more than
// either and, the counts never decreasing with the index, stands above both:
// one pass down from the root reaches every node after its parent.
void LzhufTree::Lengths(CodeLengths& lengths) const {
  std::array<std::uint8_t, NodeCount> depth{};
  for (int n = RootNode; n >= 0; --n) {
    const std::uint16_t c = child_[static_cast<std::size_t>(n)];
    const auto below = static_cast<std::uint8_t>(depth[static_cast<std::size_t>(n)] + 1);
    if (c >= NodeCount) {
      lengths[c - NodeCount] = depth[static_cast<std::size_t>(n)];
    } else {
      depth[c] = below;
      depth[c + 1u] = below;
    }
  }
}

void LzhufTree::Update(std::uint16_t symbol) {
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

// Hangs the subtree `c` (a leaf code or a first-child index) below `node`.
void LzhufTree::Adopt(std::uint16_t c, std::uint16_t node) {
  parent_[c] = node;
  if (c < NodeCount) {
    parent_[c + 1] = node;
  }
  child_[node] = c;
}

// Halves every leaf's count (rounding up, so none drops to 0) and builds a
// fresh tree over the leaves in their present order.
void LzhufTree::Rebuild() {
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

namespace {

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

}  // namespace

// The decoder counts positions back from the byte written last: 0 is
// distance 1, 4095 is distance 4096.
unsigned LzhufPositionBits(std::size_t distance) {
  return kPositionCodes[(distance - 1) >> PositionLowerBits].length + PositionLowerBits;
}

void LzhufStreamWriter::Copy(std::size_t length, std::size_t distance) {
  Symbol(LzhufLengthSymbol(length));
  const auto position = static_cast<unsigned>(distance - 1);
  const PositionCode& upper = kPositionCodes[position >> PositionLowerBits];
  Put(upper.bits, upper.length);
  Put(position & ((1u << PositionLowerBits) - 1), PositionLowerBits);
}

// Bits go out most significant first; the last byte is padded with zeros.
void LzhufStreamWriter::Finish() {
  if (pendingCount_ > 0) {
    out_.push_back(static_cast<std::uint8_t>(pending_ << (8 - pendingCount_)));
    pendingCount_ = 0;
  }
}

void LzhufStreamWriter::Symbol(std::uint16_t symbol) {
  const LzhufTree::Code code = tree_.CodeOf(symbol);
  // Far beyond any depth the counts allow, but a split keeps Put's bound.
  if (code.length > 32) {
    Put(code.bits >> 32, code.length - 32);
    Put(code.bits & 0xFFFFFFFFu, 32);
  } else {
    Put(code.bits, code.length);
  }
  tree_.Update(symbol);
}

void LzhufStreamWriter::Put(std::uint64_t bits, unsigned count) {
  pending_ = (pending_ << count) | bits;
  pendingCount_ += count;
  while (pendingCount_ >= 8) {
    pendingCount_ -= 8;
    out_.push_back(static_cast<std::uint8_t>(pending_ >> pendingCount_));
  }
}

}  // namespace pack
