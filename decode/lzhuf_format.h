// The fixed numbers of the LZHUF stream, in one place for both directions:
// the installer's decoder (decode/lzhuf_decoder.cpp) and the packer's encoder
// (packer/lib/lzhuf_encoder.cpp). Nothing in a stream carries them, so the two
// sides agree only as long as they take them from here. Plain constants, no
// platform types: the installer and the host tools include the same header.
//
// A stream is LZSS over a ring of the last RingSize bytes, its symbols in one
// adaptive Huffman code over the literals and the match lengths; a match's
// symbol is followed by its position, a fixed prefix code for the upper bits
// and then the lower bits as they are.
#pragma once

#include <cstdint>

namespace lzhuf {

// The ring of the last 4096 bytes written, where every match copies from.
inline constexpr int RingSize = 4096;
inline constexpr int RingMask = RingSize - 1;

// The shortest and the longest copy one match may name.
inline constexpr int MinMatch = 3;
inline constexpr int MaxMatch = 30;

// Ring positions 0 to PrefillEnd - 1 start as PrefillByte, and the first byte
// written goes to PrefillEnd; positions PrefillEnd to RingSize - 1 are never
// set before a stream writes them, so no sound stream reads them first.
inline constexpr int PrefillEnd = RingSize - MaxMatch;  // 4066
inline constexpr std::uint8_t PrefillByte = ' ';

// The code's alphabet: symbols 0 to 255 are the bytes themselves, symbol
// LiteralCount + length - MinMatch a match of that length.
inline constexpr int LiteralCount = 256;
inline constexpr int SymbolCount = LiteralCount + MaxMatch - MinMatch + 1;  // 284

// The code tree: a leaf for every symbol and the nodes that join them, the
// root last.
inline constexpr int NodeCount = 2 * SymbolCount - 1;  // 567
inline constexpr int RootNode = NodeCount - 1;         // 566

// When the root's count has reached this, the next update first rebuilds the
// tree with every leaf's count halved.
inline constexpr int RebuildFrequency = 0x8000;

// A match position (0 names the byte written last, RingSize - 1 the oldest)
// goes out as the prefix code of its upper bits, then its PositionLowerBits
// lower bits. No prefix code is longer than PositionLookupBits, so one look at
// that many bits finds the code and the first lower bits behind it.
inline constexpr int PositionLowerBits = 6;
inline constexpr int PositionUpperValues = RingSize >> PositionLowerBits;  // 64
inline constexpr int PositionLookupBits = 8;

// The prefix codes of the upper bits: values firstValue to lastValue have
// codes of `length` bits. Codes are handed out in ascending order of value,
// shorter codes first, so in a table indexed by the next PositionLookupBits
// bits a value of code length L owns 2^(PositionLookupBits - L) consecutive
// rows, and its code is the first of them shifted down by
// PositionLookupBits - L.
struct PositionCodeGroup {
  int firstValue;
  int lastValue;
  int length;
};

inline constexpr PositionCodeGroup PositionCodeGroups[] = {{0, 0, 3},   {1, 3, 4},   {4, 11, 5},
                                                           {12, 23, 6}, {24, 47, 7}, {48, 63, 8}};

// The groups must name every value once, in order, and fill the table's rows
// exactly, or some bit pattern would decode to a value no encoder meant; and
// no code may be so short that the look holds more than the lower bits.
constexpr bool PositionCodeGroupsFillTheTable() {
  int nextValue = 0;
  int rows = 0;
  for (const PositionCodeGroup& group : PositionCodeGroups) {
    if (group.firstValue != nextValue || group.lastValue < group.firstValue ||
        group.length > PositionLookupBits ||
        group.length < PositionLookupBits - PositionLowerBits) {
      return false;
    }
    nextValue = group.lastValue + 1;
    rows += (group.lastValue - group.firstValue + 1) << (PositionLookupBits - group.length);
  }
  return nextValue == PositionUpperValues && rows == 1 << PositionLookupBits;
}
static_assert(PositionCodeGroupsFillTheTable());

}  // namespace lzhuf
