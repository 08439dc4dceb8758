// The packer's encoder and the installer's decoder together, on data that
// exercises the matcher and the adaptive tree: long runs, text, binary-like
// data, incompressible bytes, skewed counts, matches of every length, at the
// farthest distance and into the prefilled ring, match trees too deep to
// search whole, and entries long enough for many rebuilds, with both the
// smallest and the fast parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "decode/entry_extraction.h"
#include "decode/lzhuf_format.h"
#include "packer/lib/lzhuf_encoder.h"
#include "packer/lib/lzhuf_stream.h"
#include "platform/host/machine.h"
#include "support/machine_fixture.h"

namespace {

using test::Bytes;

class LzhufRoundTripTest : public test::MachineTest {
 protected:
  // Decodes `stream` (the program file from `offset` on) into C:\OUT.BIN.
  Bytes Decode(const Bytes& file, DWORD offset, DWORD decodedSize, DWORD storedSize) {
    InstallProgramFile(file);
    EXPECT_EQ(DecodeEntryToFile(nullptr, offset, decodedSize, storedSize, "C:\\OUT.BIN"), 1);
    return ReadMachineFile("C:\\OUT.BIN");
  }
};

Bytes TextLike(std::size_t size, std::uint32_t seed) {
  static const char* const words[] = {"the ",   "screen ", "saver ", "installs ", "quietly, ",
                                      "while ", "fish ",   "swim ",  "across ",   "a\r\n"};
  const Bytes choice = test::PseudoRandomBytes(size, seed);
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += words[choice[i % size] % 10];
  text.resize(size);
  return test::BytesOf(text);
}

constexpr pack::LzhufEffort kEfforts[] = {pack::LzhufEffort::Smallest, pack::LzhufEffort::Fast};

// Bytes 0 to 9 counted as 200 times the Fibonacci numbers, scattered, then a
// few bytes never seen before, when the root is a little short of a rebuild:
// the tree is at its most lopsided, and the late bytes take codes of 13 bits
// where the first tree gave every symbol 8 or 9.
Bytes SkewedBytes() {
  Bytes data;
  std::size_t a = 1;
  std::size_t b = 1;
  for (std::uint8_t symbol = 0; symbol < 10; ++symbol) {
    data.insert(data.end(), 200 * a, symbol);
    b += a;
    a = b - a;
  }
  const Bytes order = test::PseudoRandomBytes(data.size() * 4, 11);
  for (std::size_t i = data.size() - 1; i > 0; --i) {
    const std::size_t pick = (std::size_t{order[4 * i]} | std::size_t{order[4 * i + 1]} << 8 |
                              std::size_t{order[4 * i + 2]} << 16) %
                             (i + 1);
    std::swap(data[i], data[pick]);
  }
  for (std::uint8_t late = 200; late < 210; ++late) data.push_back(late);
  return data;
}

// Random blocks, each followed by a repeat of its first `length` bytes for
// every length a match may have, and a byte that ends the repeat.
Bytes EveryMatchLength() {
  Bytes data;
  for (std::size_t length = lzhuf::MinMatch; length <= lzhuf::MaxMatch; ++length) {
    const Bytes block = test::PseudoRandomBytes(40, static_cast<std::uint32_t>(length));
    data.insert(data.end(), block.begin(), block.end());
    data.insert(data.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length));
    data.push_back(static_cast<std::uint8_t>(block[length] ^ 0x80));
  }
  return data;
}

// Records of one prefix, each group a greatest one followed by a hundred
// falling ones: every greatest record's way down its match tree passes all
// the falling ones since the one before, more than the search follows, so
// the trees are cut.
Bytes DeepMatchTrees() {
  Bytes data;
  unsigned value = 0xFF00;
  auto record = [&](unsigned v) {
    const Bytes bytes = {
        'x', 'y', 'z', static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), '!'};
    data.insert(data.end(), bytes.begin(), bytes.end());
  };
  for (int group = 0; group < 40; ++group) {
    record(0xFFFF);
    for (int i = 0; i < 100; ++i) record(--value);
  }
  return data;
}

