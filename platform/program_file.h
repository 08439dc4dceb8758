// The program's own file, opened to be held for the whole run, and opened
// for reading: through the simple file interface for the payload readers,
// and as a C stream for the decoder.
//
// On the host the path comes from GetModuleFileNameA, as the simulated
// machine names it. On Windows the path is taken in its wide form and the
// file opened by that, so that an installer whose path holds characters
// outside the ANSI code page (a user name or folder in another script) still
// finds its payload; the ANSI path would hold '?' in their place.
#pragma once

#include <cstdio>

#include "platform/win32_types.h"

#ifndef _WIN32
// The program's path: the simulated machine's (sim::SetModuleFileName).
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
#endif

// The program's own file opened to be held for the rest of the run: for
// reading, letting others read it but neither write, delete nor rename it.
// INVALID_HANDLE_VALUE when it cannot be had so, the last error telling why
// (ERROR_SHARING_VIOLATION: another program has it open for writing or
// deleting). The opens below ask only to read and deny nothing, which such a
// handle allows.
HANDLE OpenProgramFileToHold();

// A handle for _lread, _llseek and _lclose, positioned at the file's start,
// or HFILE_ERROR. No sharing is denied.
HFILE OpenProgramFile();

// A stream opened for reading in binary mode, or nullptr. `instance` is the
// program's module.
std::FILE* OpenProgramStream(HINSTANCE instance);
