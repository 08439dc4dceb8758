// Dialogs: modal dialogs from the program's resources, the calls on their
// windows and controls (texts, placement, focus, posted messages), and the
// size of the screen they are placed on. PostMessageA posts to the main
// window (platform/windowing.h) as well.
//
// On the host the simulated machine runs a dialog's procedure itself
// (host/dialogs.cpp): it delivers WM_INITDIALOG, then, in its modal loop, the
// messages posted to the dialog and the commands of the scripted user, or
// of the person at the terminal once the script has run out
// (host/terminal.cpp), until EndDialog.
#pragma once

#include "platform/win32_types.h"

// The dialogs' messages, the buttons' commands and the screen's metrics
// (type, name, value).
#define SAVERKIT_DIALOGS_VALUES(X) \
  X(UINT, WM_INITDIALOG, 0x0110)   \
  X(UINT, WM_COMMAND, 0x0111)      \
  X(UINT, EM_SETSEL, 0x00B1)       \
  X(int, IDOK, 1)                  \
  X(int, IDCANCEL, 2)              \
  X(int, SM_CXSCREEN, 0)           \
  X(int, SM_CYSCREEN, 1)

#ifndef _WIN32
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

SAVERKIT_DIALOGS_VALUES(SAVERKIT_DECLARE_VALUE)

inline LPSTR MAKEINTRESOURCEA(WORD id) {
  return reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(id));
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC procedure,
                        LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);
BOOL SetWindowTextA(HWND window, LPCSTR text);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HWND SetFocus(HWND window);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
int GetSystemMetrics(int index);
#endif
