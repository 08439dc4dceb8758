// Windowing: the window class, the hidden main window and its message loop,
// cursors, icons, the stock brush, and what the process is started with (its
// start-up information, module handle and command line). The installer's
// own main window, built on these, is shell/main_window.h.
#pragma once

#include "platform/win32_types.h"

// The window's messages, its class's styles, its own style and place, the
// stock brush, the start-up information's flag and the show commands (type,
// name, value); the system's cursors.
#define SAVERKIT_WINDOWING_VALUES(X)                  \
  X(UINT, WM_CREATE, 0x0001)                          \
  X(UINT, WM_DESTROY, 0x0002)                         \
  X(UINT, WM_NCDESTROY, 0x0082)                       \
  X(UINT, WM_QUIT, 0x0012)                            \
  X(UINT, WM_NCCREATE, 0x0081)                        \
  X(UINT, CS_VREDRAW, 0x0001)                         \
  X(UINT, CS_HREDRAW, 0x0002)                         \
  X(DWORD, WS_OVERLAPPEDWINDOW, 0x00CF0000)           \
  X(int, CW_USEDEFAULT, static_cast<int>(0x80000000)) \
  X(int, WHITE_BRUSH, 0)                              \
  X(DWORD, STARTF_USESHOWWINDOW, 0x00000001)          \
  X(int, SW_HIDE, 0)                                  \
  X(int, SW_SHOWNORMAL, 1)                            \
  X(int, SW_SHOWMINIMIZED, 2)                         \
  X(int, SW_SHOWMAXIMIZED, 3)                         \
  X(int, SW_SHOW, 5)                                  \
  X(int, SW_SHOWDEFAULT, 10)
#define SAVERKIT_WINDOWING_HANDLES(X) \
  X(LPSTR, IDC_ARROW, 32512)          \
  X(LPSTR, IDC_WAIT, 32514)

#ifndef _WIN32
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
using HGDIOBJ = void*;
struct HMENU__;
using HMENU = HMENU__*;
using ATOM = WORD;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

struct POINT {
  LONG x;
  LONG y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};

SAVERKIT_WINDOWING_VALUES(SAVERKIT_DECLARE_VALUE)
SAVERKIT_WINDOWING_HANDLES(SAVERKIT_DECLARE_HANDLE)

ATOM RegisterClassA(const WNDCLASSA* windowClass);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
BOOL ShowWindow(HWND window, int showCommand);
BOOL UpdateWindow(HWND window);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HGDIOBJ GetStockObject(int object);
void GetStartupInfoA(STARTUPINFOA* info);
HMODULE GetModuleHandleA(LPCSTR moduleName);
LPSTR GetCommandLineA();
#endif

SAVERKIT_CHECK_INTEGER(ATOM, 2, unsigned);
SAVERKIT_CHECK_INTEGER(decltype(WNDCLASSA::style), 4, unsigned);
// The message loop's last message carries the program's exit code.
SAVERKIT_CHECK_INTEGER(decltype(MSG::wParam), sizeof(void*), unsigned);
