// Processes: starting a program by its file and command line, and the
// process's own pauses and clock. The uninstaller starts its temporary copy
// and, at its end, the command that removes that copy; it waits for the
// program it was started by to end.
//
// On the host (host/processes.cpp) nothing runs: a started program is
// recorded, and a test runs it as the next process (sim::StartCommandLine).
// Sleep passes no real time; it moves the machine's clock, which
// GetTickCount reads.
#pragma once

#include "platform/win32_types.h"
#include "platform/windowing.h"

// The creation flag of a program that gets no console window (type, name,
// value).
#define SAVERKIT_PROCESSES_VALUES(X) X(DWORD, CREATE_NO_WINDOW, 0x08000000)

#ifndef _WIN32
SAVERKIT_PROCESSES_VALUES(SAVERKIT_DECLARE_VALUE)

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;
using LPSTARTUPINFOA = STARTUPINFOA*;

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                    LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION processInformation);
void Sleep(DWORD milliseconds);
DWORD GetTickCount();
#endif
