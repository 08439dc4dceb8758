// Rights: whether the process runs with administrator rights that the user
// raised it to (elevated), and security descriptors written in their text
// form. The uninstaller asks the first to choose where its temporary copy
// lives, and makes that copy's folder with a descriptor that lets only
// administrators and the system write to it.
//
// On the host (host/security.cpp) the simulated machine says how the process
// runs (sim::SetElevation), and a descriptor is kept as the text it was made
// from, which CreateDirectoryA records with the folder it makes.
#pragma once

#include "platform/win32_types.h"

#ifdef _WIN32
#include <sddl.h>
#endif

// The token's access and information class asked for, and the descriptors'
// text revision (type, name, value).
#define SAVERKIT_SECURITY_VALUES(X) \
  X(DWORD, TOKEN_QUERY, 0x0008)     \
  X(int, TokenElevation, 20)        \
  X(DWORD, SDDL_REVISION_1, 1)

#ifndef _WIN32
SAVERKIT_SECURITY_VALUES(SAVERKIT_DECLARE_VALUE)

using TOKEN_INFORMATION_CLASS = int;
using PSECURITY_DESCRIPTOR = void*;
using PHANDLE = HANDLE*;
using ULONG = std::uint32_t;
using PULONG = ULONG*;

struct TOKEN_ELEVATION {
  DWORD TokenIsElevated;
};

HANDLE GetCurrentProcess();
BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token);
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information,
                         DWORD length, LPDWORD returnLength);
// The descriptor is LocalAlloc's, for LocalFree.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor,
                                                          PULONG size);
#endif
