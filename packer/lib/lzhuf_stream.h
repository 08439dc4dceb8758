// The bits of an LZHUF stream as the packer writes them: the adaptive code
// tree kept in lockstep with the decoder's, the fixed code of match positions,
// and a writer that turns a parse (literals and copies) into the stream.
//
// The encoder (lzhuf_encoder.h) chooses the parse; this writes it, and its
// tree also tells the encoder what each symbol will cost. The benchmark's
// greedy reference writes its parse through the same writer, so that two
// parses are compared by the same bits. The format's numbers are those of
// decode/lzhuf_format.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decode/lzhuf_format.h"

namespace pack {

// The adaptive Huffman tree shared by literals and match lengths.
//
// Nodes live in an array ordered by frequency, never decreasing with the
// index; siblings are neighbours (a node's children are child[n] and
// child[n] + 1). Every rule, down to how ties are broken, must match the
// decoder's, or the two trees drift apart and the codes stop agreeing.
class LzhufTree {
 public:
  // A symbol's code as it is written: `length` bits, the first one (the
  // branch taken at the root) in bit length - 1 of `bits`.
  struct Code {
    std::uint64_t bits = 0;
    unsigned length = 0;
  };

  // Every symbol's code length at one moment, indexed by symbol.
  using CodeLengths = std::array<std::uint8_t, lzhuf::SymbolCount>;

  LzhufTree() { Reset(); }

  // The tree every stream starts with: all symbols counted once, leaves in
  // symbol order, node j joining nodes 2(j - 284) and 2(j - 284) + 1.
  void Reset();

  // The path from the root to the symbol's leaf.
  Code CodeOf(std::uint16_t symbol) const;

  // The length of every symbol's code as the tree stands.
  void Lengths(CodeLengths& lengths) const;

  // Counts one more occurrence of `symbol`, from its leaf up to the root,
  // moving each node whose count overtakes its neighbours' to keep the order.
  void Update(std::uint16_t symbol);

 private:
  void Adopt(std::uint16_t c, std::uint16_t node);
  void Rebuild();

  // Node counts; entry NodeCount is the sentinel above the root.
  std::array<std::uint16_t, lzhuf::NodeCount + 1> frequency_{};
  // Per node: a leaf holds its symbol + NodeCount, an inner node its first child.
  std::array<std::uint16_t, lzhuf::NodeCount> child_{};
  // Per node its parent (the root's is 0); entry NodeCount + s is the leaf of symbol s.
  std::array<std::uint16_t, lzhuf::NodeCount + lzhuf::SymbolCount> parent_{};
};

// The bits a match position costs: its upper bits' prefix code and the lower
// bits. `distance` is 1 (the byte written last) to 4096.
unsigned LzhufPositionBits(std::size_t distance);

// The symbol of a match of `length` bytes.
inline std::uint16_t LzhufLengthSymbol(std::size_t length) {
  return static_cast<std::uint16_t>(lzhuf::LiteralCount + length - lzhuf::MinMatch);
}

// Writes literals and copies as the stream's bits, updating its tree after
// every symbol as the decoder will.
class LzhufStreamWriter {
 public:
  explicit LzhufStreamWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void Literal(std::uint8_t byte) { Symbol(byte); }

  // A copy of `length` (3 to 30) bytes from `distance` (1 to 4096) back.
  void Copy(std::size_t length, std::size_t distance);

  // Pads the last byte with zero bits.
  void Finish();

  // The tree the next symbol is coded with.
  const LzhufTree& tree() const { return tree_; }

 private:
  void Symbol(std::uint16_t symbol);
  // `count` is at most 57, so that the pending bits (fewer than 8) and the
  // new ones fit the 64-bit accumulator together.
  void Put(std::uint64_t bits, unsigned count);

  std::vector<std::uint8_t>& out_;
  std::uint64_t pending_ = 0;
  unsigned pendingCount_ = 0;
  LzhufTree tree_;
};

}  // namespace pack
