// Decoder state, all process-wide and reset by every call except the bytes of
// ring positions 4066 to 4095, which no call sets: a well-formed stream writes
// them before it reads them. The format's numbers are those of lzhuf_format.h.
//
//   frequency[0..566]  node counts, non-decreasing by index at all times;
//   frequency[567]     sentinel 0xFFFF that ends the upward scans
//                      (3 spare counts behind it)
//   child[n]           567 + symbol for a leaf, else the first of the node's
//                      two children (the second is child[n] + 1)
//   parent[n]          the parent of node n (0 for the root: node 0 is always
//                      a leaf of lowest count, so it is nobody's parent);
//   parent[567 + s]    the leaf that holds symbol s
//   parent[851]        spare: where a leaf's second parent entry goes
//   path               the nodes the last code was read along
//   topRows, onTop     the code's first levels, and the nodes they go through
//   unsetRing          ring positions 4066 to 4095 as the last call left them
//
// The ring itself is the sink's buffer: the decoded bytes go straight into the
// open chunk, and the 4096 bytes before the next one are the ring read from
// the newest back, whichever chunk they went out in.
//
// The bit reader, local to a call: `bits` holds `count` unread bits,
// left-aligned; below them may lie the bits of bytes already loaded but not
// yet counted, which are loaded again, the same, when they are. Bytes come
// from the source's piece in hand, eight at a time while it has them;
// `pastEnd` counts the bits in `bits` that the decoder may not use: zero bits
// past the stored bytes, or the bytes given after a fill that delivered
// nothing together with the byte before them (whose use is what made the fill
// happen). A symbol that ends with fewer than pastEnd bits left has used one:
// it gives nothing, and the decoding stops there.
#include "decode/lzhuf_decoder.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "decode/byte_streams.h"
#include "decode/lzhuf_format.h"

namespace {

using namespace lzhuf;

static_assert(SinkHistory >= RingSize, "a match reaches the whole ring back");
static_assert(std::endian::native == std::endian::little, "the scan reads counts four at once");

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

// Three counts past the sentinel, for the scan's look at four at once.
WORD frequency[NodeCount + 4];
WORD child[NodeCount];
constexpr int SpareParent = NodeCount + SymbolCount;
WORD parent[SpareParent + 1];
BYTE unsetRing[RingSize - PrefillEnd];
// The nodes the last code was read along, from the root's child down to the
// leaf (indexed modulo 64; a code is never that long, see ReadCode).
WORD path[64];

// The code's first TopBits levels, read in one look: the walk down the tree
// is a chain of loads, one a bit, and while the nodes further down move all
// the time, those near the root seldom do (a move there takes a count that
// one more lifts past its neighbour's, and theirs are large): on a WAV one
// code in some 600 moves one, on English-like text one in some 140.
// Row r is what the walk from the root along the bits of r comes to: the
// nodes it goes through, as path records them, how many, and where it stands
// then (567 + symbol when the code is that short). Every node on a row's path
// is marked onTop; a move that takes one along makes the rows stale, and they
// are built anew before the next code. No other move changes them: both its
// subtrees lie wholly below the rows, and stay there.
//
// Some data keeps the nodes near the root on the move (bytes spread evenly
// over a few dozen values sit right at that depth): there a build every few
// codes would cost far more than the rows save. A build costs about what the
// rows save over BuildCost codes, so the codes read pay for the builds, and
// when they fall short the rows go a level less deep, where moves are fewer,
// down to none at all if need be (every row the root's child, the walk the
// whole way). Each rebuild of the tree starts them at TopBits again.
constexpr int TopBits = 5;
constexpr int BuildCost = 32;
constexpr int CreditCap = 16 * BuildCost;  // so that a good spell does not pay for a long bad one
struct TopRow {
  WORD path[TopBits + 1];  // one spare, for a row of 16 bytes
  WORD node;
  WORD used;
};
TopRow topRows[1 << TopBits];
BYTE onTop[NodeCount];
BYTE topStale;
int topLevels;  // how deep the rows go, TopBits at most
int topCredit;  // codes read since the tree's rebuild, less the builds' cost

// The rows for a tree just built or rebuilt: the build that follows is free.
void StartTopRows() {
  topStale = 1;
  topLevels = TopBits;
  topCredit = BuildCost;
}

void BuildTopRows() {
  topCredit = (topCredit < CreditCap ? topCredit : CreditCap) - BuildCost;
  if (topCredit < 0) {
    topCredit = 0;
    if (topLevels > 0) --topLevels;
  }
  std::memset(onTop, 0, sizeof onTop);
  // A walk that stops after `used` bits (at a leaf, or as deep as the rows
  // go) stands for every row that starts with them.
  for (int row = 0; row < (1 << TopBits);) {
    TopRow& top = topRows[row];
    int n = child[RootNode];
    int used = 0;
    while (used < topLevels && n < NodeCount) {
      const int taken = n + ((row >> (TopBits - 1 - used)) & 1);
      top.path[used++] = static_cast<WORD>(taken);
      onTop[taken] = 1;
      n = child[taken];
    }
    top.node = static_cast<WORD>(n);
    top.used = static_cast<WORD>(used);
    const int rows = 1 << (TopBits - used);
    for (int i = 1; i < rows; ++i) topRows[row + i] = top;
    row += rows;
  }
  topStale = 0;
}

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
  StartTopRows();
}

