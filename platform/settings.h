// System settings: initialisation-file values and system parameters.
#pragma once

#include "platform/win32_types.h"

#ifndef _WIN32
inline constexpr UINT SPI_SETSCREENSAVEACTIVE = 0x0011;
inline constexpr UINT SPIF_UPDATEINIFILE = 0x0001;

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
BOOL SystemParametersInfoA(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);
#endif
