// Local memory from the platform: the installation run's fixed copy buffer.
#pragma once

#include "platform/win32_types.h"

// LocalAlloc's flags (type, name, value); the installer asks for fixed
// memory only.
#define SAVERKIT_LOCAL_MEMORY_VALUES(X) \
  X(UINT, LMEM_FIXED, 0x0000)           \
  X(UINT, LMEM_MOVEABLE, 0x0002)        \
  X(UINT, LMEM_ZEROINIT, 0x0040)

#ifndef _WIN32
SAVERKIT_LOCAL_MEMORY_VALUES(SAVERKIT_DECLARE_VALUE)

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);
#endif
