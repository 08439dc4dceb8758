// Starting things: a document or web page through the shell, a program by
// its command line.
#pragma once

#include "platform/win32_types.h"

#ifdef _WIN32
#include <shellapi.h>
#else
HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int showCommand);
UINT WinExec(LPCSTR commandLine, UINT showCommand);
#endif
