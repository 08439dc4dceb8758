// The CheckSum of a PE image's optional header, as the platform's image-help
// library computes it: the file's 16-bit little-endian words added with the
// carries folded back in (an odd last byte counts as a word of its own), the
// CheckSum field itself taken as 0, and the file's length added at the end.
// The packer writes it over the whole installer file, entries included, and
// the installer checks itself against it before it installs anything.
#pragma once

#include "platform/win32_types.h"

// Adds `count` bytes to a running sum that starts at 0. Pieces of a file are
// added in order; every piece but the last must be of even length, so that
// the words keep their places.
DWORD AddToPeChecksum(DWORD sum, const BYTE* bytes, DWORD count);

// The CheckSum of a file of `fileSize` bytes whose pieces gave `sum`.
inline DWORD FinishPeChecksum(DWORD sum, DWORD fileSize) {
  return sum + fileSize;
}
