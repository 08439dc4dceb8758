// The PE checksum's sum over a piece of a file, shared by the installer's
// check of itself and the packer, which writes it.
#include "payload/pe_checksum.h"

DWORD AddToPeChecksum(DWORD sum, const BYTE* bytes, DWORD count) {
  // Wide enough for any piece: the carries are folded once, at the end, which
  // gives the same 16 bits as folding after every word.
  unsigned long long total = sum;
  DWORD i = 0;
  for (; i + 1 < count; i += 2) total += static_cast<unsigned>(bytes[i] | (bytes[i + 1] << 8));
  if (i < count) total += bytes[i];
  while (total > 0xFFFF) total = (total & 0xFFFF) + (total >> 16);
  return static_cast<DWORD>(total);
}
