// Movable global memory: the block that holds the payload text while the
// text dialog shows it.
#pragma once

#include "platform/win32_types.h"

#ifndef _WIN32
using HGLOBAL = void*;

inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);
#endif