// Halves every leaf's count (rounding up, so none drops to 0) and builds the
// internal nodes anew, each placed after every node of equal or lower count.
// Joined in order, the nodes come out with non-decreasing counts, so the
// tree is the merge of the leaves, kept in their order, with the joined
// nodes as they are made, a leaf first where the counts are equal; node q
// of those joins nodes 2q and 2q + 1, which the merge has placed by then.
void RebuildTree() {
  // The leaves to the top slots first, from the top down, so that none is
  // overwritten before it is moved.
  int slot = RootNode;
  for (int n = RootNode; n >= 0; --n) {
    if (child[n] >= NodeCount) {
      frequency[slot] = static_cast<WORD>((frequency[n] + 1) / 2);
      child[slot] = child[n];
      --slot;
    }
  }
  int leaf = slot + 1;
  int joined = 0;
  for (int n = 0; n < NodeCount; ++n) {
    // Node `joined` can be placed once both its children are.
    const bool joinable = 2 * joined + 2 <= n;
    const WORD f =
        joinable ? static_cast<WORD>(frequency[2 * joined] + frequency[2 * joined + 1]) : 0;
    if (leaf < NodeCount && (!joinable || frequency[leaf] <= f)) {
      frequency[n] = frequency[leaf];
      child[n] = child[leaf];
      ++leaf;
    } else {
      frequency[n] = f;
      child[n] = static_cast<WORD>(2 * joined);
      ++joined;
    }
  }
  for (int i = 0; i < NodeCount; ++i) {
    const int a = child[i];
    parent[a] = static_cast<WORD>(i);
    if (a < NodeCount) parent[a + 1] = static_cast<WORD>(i);
  }
  StartTopRows();
}

// Which of four counts read as one number differs first: `difference`, not
// 0, has bits set only in the counts that differ. A 32-bit program looks at
// the halves in turn, as the toolchain's 64-bit count would, but without
// bringing in that routine and its unwind table.
inline std::ptrdiff_t FirstDifferentCount(std::uint64_t difference) {
  if constexpr (sizeof(void*) >= sizeof difference) {
    return std::countr_zero(difference) / 16;
  } else {
    const auto low = static_cast<std::uint32_t>(difference);
    return low != 0 ? std::countr_zero(low) / 16
                    : 2 + std::countr_zero(static_cast<std::uint32_t>(difference >> 32)) / 16;
  }
}

