// The run-time start-up of the simulated process: what runs before WinMain
// on Windows. It is a library of its own (saverkit_program_start), since it
// calls the program's WinMain and so needs a program linked with it: each
// program's start library (saverkit_process_start for the installer,
// saverkit_uninstall_process_start for the uninstaller) brings its own.
// Programs that only read installer files (the packer) do without it.
#include <string>
#include <vector>

#include "platform/host/machine_state.h"
#include "platform/windowing.h"

// The program's entry point, which the program linked with this defines
// (the installer's in shell/, the uninstaller's in uninstall/).
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

namespace sim {

int StartProgram(const std::vector<std::string>& arguments) {
  MachineState& machine = Machine();
  std::string joined;
  for (const std::string& argument : arguments) {
    if (!joined.empty()) joined += ' ';
    joined += argument;
  }
  // The whole line names the program first, in quotes; WinMain gets what
  // follows the name and the one space after it.
  std::string line(1, '"');
  line += machine.moduleFileName;
  line += '"';
  const std::size_t argumentsStart = line.size() + (joined.empty() ? 0 : 1);
  if (!joined.empty()) {
    line += ' ';
    line += joined;
  }
  machine.commandLine = std::move(line);
  machine.commandLineSet = true;

  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  const int showCommand =
      (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
  // While it runs, the program's file is in use.
  machine.runningProgram = machine.moduleFileName;
  const int status =
      WinMain(GetModuleHandleA(nullptr), nullptr,
              GetCommandLineA() + static_cast<std::ptrdiff_t>(argumentsStart), showCommand);
  Machine().runningProgram.clear();
  SettleFiles();
  return status;
}

int StartCommandLine(std::string_view commandLine) {
  std::string_view rest = commandLine;
  std::string program;
  if (!rest.empty() && rest.front() == '"') {
    const std::size_t close = rest.find('"', 1);
    program = rest.substr(1, close == std::string_view::npos ? close : close - 1);
    rest.remove_prefix(close == std::string_view::npos ? rest.size() : close + 1);
  } else {
    program = rest.substr(0, rest.find(' '));
    rest.remove_prefix(program.size());
  }
  if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  SetModuleFileName(program);
  if (rest.empty()) return StartProgram({});
  return StartProgram({std::string(rest)});
}

}  // namespace sim
