// System settings: initialisation-file values, read and written, and system
// parameters.
#pragma once

#include "platform/win32_types.h"

// The system parameter the installer sets (and the uninstaller clears), and
// how (type, name, value).
#define SAVERKIT_SETTINGS_VALUES(X)        \
  X(UINT, SPI_SETSCREENSAVEACTIVE, 0x0011) \
  X(UINT, SPIF_UPDATEINIFILE, 0x0001)

#ifndef _WIN32
SAVERKIT_SETTINGS_VALUES(SAVERKIT_DECLARE_VALUE)

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName);
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
BOOL SystemParametersInfoA(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);
#endif
