// The media control interface: opening a file on a device and closing it.
#pragma once

#include "platform/win32_types.h"

// The two commands, the open command's flags, and the errors with which the
// simulation refuses (type, name, value).
#define SAVERKIT_MEDIA_VALUES(X)                \
  X(UINT, MCI_OPEN, 0x0803)                     \
  X(UINT, MCI_CLOSE, 0x0804)                    \
  X(DWORD, MCI_OPEN_TYPE, 0x00002000)           \
  X(DWORD, MCI_OPEN_ELEMENT, 0x00000200)        \
  X(MCIERROR, MCIERR_INVALID_DEVICE_ID, 257)    \
  X(MCIERROR, MCIERR_UNRECOGNIZED_COMMAND, 261) \
  X(MCIERROR, MCIERR_INVALID_DEVICE_NAME, 263)  \
  X(MCIERROR, MCIERR_CANNOT_LOAD_DRIVER, 266)   \
  X(MCIERROR, MCIERR_MISSING_PARAMETER, 273)    \
  X(MCIERROR, MCIERR_UNSUPPORTED_FUNCTION, 274) \
  X(MCIERROR, MCIERR_FILE_NOT_FOUND, 275)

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

SAVERKIT_MEDIA_VALUES(SAVERKIT_DECLARE_VALUE)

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

SAVERKIT_CHECK_INTEGER(MCIERROR, 4, unsigned);
// The device that an open gives is the one that the close names.
SAVERKIT_CHECK_INTEGER(MCIDEVICEID, 4, unsigned);
SAVERKIT_CHECK_INTEGER(decltype(MCI_OPEN_PARMSA::wDeviceID), 4, unsigned);
