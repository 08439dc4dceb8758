// Decoder state, all process-wide and reset by every call except ring
// positions 4066 to 4095, which no call sets: a well-formed stream writes them
// before it reads them. The format's numbers are those of lzhuf_format.h.
//
//   frequency[0..566]  node counts, non-decreasing by index at all times;
//   frequency[567]     sentinel 0xFFFF that ends the upward scans
//   child[n]           567 + symbol for a leaf, else the first of the node's
//                      two children (the second is child[n] + 1)
//   parent[n]          the parent of node n (0 for the root: node 0 is always
//                      a leaf of lowest count, so it is nobody's parent);
//   parent[567 + s]    the leaf that holds symbol s
//   ring               the last 4096 decoded bytes; writePosition is where the
//                      next one goes
//   bitBuffer          unread bits, left-aligned (the next is bit 15), zeros
//                      below them; bitCount of them (0 to 16)
//   inputLeft          stored bytes that may still be taken from ByteSource
//   paddingBits        zero bits put into bitBuffer past the stored bytes; a
//                      code that reads one (bitCount < paddingBits) has run
//                      past the end of the stream
#include "decode/lzhuf_decoder.h"

#include <cstdint>

#include "decode/byte_streams.h"
#include "decode/lzhuf_format.h"

namespace {

using namespace lzhuf;

// Match position decoding: the next PositionLookupBits bits of the stream
// index both tables, which give the value of the position's upper bits and
// the length of its prefix code (lzhuf_format.h has the codes).
struct PositionTables {
  BYTE upperBits[1 << PositionLookupBits];
  BYTE codeLength[1 << PositionLookupBits];
};

constexpr PositionTables MakePositionTables() {
  PositionTables tables{};
  int row = 0;
  for (const PositionCodeGroup& group : PositionCodeGroups) {
    for (int value = group.firstValue; value <= group.lastValue; ++value) {
      for (int i = 0; i < (1 << (PositionLookupBits - group.length)); ++i, ++row) {
        tables.upperBits[row] = static_cast<BYTE>(value);
        tables.codeLength[row] = static_cast<BYTE>(group.length);
      }
    }
  }
  return tables;
}

constexpr PositionTables Positions = MakePositionTables();
constexpr const BYTE* PositionUpperBits = Positions.upperBits;
constexpr const BYTE* PositionCodeLength = Positions.codeLength;

WORD frequency[NodeCount + 1];
WORD child[NodeCount];
WORD parent[NodeCount + SymbolCount];
BYTE ring[RingSize];
int writePosition;
WORD bitBuffer;
BYTE bitCount;
DWORD inputLeft;
int paddingBits;
std::FILE* source;

void ResetTree() {
  for (int s = 0; s < SymbolCount; ++s) {
    frequency[s] = 1;
    child[s] = static_cast<WORD>(s + NodeCount);
    parent[s + NodeCount] = static_cast<WORD>(s);
  }
  for (int j = SymbolCount; j < NodeCount; ++j) {
    const int i = 2 * (j - SymbolCount);
    frequency[j] = static_cast<WORD>(frequency[i] + frequency[i + 1]);
    child[j] = static_cast<WORD>(i);
    parent[i] = parent[i + 1] = static_cast<WORD>(j);
  }
  frequency[NodeCount] = 0xFFFF;
  parent[RootNode] = 0;
}

// Halves every leaf's count (rounding up, so none drops to 0) and builds the
// internal nodes anew, each placed after every node of equal or lower count.
void RebuildTree() {
  int slot = 0;
  for (int n = 0; n < NodeCount; ++n) {
    if (child[n] >= NodeCount) {
      frequency[slot] = static_cast<WORD>((frequency[n] + 1) / 2);
      child[slot] = child[n];
      ++slot;
    }
  }
  for (int j = SymbolCount; j < NodeCount; ++j) {
    const int i = 2 * (j - SymbolCount);
    const WORD f = static_cast<WORD>(frequency[i] + frequency[i + 1]);
    int k = j - 1;
    while (f < frequency[k]) --k;
    ++k;
    for (int m = j; m > k; --m) {
      frequency[m] = frequency[m - 1];
      child[m] = child[m - 1];
    }
    frequency[k] = f;
    child[k] = static_cast<WORD>(i);
  }
  for (int i = 0; i < NodeCount; ++i) {
    const int a = child[i];
    parent[a] = static_cast<WORD>(i);
    if (a < NodeCount) parent[a + 1] = static_cast<WORD>(i);
  }
}

// Counts one more occurrence of `symbol` on the way from its leaf to the
// root. A node whose count now exceeds its upper neighbour's trades places
// with the highest node still below it, taking its subtree along; equal
// counts do not move it.
void UpdateTree(int symbol) {
  if (frequency[RootNode] == RebuildFrequency) RebuildTree();
  int n = parent[NodeCount + symbol];
  do {
    const WORD k = ++frequency[n];
    if (k > frequency[n + 1]) {
      int m = n + 1;
      while (k > frequency[m + 1]) ++m;
      frequency[n] = frequency[m];
      frequency[m] = k;

      const int a = child[n];
      parent[a] = static_cast<WORD>(m);
      if (a < NodeCount) parent[a + 1] = static_cast<WORD>(m);
      const int b = child[m];
      child[m] = static_cast<WORD>(a);
      parent[b] = static_cast<WORD>(n);
      if (b < NodeCount) parent[b + 1] = static_cast<WORD>(n);
      child[n] = static_cast<WORD>(b);
      n = m;
    }
    n = parent[n];
  } while (n != 0);
}

// Tops the bit buffer up to 9 or more bits. Past the entry's stored bytes the
// stream goes on with zero bytes, counted as padding: the reader looks ahead,
// so a sound stream takes them without ever using one.
void Refill() {
  while (bitCount <= 8) {
    WORD next = 0;
    if (inputLeft != 0) {
      next = ByteSource(source, inputLeft);
      --inputLeft;
    } else {
      paddingBits += 8;
    }
    bitBuffer = static_cast<WORD>(bitBuffer | (next << (8 - bitCount)));
    bitCount = static_cast<BYTE>(bitCount + 8);
  }
}

int NextBit() {
  Refill();
  const int bit = bitBuffer >> 15;
  bitBuffer = static_cast<WORD>(bitBuffer << 1);
  --bitCount;
  return bit;
}

int NextEightBits() {
  Refill();
  const int bits = bitBuffer >> 8;
  bitBuffer = static_cast<WORD>(bitBuffer << 8);
  bitCount = static_cast<BYTE>(bitCount - 8);
  return bits;
}

int DecodeSymbol() {
  int n = child[RootNode];
  while (n < NodeCount) n = child[n + NextBit()];
  const int symbol = n - NodeCount;
  UpdateTree(symbol);
  return symbol;
}

// A position's prefix code and the first of its lower bits come in one byte;
// the rest of the lower bits follow one by one.
int DecodeMatchPosition() {
  int bits = NextEightBits();
  const int upper = PositionUpperBits[bits];
  for (int i = PositionCodeLength[bits] - (PositionLookupBits - PositionLowerBits); i > 0; --i) {
    bits = bits * 2 + NextBit();
  }
  return upper * (1 << PositionLowerBits) + (bits & ((1 << PositionLowerBits) - 1));
}

}  // namespace

