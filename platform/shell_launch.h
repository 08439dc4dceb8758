// Starting things: a document or web page through the shell, a program by
// its command line; each either with the program's own rights or with the
// rights of the user signed in to the shell.
//
// The installer runs elevated, and what it starts for the user (the new
// screen saver, the download page) should not: a browser started from it
// would run with administrator rights too. The two calls below start them
// as the shell's own user, and say whether they could; where the platform
// does not allow it the installer falls back to the platform's own calls
// with its own rights. On the host (host/shell_launch.cpp) both kinds are
// recorded, and a test can refuse the shell's user's way
// (sim::RefuseShellUserStarts).
#pragma once

#include "platform/win32_types.h"

#ifdef _WIN32
#include <shellapi.h>
#else
HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int showCommand);
UINT WinExec(LPCSTR commandLine, UINT showCommand);
#endif

// Starts the program that `commandLine` names, as WinExec does, with the
// rights of the user of the shell's own process instead of this program's.
// False, with nothing started, when that cannot be done (no shell, a system
// without the call, a program without the right to start another user's
// program).
bool StartAsShellUser(LPCSTR commandLine, UINT showCommand);

// Opens `file` with `verb`, as ShellExecuteA does with no window, parameters
// or folder, by the shell's own process, which runs with its user's rights.
// True when the shell took it (it tells the user itself if it then cannot
// open it); false, with nothing opened, when it cannot be asked.
bool OpenAsShellUser(LPCSTR verb, LPCSTR file, int showCommand);
