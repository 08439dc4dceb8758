// Processes on the simulated machine: CreateProcessA records the program it
// was asked to start, as WinExec does (shell_launch.cpp), and runs nothing;
// a test runs it as the next process (sim::StartCommandLine). Sleep moves the
// machine's clock instead of waiting, so that a program's waits cost a test
// no time and can still be measured.
#include "platform/processes.h"

#include <cstdio>
#include <system_error>

#include "platform/host/machine_state.h"

namespace sim {

void FailProcessCreation() {
  ++Machine().failingProcessCreations;
}

std::size_t OpenProcessHandles() {
  return Machine().processHandles.size();
}

DWORD TickCount() {
  return Machine().tickCount;
}

}  // namespace sim

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD creationFlags, LPVOID,
                    LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION processInformation) {
  sim::MachineState& machine = sim::Machine();
  if (startupInfo == nullptr || processInformation == nullptr) {
    sim::RecordProblem("CreateProcessA without start-up information or a place for the process");
    return FALSE;
  }
  if (machine.failingProcessCreations > 0) {
    --machine.failingProcessCreations;
    return FALSE;
  }
  // A named program file must be there (the command line is not looked into).
  if (applicationName != nullptr) {
    const auto hostPath = sim::HostPath(applicationName);
    std::error_code error;
    if (!hostPath || !std::filesystem::is_regular_file(*hostPath, error)) return FALSE;
  }

  sim::StartedProgram started;
  started.commandLine = commandLine == nullptr ? "" : commandLine;
  started.showCommand = (startupInfo->dwFlags & STARTF_USESHOWWINDOW) != 0
                            ? startupInfo->wShowWindow
                            : static_cast<UINT>(SW_SHOWDEFAULT);
  if (applicationName != nullptr) started.application = applicationName;
  started.creationFlags = creationFlags;
  if (currentDirectory != nullptr) started.directory = currentDirectory;
  char flags[16];
  std::snprintf(flags, sizeof flags, "0x%08X", static_cast<unsigned>(creationFlags));
  sim::RecordEvent("program started \"" + started.commandLine + "\" flags " + flags + " show " +
                   std::to_string(started.showCommand));
  machine.startedPrograms.push_back(std::move(started));

  processInformation->hProcess = reinterpret_cast<HANDLE>(machine.nextProcessHandle);
  processInformation->hThread = reinterpret_cast<HANDLE>(machine.nextProcessHandle + 4);
  machine.processHandles.insert(machine.nextProcessHandle);
  machine.processHandles.insert(machine.nextProcessHandle + 4);
  machine.nextProcessHandle += 8;
  processInformation->dwProcessId = machine.nextProcessId;
  processInformation->dwThreadId = machine.nextProcessId + 4;
  machine.nextProcessId += 8;
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  sim::Machine().tickCount += milliseconds;
}

DWORD GetTickCount() {
  return sim::Machine().tickCount;
}
