// Fuzz target: the installer's LZHUF decoder against the plain one
// (tests/support/plain_lzhuf_decoder.h) on any entries, one after another:
// the same bytes, the same count and the same reads and writes, or it fails
// naming the first difference.
//
// The input is up to four entries, each an 8-byte header and its bytes (a
// shorter input reads as if padded with zeros; an entry's bytes end where the
// input does):
//   0  flags        bits 0-1: 0 the file holds exactly the stored bytes;
//                             1 storedSize is `extra` more: the file ends
//                               first;
//                             2 storedSize is `extra` fewer, the rest still
//                               in the file, where no read may reach;
//                             3 as 0, with `extra` bytes of 0xFF behind
//                   bit 2: the disk is full after `extra` bytes
//                   bit 3: decodedSize negative (its top bit set)
//   1  decodedSize  u24; its low 18 bits only (0 to 262,143), so that a
//                   run stays short while zero bits can still rebuild the
//                   tree (about 2.5 bytes a symbol)
//   4  length       u16: how many of the bytes that follow are the entry's
//   6  extra        u16
//   8  the entry's stored bytes
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/host/machine.h"
#include "support/lzhuf_differential.h"

namespace {

constexpr std::size_t HeaderSize = 8;
constexpr std::size_t MostEntries = 4;

std::uint32_t Field(const std::uint8_t* data, std::size_t size, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    const std::size_t where = at + static_cast<std::size_t>(i);
    value |= static_cast<std::uint32_t>(where < size ? data[where] : 0) << (8 * i);
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::StartMachineWithProgram(data, size);
  std::vector<test::DecodeEntry> entries;
  std::size_t at = 0;
  while (at < size && entries.size() < MostEntries) {
    const std::uint32_t flags = Field(data, size, at, 1);
    const std::uint32_t decodedSize = Field(data, size, at + 1, 3) & 0x3FFFF;
    const std::uint32_t length = Field(data, size, at + 4, 2);
    const std::uint32_t extra = Field(data, size, at + 6, 2);
    at += HeaderSize;
    const std::size_t taken = at < size ? std::min<std::size_t>(length, size - at) : 0;

    test::DecodeEntry entry;
    entry.file.assign(data + at, data + at + taken);
    at += taken;
    entry.storedSize = static_cast<std::uint32_t>(taken);
    switch (flags & 3) {
      case 1:
        entry.storedSize += extra;
        break;
      case 2:
        entry.storedSize -= extra < entry.storedSize ? extra : entry.storedSize;
        break;
      case 3:
        entry.file.insert(entry.file.end(), extra, 0xFF);
        break;
      default:
        break;
    }
    if ((flags & 4) != 0) entry.diskBytes = extra;
    entry.decodedSize =
        static_cast<std::int32_t>((flags & 8) != 0 ? decodedSize | 0x80000000u : decodedSize);
    entries.push_back(entry);
  }

  const std::string difference = test::FirstDifference(entries);
  if (!difference.empty()) std::fprintf(stderr, "%s\n", difference.c_str());
  FUZZ_CHECK(difference.empty());
  FUZZ_CHECK(sim::OpenFileCount() == 0);
  return 0;
}
