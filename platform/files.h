// Files: the program's own path and the simple file-handle interface.
//
// The payload readers open the program's own file with _lopen and move
// through it with _lread and _llseek; nothing else of the file API is needed
// to find and read the payload. On Windows these are the platform's own
// calls; on the host they are served by the simulated machine, where a
// drive-letter path names a file below the machine folder.
#pragma once

#include "platform/win32_types.h"

#ifndef _WIN32
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
HFILE _lopen(LPCSTR path, int mode);
UINT _lread(HFILE file, LPVOID buffer, UINT count);
LONG _llseek(HFILE file, LONG offset, int origin);
HFILE _lclose(HFILE file);
#endif