// Counts one more occurrence of `symbol`, just read along `depth` nodes of
// the path, on the way from its leaf to the root. A node whose count now
// exceeds its upper neighbour's trades places with the highest node still
// below it, taking its subtree along; equal counts do not move it.
void UpdateTree(int symbol, int depth) {
  // Pointer-wide, as in ReadCode: the climb is a chain of loads.
  std::ptrdiff_t n = 0;
  if (frequency[RootNode] == RebuildFrequency) {
    RebuildTree();
    n = parent[NodeCount + symbol];
  } else {
    // While no node moves, each one's parent is the node before it on the
    // path: no need to look it up, nor to wait for it.
    for (int i = depth - 1;; --i) {
      n = path[i & 63];
      if (frequency[n] == frequency[n + 1]) break;
      ++frequency[n];
      if (i == 0) {
        ++frequency[RootNode];
        return;
      }
    }
  }
  do {
    const WORD k = ++frequency[n];
    if (k > frequency[n + 1]) {
      // frequency[n + 1] is k - 1: m is the last of that run of equal
      // counts, found four counts a look.
      std::ptrdiff_t m = n + 1;
      const std::uint64_t run = 0x0001000100010001u * static_cast<WORD>(k - 1);
      for (;;) {
        std::uint64_t four;
        std::memcpy(&four, &frequency[m + 1], sizeof four);
        if (four != run) {
          m += FirstDifferentCount(four ^ run);
          break;
        }
        m += 4;
      }
      frequency[n] = frequency[m];
      frequency[m] = k;

      // A leaf has no second child: its second parent entry goes to the
      // spare one, which nobody reads, so there is nothing to branch on.
      const std::ptrdiff_t a = child[n];
      const std::ptrdiff_t b = child[m];
      parent[a] = static_cast<WORD>(m);
      parent[a < NodeCount ? a + 1 : SpareParent] = static_cast<WORD>(m);
      parent[b] = static_cast<WORD>(n);
      parent[b < NodeCount ? b + 1 : SpareParent] = static_cast<WORD>(n);
      child[m] = static_cast<WORD>(a);
      child[n] = static_cast<WORD>(b);
      topStale = static_cast<BYTE>(topStale | onTop[n] | onTop[m]);
      n = m;
    }
    n = parent[n];
  } while (n != 0);
}

// The next symbol's code and, for a match, its position, read from `bits`
// without taking them; `used` is how many bits they take. Bits past what the
// reader holds read as whatever lies there, so a caller trusts the result only
// when it holds at least `used` bits.
struct Code {
  int symbol;
  int position;
  int depth;  // bits of the symbol's code
  int used;
};

Code ReadCode(std::uint64_t bits) {
  Code code;
  // The first levels from the rows, then on down the tree. Node numbers
  // pointer-wide and the bit added to the table's address, off the chain of
  // loads: each level waits for one load and nothing else.
  const TopRow& top = topRows[bits >> (64 - TopBits)];
  std::memcpy(path, top.path, sizeof top.path);
  std::ptrdiff_t n = top.node;
  int used = top.used;
  bits <<= used;
  while (n < NodeCount) {
    const std::ptrdiff_t bit = static_cast<std::ptrdiff_t>(bits >> 63);
    path[used & 63] = static_cast<WORD>(n + bit);
    n = (child + bit)[n];
    bits <<= 1;
    ++used;
  }
  code.symbol = static_cast<int>(n) - NodeCount;
  code.depth = used;
  code.position = 0;
  if (code.symbol >= LiteralCount) {
    // The prefix code of the upper bits, then the lower bits as they are.
    const int row = static_cast<int>(bits >> (64 - PositionLookupBits));
    const int length = Positions.codeLength[row];
    const int lower = static_cast<int>(bits >> (64 - length - PositionLowerBits)) &
                      ((1 << PositionLowerBits) - 1);
    code.position = Positions.upperBits[row] * (1 << PositionLowerBits) + lower;
    used += length + PositionLowerBits;
  }
  code.used = used;
  return code;
}

struct BitReader {
  std::uint64_t bits;
  int count;
  int pastEnd;
  const BYTE* next;  // the rest of the piece in hand
  int left;          // bytes of it
  DWORD inputLeft;   // stored bytes not yet taken from the source
  std::FILE* source;

  void Load(unsigned byte) {
    bits |= static_cast<std::uint64_t>(byte) << (56 - count);
    count += 8;
  }

  // Eight bytes at a time where the piece has them, then byte by byte, but
  // never past the piece: that takes a fill, which waits until it is needed.
  void TopUp() {
    if (left >= 8) {
      std::uint64_t word;
      std::memcpy(&word, next, sizeof word);
      word = __builtin_bswap64(word);
      const int taken = (63 - count) >> 3;
      bits |= word >> count;
      count += 8 * taken;
      next += taken;
      left -= taken;
      return;
    }
    while (left > 0 && count <= 56) {
      Load(*next++);
      --left;
    }
  }

