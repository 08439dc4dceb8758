// Little-endian fields of the installer file (PE headers, the payload and its
// records), read from bytes so that nothing depends on the host's byte order
// or on the alignment of a buffer.
#pragma once

#include "platform/win32_types.h"

inline WORD LittleEndian16(const BYTE* bytes) {
  return static_cast<WORD>(bytes[0] | (bytes[1] << 8));
}

inline DWORD LittleEndian32(const BYTE* bytes) {
  return static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) |
         (static_cast<DWORD>(bytes[2]) << 16) | (static_cast<DWORD>(bytes[3]) << 24);
}
