// Message boxes: every question and outcome message of the setup flow.
//
// On the host (host/message_box.cpp) a box takes the test's scripted answer;
// one the script leaves unanswered goes to the person at the terminal, whom
// host/terminal.cpp serves for the dialogs as well.
#pragma once

#include "platform/win32_types.h"

// The boxes' buttons and icons, the bits of a style that choose the
// buttons, and the answers beside IDOK and IDCANCEL (platform/dialogs.h)
// (type, name, value).
#define SAVERKIT_MESSAGE_BOX_VALUES(X)    \
  X(UINT, MB_OK, 0x00000000)              \
  X(UINT, MB_OKCANCEL, 0x00000001)        \
  X(UINT, MB_YESNO, 0x00000004)           \
  X(UINT, MB_ICONHAND, 0x00000010)        \
  X(UINT, MB_ICONQUESTION, 0x00000020)    \
  X(UINT, MB_ICONEXCLAMATION, 0x00000030) \
  X(UINT, MB_ICONINFORMATION, 0x00000040) \
  X(UINT, MB_ICONMASK, 0x000000F0)        \
  X(UINT, MB_TYPEMASK, 0x0000000F)        \
  X(int, IDYES, 6)                        \
  X(int, IDNO, 7)

#ifndef _WIN32
SAVERKIT_MESSAGE_BOX_VALUES(SAVERKIT_DECLARE_VALUE)

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
#endif
