// Memory from the platform: the installation run's fixed copy buffer.
#pragma once

#include "platform/win32_types.h"

// LocalAlloc's flags (type, name, value).
#define SAVERKIT_LOCAL_MEMORY_VALUES(X) X(UINT, LMEM_FIXED, 0x0000)

#ifndef _WIN32
SAVERKIT_LOCAL_MEMORY_VALUES(SAVERKIT_DECLARE_VALUE)

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);
#endif