int LzhufDecoder(std::FILE* input, std::FILE* output, int decodedSize, DWORD storedSize) {
  bitBuffer = 0;
  bitCount = 0;
  inputLeft = storedSize;
  paddingBits = 0;
  source = input;
  if (decodedSize <= 0) return 0;

  ResetTree();
  for (int i = 0; i < PrefillEnd; ++i) ring[i] = PrefillByte;
  writePosition = PrefillEnd;
  const DWORD total = static_cast<DWORD>(decodedSize);
  // Wider than the sizes: a last match may run up to 29 bytes past the
  // largest decodedSize.
  std::int64_t produced = 0;
  while (produced < decodedSize) {
    const std::int64_t before = produced;
    const int symbol = DecodeSymbol();
    if (symbol < LiteralCount) {
      ByteSink(output, static_cast<BYTE>(symbol), total);
      ring[writePosition] = static_cast<BYTE>(symbol);
      writePosition = (writePosition + 1) & RingMask;
      ++produced;
    } else {
      const int length = symbol - LiteralCount + MinMatch;
      // Position 0 names the byte written last, 4095 the oldest in the ring.
      const int start = writePosition - DecodeMatchPosition() - 1;
      for (int step = 0; step < length; ++step) {
        // Read before the store of the same step, so a match may overlap the
        // bytes it is producing.
        const BYTE byte = ring[(start + step) & RingMask];
        ByteSink(output, byte, total);
        ring[writePosition] = byte;
        writePosition = (writePosition + 1) & RingMask;
      }
      produced += length;
    }
    // Checked once a symbol. The symbol that ran short does not count, even
    // when it was the last: its bits were not the entry's.
    if (bitCount < paddingBits || ByteStreamsFailed()) {
      produced = before;
      break;
    }
  }
  return produced > INT32_MAX ? INT32_MAX : static_cast<int>(produced);
}