  // One byte more, whatever it takes: from the piece, else from a fill, else
  // zero bits past the stored bytes. Taken only on need, so a fill comes with
  // the first use of the byte before it, as with a reader that takes a byte
  // whenever it holds 8 bits or fewer.
  void LoadOne() {
    if (left > 0) {
      Load(*next++);
      --left;
    } else if (inputLeft != 0) {
      Load(ByteSource(source, inputLeft));
      --inputLeft;
      if (pastEnd != 0) {
        pastEnd += 8;
      } else if (ByteStreamsFailed()) {
        pastEnd = 16;  // this byte and the one before it
      }
      left = SourceRun(&next);
      inputLeft -= static_cast<DWORD>(left);
    } else {
      Load(0);
      pastEnd += 8;
    }
  }
};

// Where the decoded bytes go: straight into the sink's open chunk, handed
// over when it is full and at the end.
struct Output {
  BYTE* next;
  BYTE* start;  // of the bytes not yet handed over
  BYTE* end;    // of the chunk
  DWORD total;
  std::FILE* file;
  bool whole;

  void Open() {
    int room = 0;
    start = next = SinkSpace(total, &room);
    end = start + room;
  }
  void Hand() { whole = SinkTake(file, static_cast<int>(next - start)) && whole; }
};

}  // namespace

int LzhufDecoder(std::FILE* input, std::FILE* output, int decodedSize, DWORD storedSize) {
  if (decodedSize <= 0) return 0;
  BitReader in = {0, 0, 0, nullptr, 0, storedSize, input};
  in.left = SourceRun(&in.next);
  in.inputLeft -= static_cast<DWORD>(in.left);
  Output out = {nullptr, nullptr, nullptr, static_cast<DWORD>(decodedSize), output, true};
  out.Open();

  ResetTree();
  // The ring as the stream starts, oldest byte first: the positions no call
  // sets, then the prefill; the first byte goes to PrefillEnd.
  std::memcpy(out.next - RingSize, unsetRing, sizeof unsetRing);
  std::memset(out.next - RingSize + sizeof unsetRing, PrefillByte, PrefillEnd);

  // The bytes in the ring, and those of them that count: a symbol whose
  // bytes did not all reach the target does not.
  int produced = 0;
  int counted = 0;
  while (produced < decodedSize) {
    if (topStale != 0) BuildTopRows();
    ++topCredit;
    in.TopUp();
    // Eight bits to spare after the symbol, as a reader that takes a byte
    // whenever it holds 8 bits or fewer would have taken them by its end.
    // One call of ReadCode, so that it is inlined, walk and all.
    Code code;
    for (;;) {
      code = ReadCode(in.bits);
      if (in.count - code.used >= 8) break;
      in.LoadOne();
    }
    in.bits <<= code.used;
    in.count -= code.used;
    // A symbol that ran short was not the entry's: it stops the decoding
    // before any of its bytes is produced.
    if (in.count < in.pastEnd) break;
    UpdateTree(code.symbol, code.depth);

    if (code.symbol < LiteralCount) {
      *out.next++ = static_cast<BYTE>(code.symbol);
      ++produced;
      if (out.next == out.end) {
        out.Hand();
        out.Open();
      }
    } else {
      // The catalogue says how many bytes the entry has: a last match that
      // runs past them gives only those.
      int length = code.symbol - LiteralCount + MinMatch;
      if (length > decodedSize - produced) length = decodedSize - produced;
      produced += length;
      // Position 0 names the byte written last, 4095 the oldest in the ring.
      const int distance = code.position + 1;
      while (length > 0) {
        const int room = static_cast<int>(out.end - out.next);
        const int n = length < room ? length : room;
        BYTE* to = out.next;
        const BYTE* from = to - distance;
        if (distance >= 8) {
          // Every word read is whole before: the copy stays 8 bytes or more
          // behind. It may store up to 7 bytes past its end.
          for (int i = 0; i < n; i += 8) std::memcpy(to + i, from + i, 8);
        } else {
          // Overlapping: a byte is read after the one it repeats is stored.
          for (int i = 0; i < n; ++i) to[i] = from[i];
        }
        out.next += n;
        length -= n;
        if (out.next == out.end) {
          out.Hand();
          out.Open();
        }
      }
    }
    // A write that came up short ends the entry.
    if (!out.whole) break;
    counted = produced;
  }
  if (out.next != out.start) out.Hand();
  // What the ring's unset positions hold now: position PrefillEnd + i got
  // the last byte whose place in the stream (the ring's 4096 first) is i
  // modulo RingSize.
  for (int i = 0; i < RingSize - PrefillEnd; ++i) {
    unsetRing[i] = out.next[((i - produced) & RingMask) - RingSize];
  }
  return counted;
}
