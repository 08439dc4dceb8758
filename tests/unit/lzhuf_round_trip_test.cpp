// The packer's encoder and the installer's decoder together, on data that
// exercises the matcher and the adaptive tree: long runs, text, binary-like
// data, incompressible bytes and entries long enough for many rebuilds.
#include <gtest/gtest.h>

#include <string>

#include "decode/entry_extraction.h"
#include "lzhuf_encoder.h"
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

TEST_F(LzhufRoundTripTest, VariedData) {
  struct Case {
    const char* name;
    Bytes data;
  };
  Bytes binaryLike = test::PseudoRandomBytes(300000, 7);
  for (std::size_t i = 0; i < binaryLike.size(); ++i) {
    if (i % 7 < 4) binaryLike[i] = static_cast<std::uint8_t>(i % 251 < 128 ? 0 : i);
  }
  Bytes period4096 = test::PseudoRandomBytes(4096, 3);
  period4096.insert(period4096.end(), period4096.begin(), period4096.end());
  const Case cases[] = {
      {"one byte", Bytes{0x41}},
      {"one space", Bytes{0x20}},
      {"leading spaces reach into the prefill", test::BytesOf("      spaces first")},
      {"a run of one byte", Bytes(100000, 'r')},
      {"text", TextLike(200000, 1)},
      {"binary-like", binaryLike},
      {"random", test::PseudoRandomBytes(70000, 9)},
      {"repeats at the ring's full distance", period4096},
  };
  for (const Case& c : cases) {
    const Bytes stream = pack::EncodeLzhuf(c.data);
    const auto size = static_cast<DWORD>(c.data.size());
    EXPECT_EQ(Decode(stream, 0, size, static_cast<DWORD>(stream.size())), c.data) << c.name;
  }
}

// Over a megabyte of varied symbols: the tree is rebuilt after the first
// 32,484 symbols and again every time its root comes back to 32768, and the
// encoder must rebuild at the same moments.
TEST_F(LzhufRoundTripTest, ManyRebuilds) {
  Bytes data = TextLike(600000, 2);
  const Bytes noise = test::PseudoRandomBytes(600000, 5);
  data.insert(data.end(), noise.begin(), noise.end());
  const Bytes stream = pack::EncodeLzhuf(data);
  EXPECT_EQ(Decode(stream, 0, static_cast<DWORD>(data.size()), static_cast<DWORD>(stream.size())),
            data);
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

TEST_F(LzhufRoundTripTest, EmptyDataGivesEmptyStream) {
  EXPECT_TRUE(pack::EncodeLzhuf({}).empty());
}

}  // namespace
