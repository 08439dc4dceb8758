// The PE checksum's sum over a piece of a file, shared by the installer's
// check of itself and the packer, which writes it.
#include "payload/pe_checksum.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the sum reads words as they lie");

DWORD AddToPeChecksum(DWORD sum, const BYTE* bytes, DWORD count) {
  // The sum is kept modulo 0xFFFF, which is what folding the carries back in
  // computes; as 0x10000 is 1 modulo 0xFFFF, a 32-bit word adds the same as
  // its two 16-bit halves, so the bytes are taken four at a time. Wide
  // enough for any piece: the carries are folded once, at the end, which
  // gives the same 16 bits as folding after every word (0 only when every
  // word was 0, 0xFFFF for any other multiple of it).
  unsigned long long total = sum;
  DWORD i = 0;
  for (; i + 4 <= count; i += 4) {
    std::uint32_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    total += word;
  }
  for (; i + 1 < count; i += 2) total += static_cast<unsigned>(bytes[i] | (bytes[i + 1] << 8));
  if (i < count) total += bytes[i];
  while (total > 0xFFFF) total = (total & 0xFFFF) + (total >> 16);
  return static_cast<DWORD>(total);
}