TEST_F(LzhufRoundTripTest, VariedData) {
  struct Case {
    const char* name;
    Bytes data;
  };
  Bytes binaryLike = test::PseudoRandomBytes(300000, 7);
  for (std::size_t i = 0; i < binaryLike.size(); ++i) {
    if (i % 7 < 4) binaryLike[i] = static_cast<std::uint8_t>(i % 251 < 128 ? 0 : i);
  }
  // The second copy matches only 4096 bytes back: position 4095, the
  // farthest the format names.
  Bytes period4096 = test::PseudoRandomBytes(4096, 3);
  period4096.insert(period4096.end(), period4096.begin(), period4096.end());
  // Spaces first, and spaces again up to 30 bytes on: matches into the
  // prefilled ring, some of them reaching its slots the decoder never set
  // were they a byte longer.
  Bytes spaces = test::BytesOf(std::string(29, ' ') + "x" + std::string(40, ' ') + "y");
  const Case cases[] = {
      {"one byte", Bytes{0x41}},
      {"one space", Bytes{0x20}},
      {"leading spaces reach into the prefill", test::BytesOf("      spaces first")},
      {"spaces around the ring's unset slots", spaces},
      {"a run of one byte", Bytes(100000, 'r')},
      {"text", TextLike(200000, 1)},
      {"binary-like", binaryLike},
      {"random", test::PseudoRandomBytes(70000, 9)},
      {"repeats at the ring's full distance", period4096},
      {"skewed counts, long codes", SkewedBytes()},
      {"every match length", EveryMatchLength()},
      {"match trees deeper than the search", DeepMatchTrees()},
  };
  for (const pack::LzhufEffort effort : kEfforts) {
    for (const Case& c : cases) {
      const Bytes stream = pack::EncodeLzhuf(c.data, effort);
      const auto size = static_cast<DWORD>(c.data.size());
      EXPECT_EQ(Decode(stream, 0, size, static_cast<DWORD>(stream.size())), c.data)
          << c.name << ", effort " << static_cast<int>(effort);
    }
  }
}

// The skewed bytes do make long codes, fed to the tree as literals.
TEST(LzhufTreeTest, SkewedCountsGiveLongCodes) {
  pack::LzhufTree tree;
  unsigned longest = 0;
  for (const std::uint8_t byte : SkewedBytes()) {
    longest = std::max(longest, tree.CodeOf(byte).length);
    tree.Update(byte);
  }
  EXPECT_GE(longest, 13u);
}

// Over a megabyte of varied symbols: the tree is rebuilt after the first
// 32,484 symbols and again every time its root comes back to 32768, and the
// encoder must rebuild at the same moments.
TEST_F(LzhufRoundTripTest, ManyRebuilds) {
  Bytes data = TextLike(600000, 2);
  const Bytes noise = test::PseudoRandomBytes(600000, 5);
  data.insert(data.end(), noise.begin(), noise.end());
  for (const pack::LzhufEffort effort : kEfforts) {
    const Bytes stream = pack::EncodeLzhuf(data, effort);
    EXPECT_EQ(Decode(stream, 0, static_cast<DWORD>(data.size()), static_cast<DWORD>(stream.size())),
              data)
        << static_cast<int>(effort);
  }
}

// On text, where there is much to choose from, weighing every match beats
// taking the longest.
TEST(LzhufEffortTest, SmallestBeatsFastOnText) {
  const Bytes text = TextLike(100000, 6);
  EXPECT_LT(pack::EncodeLzhuf(text).size(),
            pack::EncodeLzhuf(text, pack::LzhufEffort::Fast).size());
}

