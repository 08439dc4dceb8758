// The buffered byte streams: the sizes of every read and write, the bytes
// handed out past the end of a file, and the end of the process on a short
// write.
#include "decode/byte_streams.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/crt.h"
#include "platform/host/machine.h"
#include "support/machine_fixture.h"

namespace {

using test::Bytes;
using Kind = sim::StreamTransfer::Kind;

// (requested, moved) of every transfer of one kind.
std::vector<std::pair<std::size_t, std::size_t>> Transfers(Kind kind) {
  std::vector<std::pair<std::size_t, std::size_t>> sizes;
  for (const auto& transfer : sim::StreamTransfers()) {
    if (transfer.kind == kind) sizes.emplace_back(transfer.requested, transfer.moved);
  }
  return sizes;
}

class ByteStreamsTest : public test::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ByteSource(nullptr, 0);
    ByteSink(nullptr, 0, 0);
    sim::ClearStreamTransfers();
  }
};

TEST_F(ByteStreamsTest, SourceReadsInPiecesAndNeverPastTheEntry) {
  const Bytes file = test::PseudoRandomBytes(50000, 1);
  WriteMachineFile("C:\\IN.BIN", file);
  std::FILE* in = crt::fopen("C:\\IN.BIN", "rb");
  Bytes taken;
  for (DWORD left = 40000; left != 0; --left)
    taken.push_back(static_cast<BYTE>(ByteSource(in, left)));
  crt::fclose(in);

  EXPECT_EQ(taken, Bytes(file.begin(), file.begin() + 40000));
  using Sizes = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(Transfers(Kind::Read), (Sizes{{16384, 16384}, {16384, 16384}, {7232, 7232}}));
}

// A file that ends early: the bytes it has, then for every further request the
// byte that the last fill left at the start of the buffer; from the first
// empty fill on, the streams have failed, until they are reset.
TEST_F(ByteStreamsTest, SourcePastTheEndOfTheFile) {
  WriteMachineFile("C:\\IN.BIN", test::BytesOf("abcdefghij"));
  std::FILE* in = crt::fopen("C:\\IN.BIN", "rb");
  std::string taken;
  for (DWORD left = 14; left != 0; --left) {
    taken += static_cast<char>(ByteSource(in, left));
    EXPECT_EQ(ByteStreamsFailed(), left <= 4) << left << " left";
  }
  crt::fclose(in);
  EXPECT_EQ(taken, "abcdefghijaaaa");
  ByteSource(nullptr, 0);
  EXPECT_FALSE(ByteStreamsFailed());
  using Sizes = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(Transfers(Kind::Read), (Sizes{{14, 10}, {4, 0}, {3, 0}, {2, 0}, {1, 0}}));
}

TEST_F(ByteStreamsTest, EmptyFillAfterResetGivesZero) {
  WriteMachineFile("C:\\IN.BIN", test::BytesOf("x"));
  std::FILE* in = crt::fopen("C:\\IN.BIN", "rb");
  EXPECT_EQ(ByteSource(in, 1), 'x');
  ByteSource(nullptr, 0);
  EXPECT_EQ(ByteSource(in, 5), 0);
  EXPECT_EQ(ByteSource(in, 4), 0);
  crt::fclose(in);
}

TEST_F(ByteStreamsTest, SinkWritesChunksAndTheLastByItself) {
  struct Case {
    DWORD total;
    std::vector<std::size_t> writes;
  };
  const Case cases[] = {{40000, {16384, 16384, 7232}}, {16384, {16384}}, {1, {1}}, {5, {5}}};
  for (const Case& c : cases) {
    ByteSink(nullptr, 0, 0);
    sim::ClearStreamTransfers();
    const Bytes data = test::PseudoRandomBytes(c.total, c.total);
    std::FILE* out = crt::fopen("C:\\OUT.BIN", "wb");
    std::vector<std::size_t> writesSoFar;
    for (DWORD i = 0; i < c.total; ++i) {
      ByteSink(out, data[i], c.total);
      // The last write happens inside the call that hands over the last byte.
      if (i + 1 == c.total) {
        EXPECT_EQ(Transfers(Kind::Write).size(), c.writes.size());
      }
    }
    crt::fclose(out);
    std::vector<std::size_t> writes;
    for (const auto& [requested, moved] : Transfers(Kind::Write)) writes.push_back(moved);
    EXPECT_EQ(writes, c.writes) << "total " << c.total;
    EXPECT_EQ(ReadMachineFile("C:\\OUT.BIN"), data) << "total " << c.total;
  }
}

// The target holds its total and not a byte more: bytes handed over after
// it, even enough to fill another chunk of that size, are dropped, and so
// are those past a total of a whole chunk.
TEST_F(ByteStreamsTest, SinkDropsBytesPastTheTotal) {
  for (const DWORD total : {5u, 16384u}) {
    for (const DWORD extra : {3u, 5u, 29u}) {
      ByteSink(nullptr, 0, 0);
      sim::ClearStreamTransfers();
      const Bytes data = test::PseudoRandomBytes(total + extra, extra);
      std::FILE* out = crt::fopen("C:\\OUT.BIN", "wb");
      for (const BYTE byte : data) ByteSink(out, byte, total);
      crt::fclose(out);
      EXPECT_EQ(Transfers(Kind::Write).size(), 1u) << total << " and " << extra << " extra";
      EXPECT_EQ(ReadMachineFile("C:\\OUT.BIN"), Bytes(data.begin(), data.begin() + total))
          << total << " and " << extra << " extra";
    }
  }
}

// A full disk: the write that comes up short fails the streams, and nothing
// more is written, not even a later chunk that would fit; a reset clears it.
TEST_F(ByteStreamsTest, ShortWriteFailsTheStreams) {
  sim::LimitDiskWrites(100);
  std::FILE* out = crt::fopen("C:\\OUT.BIN", "wb");
  for (DWORD i = 0; i < 200; ++i) {
    ByteSink(out, 'z', 200);
    EXPECT_EQ(ByteStreamsFailed(), i == 199) << "byte " << i;
  }
  sim::LimitDiskWrites(1000);
  for (DWORD i = 0; i < 200; ++i) ByteSink(out, 'y', 200);
  EXPECT_TRUE(ByteStreamsFailed());
  crt::fclose(out);
  EXPECT_EQ(Transfers(Kind::Write).size(), 1u);
  EXPECT_EQ(ReadMachineFile("C:\\OUT.BIN"), Bytes(100, 'z'));
  ByteSink(nullptr, 0, 0);
  EXPECT_FALSE(ByteStreamsFailed());
}

}  // namespace
