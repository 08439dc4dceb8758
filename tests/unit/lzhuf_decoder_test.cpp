// The decoder on streams built bit by bit, from the format's own rules rather
// than by the packer's encoder, so that a fault the two share cannot hide.
//
// Codes in the initial tree: node j (284 to 566) pairs nodes 2(j - 284) and
// 2(j - 284) + 1, so the parent of node x is 284 + x / 2 and x is the second
// child (bit 1) when it is odd; leaf s sits at node s. The first update of a
// symbol s below 282 raises its count to 2, which trades its leaf with the
// highest leaf still at 1 (node 283, then 282 for the second new symbol); no
// internal node moves in these first updates, as their counts stay below
// their upper neighbours'. So in the streams here, every symbol that has not
// appeared before and is not 282 or 283 still has its initial code.
#include "decode/lzhuf_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/byte_streams.h"
#include "platform/crt.h"
#include "platform/host/machine.h"
#include "support/machine_fixture.h"

namespace {

using test::Bytes;

class BitWriter {
 public:
  void Put(std::uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) PutBit(static_cast<unsigned>((value >> i) & 1u));
  }
  void PutBit(unsigned bit) {
    if (used_ % 8 == 0) bytes_.push_back(0);
    if (bit != 0) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80u >> (used_ % 8)));
    ++used_;
  }
  // A symbol's code in the initial tree: the path from the root to leaf s.
  void InitialCode(int symbol) {
    std::vector<unsigned> bits;
    for (int node = symbol; node != 566; node = 284 + node / 2) bits.push_back(node & 1);
    for (auto bit = bits.rbegin(); bit != bits.rend(); ++bit) PutBit(*bit);
  }
  void Literal(char c) { InitialCode(static_cast<unsigned char>(c)); }
  void MatchLength(int length) { InitialCode(253 + length); }
  // A position: the prefix code of its upper 6 bits, then the lower 6 bits.
  void Position(int position) {
    struct Group {
      int first, last, length, firstRow;
    };
    const Group groups[] = {{0, 0, 3, 0x00},   {1, 3, 4, 0x20},   {4, 11, 5, 0x50},
                            {12, 23, 6, 0x90}, {24, 47, 7, 0xC0}, {48, 63, 8, 0xF0}};
    const int upper = position >> 6;
    for (const Group& g : groups) {
      if (upper < g.first || upper > g.last) continue;
      const int row = g.firstRow + (upper - g.first) * (1 << (8 - g.length));
      Put(static_cast<unsigned>(row >> (8 - g.length)), g.length);
    }
    Put(static_cast<unsigned>(position & 63), 6);
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
  int used_ = 0;
};

class LzhufDecoderTest : public test::MachineTest {
 protected:
  // Runs the decoder on `stream` as the entry's stored bytes; gives the
  // decoder's result and leaves the target in output_.
  int Decode(const Bytes& stream, int decodedSize) {
    return Decode(stream, decodedSize, static_cast<DWORD>(stream.size()));
  }
  int Decode(const Bytes& stream, int decodedSize, DWORD storedSize) {
    WriteMachineFile("C:\\IN.BIN", stream);
    ByteSource(nullptr, 0);
    ByteSink(nullptr, 0, 0);
    std::FILE* in = crt::fopen("C:\\IN.BIN", "rb");
    std::FILE* out = crt::fopen("C:\\OUT.BIN", "wb");
    const int result = LzhufDecoder(in, out, decodedSize, storedSize);
    crt::fclose(out);
    crt::fclose(in);
    const Bytes written = ReadMachineFile("C:\\OUT.BIN");
    output_.assign(written.begin(), written.end());
    return result;
  }
  std::string output_;
};

TEST_F(LzhufDecoderTest, SingleLiteral) {
  BitWriter stream;
  stream.Literal('A');
  EXPECT_EQ(Decode(stream.bytes(), 1), 1);
  EXPECT_EQ(output_, "A");
}

// At the start the ring holds spaces at 0 to 4065 and writePosition is 4066,
// so position p names index 4065 - p; a copy that reaches index 4066 reads
// the spaces it has just stored there.
TEST_F(LzhufDecoderTest, MatchAtStartCopiesSpacePrefill) {
  struct Case {
    int length, position;
  };
  for (const Case c : {Case{3, 0}, Case{30, 0}, Case{17, 2000}, Case{30, 4065}}) {
    BitWriter stream;
    stream.MatchLength(c.length);
    stream.Position(c.position);
    EXPECT_EQ(Decode(stream.bytes(), c.length), c.length);
    EXPECT_EQ(output_, std::string(static_cast<std::size_t>(c.length), ' '))
        << "length " << c.length << " position " << c.position;
  }
}

