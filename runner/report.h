// What an installer or an uninstaller left on the simulated machine, printed
// for a person after the run: files, install logs, the registry, the active
// screen saver, the screen-saving switch, what was started, what is to be
// removed at the next restart and what was opened.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "naming/installed_names.h"

namespace run {

// The platform's register of installed programs as the machine names the
// key, with its root: where the installer registers its uninstaller.
inline const std::string UninstallRegisterKey =
    std::string("HKEY_LOCAL_MACHINE\\") + UninstallRegister;

struct MachineFile {
  std::string windowsPath;  // bytes as the machine names them
  std::filesystem::path hostPath;
  std::uintmax_t size = 0;
  bool link = false;  // the installer itself, linked in as the running program
};

// Every file on every drive of the machine, by its Windows path (registry.txt
// aside).
std::vector<MachineFile> MachineFiles(const std::filesystem::path& machineFolder);

// The active screen saver as SYSTEM.INI in `windowsDirectory` names it, if it
// does.
std::optional<std::string> ActiveScreenSaver(const std::string& windowsDirectory);

// Prints the report on stdout. `machineFolder` is the machine's folder (home
// of registry.txt); `windowsDirectory` the Windows path the installer was
// given; `run` what ran, "installation" or "uninstallation".
void PrintReport(const std::filesystem::path& machineFolder, const std::string& windowsDirectory,
                 const char* run);

}  // namespace run
