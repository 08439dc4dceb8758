// The run-time start-up of the simulated process: what runs before WinMain
// on Windows. It is a library of its own (saverkit_process_start), since it
// calls the program's WinMain and so needs the installer linked with it;
// programs that only read installer files (the packer) do without it.
#include <string>
#include <vector>

#include "platform/host/machine_state.h"
#include "platform/windowing.h"

// The program's entry point, which the installer defines (shell/).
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
  return WinMain(GetModuleHandleA(nullptr), nullptr,
                 GetCommandLineA() + static_cast<std::ptrdiff_t>(argumentsStart), showCommand);
}

}  // namespace sim