// 'A', a match of 3, 'B': after 'A' the ring holds 'A' at 4066 and spaces
// below it. Every group of the position code is crossed; a position decoded
// with the wrong number of bits would turn the final 'B' into something else.
TEST_F(LzhufDecoderTest, PositionCodesOfEveryLength) {
  struct Case {
    int position;
    const char* copied;
  };
  const Case cases[] = {{0, "AAA"},    {1, " A "},    {2, "  A"},    {100, "   "}, {700, "   "},
                        {1000, "   "}, {2000, "   "}, {4000, "   "}, {4066, "   "}};
  for (const Case& c : cases) {
    BitWriter stream;
    stream.Literal('A');
    stream.MatchLength(3);
    stream.Position(c.position);
    stream.Literal('B');
    EXPECT_EQ(Decode(stream.bytes(), 5), 5) << "position " << c.position;
    EXPECT_EQ(output_, std::string("A") + c.copied + "B") << "position " << c.position;
  }
}

// Position 0 names the byte written last: a match longer than its distance
// repeats it, each byte read before the store of the same step.
TEST_F(LzhufDecoderTest, OverlappingMatchRepeatsLastByte) {
  BitWriter stream;
  stream.Literal('x');
  stream.MatchLength(29);
  stream.Position(0);
  EXPECT_EQ(Decode(stream.bytes(), 30), 30);
  EXPECT_EQ(output_, std::string(30, 'x'));
}

// Ring positions 4066 to 4095 are not prefilled: they keep what the entry
// before left there, and position 4095 at the start reads exactly those, the
// oldest bytes of the ring, each before it is overwritten.
TEST_F(LzhufDecoderTest, OldestPositionReadsWhatThePreviousEntryLeft) {
  BitWriter first;
  first.Literal('Q');
  first.MatchLength(29);
  first.Position(0);
  ASSERT_EQ(Decode(first.bytes(), 30), 30);

  BitWriter second;
  second.MatchLength(30);
  second.Position(4095);
  EXPECT_EQ(Decode(second.bytes(), 30), 30);
  EXPECT_EQ(output_, std::string(30, 'Q'));
}

// The catalogue's decodedSize is what the target holds: a last match that
// runs past it gives only the bytes up to it, whatever is left of the match
// (a literal, then a match of 28 for a decodedSize of 2, gives 2 bytes).
TEST_F(LzhufDecoderTest, LastMatchRunsPastDecodedSize) {
  for (const int decodedSize : {1, 2, 3, 28, 29}) {
    BitWriter stream;
    stream.Literal('A');
    stream.MatchLength(28);
    stream.Position(0);
    EXPECT_EQ(Decode(stream.bytes(), decodedSize), decodedSize) << "decodedSize " << decodedSize;
    EXPECT_EQ(output_, std::string(static_cast<std::size_t>(decodedSize), 'A'))
        << "decodedSize " << decodedSize;
  }
}

// Nothing is read or handed to the sink for a size of 0 or one that is
// negative as a signed number.
TEST_F(LzhufDecoderTest, NothingDecodedForZeroOrNegativeSize) {
  BitWriter stream;
  stream.Literal('A');
  for (const unsigned size : {0u, 0x80000000u, 0xFFFFFFFFu}) {
    sim::ClearStreamTransfers();
    EXPECT_EQ(Decode(stream.bytes(), static_cast<int>(size)), 0) << size;
    EXPECT_TRUE(sim::StreamTransfers().empty()) << size;
    EXPECT_EQ(output_, "") << size;
  }
}

// Past storedSize the reader goes on with zero bytes and takes nothing more
// from the file, even where the file goes on: the stream cut after 'A' and
// followed by 0xFF bytes decodes as 'A' followed by zero bits.
// The reader looks ahead past the stored bytes (zero bits), which a sound
// stream never uses; a stream whose codes need those bits has run short, and
// decoding stops there: nothing is padded with bits the entry does not hold.
// The bytes beyond storedSize in the file are never read.
TEST_F(LzhufDecoderTest, StreamThatRunsShortStops) {
  BitWriter whole;
  whole.Literal('A');
  whole.Literal('B');
  EXPECT_EQ(Decode(whole.bytes(), 2), 2);
  EXPECT_EQ(output_, "AB");

  BitWriter cut;
  cut.Literal('A');
  Bytes file = cut.bytes();
  const auto storedSize = static_cast<DWORD>(file.size());
  file.insert(file.end(), 16, 0xFF);
  sim::ClearStreamTransfers();
  EXPECT_LT(Decode(file, 8, storedSize), 8);
  // The chunk of 8 was never complete, so nothing reached the file.
  EXPECT_EQ(output_, "");
  std::size_t taken = 0;
  for (const auto& transfer : sim::StreamTransfers()) {
    if (transfer.kind == sim::StreamTransfer::Kind::Read) taken += transfer.moved;
  }
  EXPECT_EQ(taken, storedSize);
}

// A file that ends before the entry's stored bytes fails the source: the
// decoder stops instead of decoding the stale byte over and over.
TEST_F(LzhufDecoderTest, FileThatEndsEarlyStops) {
  BitWriter cut;
  cut.Literal('A');
  EXPECT_LT(Decode(cut.bytes(), 100000, 1000), 100000);
  EXPECT_TRUE(ByteStreamsFailed());
  EXPECT_EQ(output_, "");
}

}  // namespace
