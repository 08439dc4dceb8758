// Memory from the platform: the installation run's fixed copy buffer.
#pragma once

#include "platform/win32_types.h"

#ifndef _WIN32
inline constexpr UINT LMEM_FIXED = 0x0000;

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);
#endif
