// What an installer or an uninstaller left on the simulated machine, printed
// for a person after the run: files, install logs, the registry, the active
// screen saver, the screen-saving switch, what was started, what is to be
// removed at the next restart and what was opened.
#pragma once

#include <filesystem>
#include <string>

namespace run {

// Prints the report on stdout. `machineFolder` is the machine's folder (home
// of registry.txt); `windowsDirectory` the Windows path the installer was
// given; `run` what ran, "installation" or "uninstallation".
void PrintReport(const std::filesystem::path& machineFolder, const std::string& windowsDirectory,
                 const char* run);

}  // namespace run
