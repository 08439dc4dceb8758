// Fuzz target: the packer's LZHUF encoder and the installer's decoder
// together. What the encoder writes must decode back to exactly its input.
//
// The first bytes choose the data and a second, shorter decoded size (an
// input of fewer than 5 bytes is the data itself):
//   0  flags   bit 0: the data is the bytes from 5 on, repeated to `length`
//                     bytes, each copy shifted by its index, so that long and
//                     matchable data comes from short inputs (zeros when no
//                     bytes follow); otherwise the bytes from 5 on as they are
//              bit 1: the whole 16 bits of `length`, enough for the tree to be
//                     rebuilt; otherwise its low 12 bits, which run faster
//   1  length  u16
//   3  prefix  u16, taken modulo the data's size: a decoded size short of the
//              whole, for which the target must hold the data's first bytes
// The stream lies at the start of the program file with other bytes behind
// it, which a storedSize that ends with the stream must keep out of reach.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "decode/entry_extraction.h"
#include "fuzz_support.h"
#include "packer/lib/lzhuf_encoder.h"
#include "platform/host/machine.h"

namespace {

constexpr std::size_t HeaderSize = 5;
constexpr std::size_t MaxOverrun = 29;

fuzz::Bytes MakeData(const std::uint8_t* data, std::size_t size, std::size_t* prefix) {
  *prefix = 0;
  if (size < HeaderSize) return fuzz::Bytes(data, data + size);
  const std::size_t length =
      static_cast<std::size_t>(data[1] | data[2] << 8) & ((data[0] & 2) != 0 ? 0xFFFF : 0x0FFF);
  const std::size_t prefixChoice = static_cast<std::size_t>(data[3] | data[4] << 8);
  const std::span<const std::uint8_t> rest(data + HeaderSize, size - HeaderSize);
  fuzz::Bytes out;
  if ((data[0] & 1) == 0) {
    out.assign(rest.begin(), rest.end());
  } else {
    out.resize(length);
    for (std::size_t i = 0; i < length && !rest.empty(); ++i) {
      out[i] = static_cast<std::uint8_t>(rest[i % rest.size()] + i / rest.size());
    }
  }
  if (!out.empty()) *prefix = prefixChoice % out.size();
  return out;
}

// Decodes the stream, which begins the program file, with `decodedSize`.
fuzz::Bytes Decode(std::size_t decodedSize, std::size_t storedSize) {
  FUZZ_CHECK(DecodeEntryToFile(nullptr, 0, static_cast<DWORD>(decodedSize),
                               static_cast<DWORD>(storedSize), fuzz::OutputPath) == 1);
  return fuzz::ReadMachineFile(fuzz::OutputPath);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t prefix = 0;
  const fuzz::Bytes original = MakeData(data, size, &prefix);
  const fuzz::Bytes stream = pack::EncodeLzhuf(original);
  FUZZ_CHECK(original.empty() == stream.empty());

  fuzz::Bytes file = stream;
  file.insert(file.end(), 64, 0xA5);
  fuzz::StartMachineWithProgram(file.data(), file.size());

  FUZZ_CHECK(Decode(original.size(), stream.size()) == original);

  // The decoder produces bytes in the same order whatever it is told to stop
  // at, so a shorter decoded size gives the data's first bytes, with extra
  // rounds of the sink (see the decoding target) when it is 29 or less.
  if (prefix != 0) {
    const fuzz::Bytes shorter = Decode(prefix, stream.size());
    FUZZ_CHECK(shorter.size() >= prefix && shorter.size() <= prefix + MaxOverrun);
    FUZZ_CHECK(shorter.size() % prefix == 0);
    const std::size_t comparable = std::min(shorter.size(), original.size());
    FUZZ_CHECK(std::equal(shorter.begin(),
                          shorter.begin() + static_cast<std::ptrdiff_t>(comparable),
                          original.begin()));
  }

  FUZZ_CHECK(sim::OpenFileCount() == 0);
  return 0;
}
