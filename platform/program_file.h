// The program's own file, held for the whole run and opened for reading:
// through the simple file interface for the payload readers, and as a C
// stream for the decoder.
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

// The installer runs with administrator rights and reads its own file again
// and again, by its path, and the file usually lies where programs without
// those rights can change it. So it holds the file first: one handle that
// lets others read it but neither write, delete nor rename it (the sharing
// of the handle asks for that), kept until ReleaseProgramFile. Every later
// open below asks only to read and denies nothing, which the hold allows,
// and so reads the very file that was held. It cannot be held while another
// program has it open for writing or deleting (ProgramFileInUse), nor when
// it cannot be had at all (ProgramFileMissing).
enum ProgramFileHold { ProgramFileHeld, ProgramFileInUse, ProgramFileMissing };
ProgramFileHold HoldProgramFile();
// Gives the hold up; nothing when there is none.
void ReleaseProgramFile();

// A handle for _lread, _llseek and _lclose, positioned at the file's start,
// or HFILE_ERROR. No sharing is denied.
HFILE OpenProgramFile();

// A stream opened for reading in binary mode, or nullptr. `instance` is the
// program's module.
std::FILE* OpenProgramStream(HINSTANCE instance);
