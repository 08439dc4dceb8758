// Movable global memory: the block that holds the payload text while the
// text dialog shows it.
#pragma once

#include "platform/win32_types.h"

// GlobalAlloc's flags (type, name, value).
#define SAVERKIT_GLOBAL_MEMORY_VALUES(X) \
  X(UINT, GMEM_MOVEABLE, 0x0002)         \
  X(UINT, GMEM_ZEROINIT, 0x0040)

#ifndef _WIN32
using HGLOBAL = void*;

SAVERKIT_GLOBAL_MEMORY_VALUES(SAVERKIT_DECLARE_VALUE)

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);
#endif
