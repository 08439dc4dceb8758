// What an installer left on the simulated machine, printed for a person
// after the run: files, install logs, the registry, the active screen saver,
// the screen-saving switch, and what was started or opened.
#pragma once

#include <filesystem>
#include <string>

namespace run {

// Prints the report on stdout. `machineFolder` is the machine's folder (home
// of registry.txt); `windowsDirectory` the Windows path the installer was
// given.
void PrintReport(const std::filesystem::path& machineFolder, const std::string& windowsDirectory);

}  // namespace run
