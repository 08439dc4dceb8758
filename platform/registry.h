// The registry: the installer creates one key and writes REG_SZ values; the
// uninstaller reads them back, deletes that key, and reads and deletes the
// user's active-screen-saver value.
#pragma once

#include "platform/win32_types.h"

// The calls' results, the key's disposition, the value's type and the key's
// options and access (type, name, value); the root keys.
#define SAVERKIT_REGISTRY_VALUES(X)    \
  X(LONG, ERROR_SUCCESS, 0)            \
  X(LONG, ERROR_INVALID_HANDLE, 6)     \
  X(LONG, ERROR_INVALID_PARAMETER, 87) \
  X(LONG, ERROR_BAD_PATHNAME, 161)     \
  X(LONG, ERROR_MORE_DATA, 234)        \
  X(DWORD, REG_CREATED_NEW_KEY, 1)     \
  X(DWORD, REG_OPENED_EXISTING_KEY, 2) \
  X(DWORD, REG_SZ, 1)                  \
  X(DWORD, REG_OPTION_NON_VOLATILE, 0) \
  X(REGSAM, KEY_QUERY_VALUE, 0x0001)   \
  X(REGSAM, KEY_SET_VALUE, 0x0002)     \
  X(REGSAM, KEY_ALL_ACCESS, 0xF003F)
#define SAVERKIT_REGISTRY_HANDLES(X)     \
  X(HKEY, HKEY_CURRENT_USER, 0x80000001) \
  X(HKEY, HKEY_LOCAL_MACHINE, 0x80000002)

#ifndef _WIN32
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using LPBYTE = BYTE*;
using REGSAM = DWORD;
using LSTATUS = LONG;

SAVERKIT_REGISTRY_VALUES(SAVERKIT_DECLARE_VALUE)
SAVERKIT_REGISTRY_HANDLES(SAVERKIT_DECLARE_HANDLE)

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                        REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                        LPDWORD disposition);
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size);
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName);
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey);
LSTATUS RegCloseKey(HKEY key);
#endif

SAVERKIT_CHECK_INTEGER(REGSAM, 4, unsigned);
SAVERKIT_CHECK_INTEGER(LSTATUS, 4, signed);
