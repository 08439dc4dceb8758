// The media control interface: opening a file on a device and closing it.
#pragma once

#include "platform/win32_types.h"

#ifdef _WIN32
#include <mmsystem.h>

// The media control interface lives in a library that the system keeps no
// known copy of, so it is not imported: platform/windows loads it from the
// system directory and the installer's calls go there.
MCIERROR WINAPI SystemMciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags,
                                      DWORD_PTR parameters);
#undef mciSendCommand
#define mciSendCommandA SystemMciSendCommandA
#else
using MCIERROR = DWORD;
using MCIDEVICEID = UINT;

inline constexpr UINT MCI_OPEN = 0x0803;
inline constexpr UINT MCI_CLOSE = 0x0804;
inline constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
inline constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;

struct MCI_OPEN_PARMSA {
  DWORD_PTR dwCallback;
  MCIDEVICEID wDeviceID;
  LPCSTR lpstrDeviceType;
  LPCSTR lpstrElementName;
  LPCSTR lpstrAlias;
};

struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback;
};

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);
#endif
