// Fuzz target: the LZHUF decoder and its byte streams on any stored bytes.
//
// The input is the program file; its first bytes choose the catalogue's
// sizes for the entry that follows them (a shorter input reads as if padded
// with zeros):
//   0  decodedSize   u16; its low 12 bits only (0 to 4,095) unless flag bit
//                    4 or 5 is set, so that most runs stay fast
//   2  storedSize    u32
//   6  flags         bit 0: storedSize taken modulo the bytes behind the
//                           header plus one, so that it mostly ends inside the
//                           file (otherwise the file may end first)
//                    bit 1: through DecodeEntryToFile, as the installer does;
//                           otherwise the decoder itself, whose count is seen
//                    bit 2: decodedSize with its top bit set, negative to the
//                           decoder, which produces nothing
//                    bit 3: (DecodeEntryToFile only) a dataOffset past what
//                           a long holds, which cannot be read: a failure
//                    bit 4: the whole 16 bits of decodedSize
//                    bit 5: the whole 16 bits and 65,536 more (up to
//                           131,071): a stream that runs into zero bits gives
//                           about 2.5 bytes a symbol, and the tree is first
//                           rebuilt after 32,484 symbols
//   7  stored bytes  the entry, to the end of the input
//
// What the target holds afterwards follows from the sink's rules: it is given
// decodedSize (T) as the total, writes chunks of 16,384 bytes and the one
// that completes T inside the call that hands over its last byte, and takes
// nothing past T. The decoder produces exactly T (a last match that runs past
// T gives only the bytes up to it), so the target holds exactly T bytes.
//
// A stream may also run short: its codes need bits past the stored bytes, or
// the file ends before them. The decoder then stops below T, before the
// symbol that ran short gives a byte, having written only whole chunks of
// 16,384, and it stops soon: every symbol takes at least one bit and gives at
// most 30 bytes, and it goes at most one symbol past the stored bits.
// DecodeEntryToFile gives 1 only for a target that holds all of T, and
// removes any other.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "decode/byte_streams.h"
#include "decode/entry_extraction.h"
#include "decode/lzhuf_decoder.h"
#include "fuzz_support.h"
#include "platform/crt.h"
#include "platform/host/machine.h"

namespace {

constexpr std::size_t HeaderSize = 7;
constexpr std::uint64_t MaxMatch = 30;
constexpr std::size_t ChunkSize = 16384;

std::uint8_t At(const std::uint8_t* data, std::size_t size, std::size_t i) {
  return i < size ? data[i] : 0;
}

// Decodes the entry at `offset` with the decoder itself and gives its count.
int DecodeDirectly(DWORD offset, DWORD decodedSize, DWORD storedSize) {
  ByteSource(nullptr, 0);
  ByteSink(nullptr, 0, 0);
  std::FILE* input = crt::fopen(fuzz::ProgramPath, "rb");
  FUZZ_CHECK(input != nullptr);
  FUZZ_CHECK(crt::fseek(input, static_cast<long>(offset), SEEK_SET) == 0);
  std::FILE* output = crt::fopen(fuzz::OutputPath, "wb");
  FUZZ_CHECK(output != nullptr);
  const int produced = LzhufDecoder(input, output, static_cast<int>(decodedSize), storedSize);
  crt::fclose(output);
  crt::fclose(input);
  return produced;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::StartMachineWithProgram(data, size);

  DWORD decodedSize = static_cast<DWORD>(At(data, size, 0) | At(data, size, 1) << 8);
  DWORD storedSize = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    storedSize |= static_cast<DWORD>(At(data, size, 2 + i)) << (8 * i);
  }
  const std::uint8_t flags = At(data, size, 6);
  if ((flags & (16 | 32)) == 0) decodedSize &= 0x0FFF;
  if ((flags & 32) != 0) decodedSize += 0x10000;
  const std::size_t behindHeader = size > HeaderSize ? size - HeaderSize : 0;
  if ((flags & 1) != 0) storedSize %= static_cast<DWORD>(behindHeader + 1);
  const bool throughExtraction = (flags & 2) != 0;
  if ((flags & 4) != 0) decodedSize |= 0x80000000u;
  const bool producesNothing = static_cast<int>(decodedSize) <= 0;

  std::size_t written = 0;
  if (throughExtraction) {
    const DWORD offset = (flags & 8) != 0 ? 0x80000000u : static_cast<DWORD>(HeaderSize);
    const int result =
        DecodeEntryToFile(nullptr, offset, decodedSize, storedSize, fuzz::OutputPath);
    written = fuzz::ReadMachineFile(fuzz::OutputPath).size();
    if (result == 1) {
      FUZZ_CHECK(!producesNothing || decodedSize == 0);
      FUZZ_CHECK(written == decodedSize);
    } else {
      FUZZ_CHECK(result == 0);
      FUZZ_CHECK(written == 0);
    }
  } else {
    const int produced = DecodeDirectly(static_cast<DWORD>(HeaderSize), decodedSize, storedSize);
    written = fuzz::ReadMachineFile(fuzz::OutputPath).size();
    if (producesNothing) {
      FUZZ_CHECK(produced == 0);
      FUZZ_CHECK(written == 0);
    } else {
      FUZZ_CHECK(produced >= 0);
      const auto count = static_cast<DWORD>(produced);
      FUZZ_CHECK(count <= decodedSize);
      FUZZ_CHECK(count <= (std::uint64_t{storedSize} * 8 + 1) * MaxMatch);
      if (count == decodedSize) {
        FUZZ_CHECK(written == decodedSize);
      } else {
        FUZZ_CHECK(written <= count && written % ChunkSize == 0);
      }
    }
  }

  FUZZ_CHECK(sim::OpenFileCount() == 0);
  return 0;
}
