// Starting things on the simulated machine: nothing is started on the host;
// what the program asked the shell to open and which programs it started
// are recorded, with whose rights, and the calls answer as the test said
// (ShellExecuteA, the shell's user's way) or as a successful start does
// (WinExec).
#include "platform/shell_launch.h"

#include "platform/host/machine_state.h"

namespace {

// What WinExec returns when the program was started: any value above 31.
constexpr UINT StartedResult = 33;

std::optional<std::string> Given(LPCSTR text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

}  // namespace

namespace sim {

void SetShellExecuteResult(INT_PTR result) {
  Machine().shellExecuteResult = result;
}

const std::vector<ShellOpen>& ShellOpens() {
  return Machine().shellOpens;
}

const std::vector<StartedProgram>& StartedPrograms() {
  return Machine().startedPrograms;
}

void RefuseShellUserStarts() {
  Machine().shellUserStarts = false;
}

void RefuseShellUserOpens() {
  Machine().shellUserOpens = false;
}

}  // namespace sim

namespace {

void RecordShellOpen(LPCSTR verb, LPCSTR file, int showCommand, const std::string& result,
                     bool asShellUser) {
  sim::ShellOpen open;
  open.verb = verb == nullptr ? "" : verb;
  open.file = file == nullptr ? "" : file;
  open.showCommand = showCommand;
  open.asShellUser = asShellUser;
  std::string event = asShellUser ? "shell open as the shell's user \"" : "shell open \"";
  event += open.verb;
  event += "\" \"";
  event += open.file;
  event += "\" show ";
  event += std::to_string(showCommand);
  event += result;
  sim::RecordEvent(std::move(event));
  sim::Machine().shellOpens.push_back(std::move(open));
}

void RecordStart(LPCSTR commandLine, UINT showCommand, bool asShellUser) {
  const std::string command = commandLine == nullptr ? "" : commandLine;
  std::string event = asShellUser ? "program started as the shell's user \"" : "program started \"";
  event += command;
  event += "\" show ";
  event += std::to_string(showCommand);
  sim::RecordEvent(std::move(event));
  sim::StartedProgram started;
  started.commandLine = command;
  started.showCommand = showCommand;
  started.asShellUser = asShellUser;
  sim::Machine().startedPrograms.push_back(std::move(started));
}

}  // namespace

HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int showCommand) {
  sim::MachineState& machine = sim::Machine();
  RecordShellOpen(verb, file, showCommand, " -> " + std::to_string(machine.shellExecuteResult),
                  false);
  sim::ShellOpen& open = machine.shellOpens.back();
  open.withWindow = window != nullptr;
  open.parameters = Given(parameters);
  open.directory = Given(directory);
  return reinterpret_cast<HINSTANCE>(machine.shellExecuteResult);
}

UINT WinExec(LPCSTR commandLine, UINT showCommand) {
  RecordStart(commandLine, showCommand, false);
  return StartedResult;
}

bool StartAsShellUser(LPCSTR commandLine, UINT showCommand) {
  if (!sim::Machine().shellUserStarts) return false;
  RecordStart(commandLine, showCommand, true);
  return true;
}

bool OpenAsShellUser(LPCSTR verb, LPCSTR file, int showCommand) {
  if (!sim::Machine().shellUserOpens) return false;
  RecordShellOpen(verb, file, showCommand, "", true);
  return true;
}