// With storedSize short of the stream, exactly storedSize bytes are taken,
// although the file goes on, and the entry fails: its codes need bits that
// the stored bytes do not hold. Every cut fails, down to the last byte.
TEST_F(LzhufRoundTripTest, StoredSizeShorterThanTheStream) {
  const Bytes data = TextLike(50000, 4);
  const Bytes stream = pack::EncodeLzhuf(data);
  InstallProgramFile(stream);
  for (const std::size_t cut : {stream.size() / 2, stream.size() - 1}) {
    sim::ClearStreamTransfers();
    EXPECT_EQ(DecodeEntryToFile(nullptr, 0, 50000, static_cast<DWORD>(cut), "C:\\OUT.BIN"), 0)
        << cut;
    EXPECT_FALSE(MachineFileExists("C:\\OUT.BIN")) << cut;
    std::size_t taken = 0;
    for (const auto& transfer : sim::StreamTransfers()) {
      if (transfer.kind == sim::StreamTransfer::Kind::Read) taken += transfer.moved;
    }
    EXPECT_EQ(taken, cut);
  }
  EXPECT_EQ(Decode(stream, 0, 50000, static_cast<DWORD>(stream.size())), data);
}

// Streamed, the stream is the one made of the whole data in memory however
// the input comes: a byte at a time, in odd pieces that straddle the
// window's slides, and in pieces larger than the window, on data several
// windows long; and it comes in pieces, not all at the end.
TEST(LzhufStreamingTest, PiecesGiveTheStreamOfTheWholeData) {
  Bytes data = TextLike(300000, 8);
  const Bytes noise = test::PseudoRandomBytes(50000, 9);
  data.insert(data.begin() + 123457, noise.begin(), noise.end());
  for (const pack::LzhufEffort effort : kEfforts) {
    const Bytes whole = pack::EncodeLzhuf(data, effort);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4093}, std::size_t{1} << 20}) {
      std::size_t taken = 0;
      Bytes streamed;
      std::size_t handOvers = 0;
      const bool done = pack::EncodeLzhuf(
          data.size(),
          [&](std::uint8_t* into, std::size_t most) {
            const std::size_t count = std::min({most, piece, data.size() - taken});
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(taken), count, into);
            taken += count;
            return count;
          },
          [&](std::span<const std::uint8_t> bytes) {
            streamed.insert(streamed.end(), bytes.begin(), bytes.end());
            ++handOvers;
            return true;
          },
          effort);
      EXPECT_TRUE(done);
      EXPECT_EQ(streamed, whole) << "pieces of " << piece << ", effort " << int(effort);
      EXPECT_GT(handOvers, whole.size() / 8192) << "pieces of " << piece;
    }
  }
}

// An output that says stop is called no more, and the encoding says it was
// stopped; an input that ends before the size it announced is an error.
TEST(LzhufStreamingTest, StopsWhenToldAndRefusesShortInput) {
  const Bytes data = TextLike(200000, 10);
  auto input = [&data](std::size_t length) {
    return [&data, length, taken = std::size_t{0}](std::uint8_t* into, std::size_t most) mutable {
      const std::size_t count = std::min(most, length - taken);
      std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(taken), count, into);
      taken += count;
      return count;
    };
  };
  for (const pack::LzhufEffort effort : kEfforts) {
    int calls = 0;
    EXPECT_FALSE(pack::EncodeLzhuf(
        data.size(), input(data.size()), [&](std::span<const std::uint8_t>) { return ++calls < 2; },
        effort));
    EXPECT_EQ(calls, 2);
    EXPECT_THROW(pack::EncodeLzhuf(
                     data.size(), input(data.size() - 1),
                     [](std::span<const std::uint8_t>) { return true; }, effort),
                 std::runtime_error);
  }
}

TEST_F(LzhufRoundTripTest, EmptyDataGivesEmptyStream) {
  EXPECT_TRUE(pack::EncodeLzhuf({}).empty());
}

}  // namespace
