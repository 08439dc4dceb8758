// Starting things on the simulated machine: nothing is started on the host;
// what the program asked the shell to open and which programs it started
// are recorded, and the calls answer as the test said (ShellExecuteA) or as
// a successful start does (WinExec).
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

}  // namespace sim

HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int showCommand) {
  sim::MachineState& machine = sim::Machine();
  sim::ShellOpen open;
  open.verb = verb == nullptr ? "" : verb;
  open.file = file == nullptr ? "" : file;
  open.showCommand = showCommand;
  open.withWindow = window != nullptr;
  open.parameters = Given(parameters);
  open.directory = Given(directory);
  std::string event = "shell open \"";
  event += open.verb;
  event += "\" \"";
  event += open.file;
  event += "\" show ";
  event += std::to_string(showCommand);
  event += " -> ";
  event += std::to_string(machine.shellExecuteResult);
  sim::RecordEvent(std::move(event));
  machine.shellOpens.push_back(std::move(open));
  return reinterpret_cast<HINSTANCE>(machine.shellExecuteResult);
}

UINT WinExec(LPCSTR commandLine, UINT showCommand) {
  const std::string command = commandLine == nullptr ? "" : commandLine;
  std::string event = "program started \"";
  event += command;
  event += "\" show ";
  event += std::to_string(showCommand);
  sim::RecordEvent(std::move(event));
  sim::StartedProgram started;
  started.commandLine = command;
  started.showCommand = showCommand;
  sim::Machine().startedPrograms.push_back(std::move(started));
  return StartedResult;
}
