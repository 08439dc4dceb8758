// Free disk space, and the lookup by name of the extended free-space routine,
// which the oldest systems do not have.
#pragma once

#include "platform/win32_types.h"

#ifndef _WIN32
union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  std::uint64_t QuadPart;
};
using PULARGE_INTEGER = ULARGE_INTEGER*;
using FARPROC = INT_PTR (*)();

HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
BOOL GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree);
BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                       LPDWORD freeClusters, LPDWORD totalClusters);
#endif

// The extended query's signature, for the routine found by name.
using GetDiskFreeSpaceExProc = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER,
                                             PULARGE_INTEGER);

// The free space comes in kilobytes from the whole 64-bit count.
SAVERKIT_CHECK_INTEGER(decltype(ULARGE_INTEGER::QuadPart), 8, unsigned);
