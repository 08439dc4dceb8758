// What saverpack try and saver-uninstall-run print after a run: what the
// installation or the uninstallation left on the simulated machine, read from
// the machine folder and its records.
#include "runner/report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "naming/installed_names.h"
#include "naming/same_name.h"
#include "packer/lib/code_page.h"
#include "platform/host/machine.h"

namespace run {

namespace {

// The machine's texts are bytes in its ANSI code page (that of Western
// European Windows): shown in UTF-8, a byte the code page leaves undefined
// as \xNN.
std::string Shown(std::string_view text) {
  return pack::FromCodePageShowing(text, pack::kUsualCodePage, [](unsigned char byte) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
    return std::string(hex);
  });
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each line of a text whose lines end in CR LF (or LF), indented.
void PrintLines(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::printf(line.empty() ? "\n" : "  %s\n", Shown(line).c_str());
    start = end + 1;
  }
}

// The file that names the active screen saver, in the Windows directory.
std::string SettingsFile(const std::string& windowsDirectory) {
  return windowsDirectory + (windowsDirectory.ends_with("\\") ? "" : "\\") + ScreenSaverIniFile;
}

// The value of `key` in `section` of an initialisation file, if it has one.
std::optional<std::string> ProfileValue(const std::string& text, std::string_view section,
                                        std::string_view key) {
  bool inSection = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      const auto close = line.find(']');
      inSection = close != std::string::npos &&
                  SameNameIgnoringCase(std::string_view(line).substr(1, close - 1), section);
      continue;
    }
    const auto equals = line.find('=');
    if (inSection && equals != std::string::npos &&
        SameNameIgnoringCase(std::string_view(line).substr(0, equals), key)) {
      return line.substr(equals + 1);
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<MachineFile> MachineFiles(const std::filesystem::path& machineFolder) {
  std::vector<MachineFile> files;
  std::vector<std::filesystem::path> roots;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string drive = std::string(1, letter) + ":\\";
    const auto root = sim::HostPath(drive);
    std::error_code error;
    if (!root || !std::filesystem::is_directory(*root, error) ||
        std::find(roots.begin(), roots.end(), *root) != roots.end()) {
      continue;
    }
    roots.push_back(*root);
    for (auto it = std::filesystem::recursive_directory_iterator(*root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (!it->is_regular_file(error)) continue;
      if (it->path() == machineFolder / "registry.txt") continue;
      std::string windowsPath = drive;
      bool first = true;
      for (const auto& part : it->path().lexically_relative(*root)) {
        if (!first) windowsPath += '\\';
        windowsPath += part.string();
        first = false;
      }
      files.push_back({windowsPath, it->path(), it->file_size(error), it->is_symlink(error)});
    }
  }
  std::sort(files.begin(), files.end(), [](const MachineFile& a, const MachineFile& b) {
    return a.windowsPath < b.windowsPath;
  });
  return files;
}

std::optional<std::string> ActiveScreenSaver(const std::string& windowsDirectory) {
  const auto iniPath = sim::HostPath(SettingsFile(windowsDirectory));
  return iniPath ? ProfileValue(ReadWhole(*iniPath), ScreenSaverIniSection, ScreenSaverIniKey)
                 : std::nullopt;
}

void PrintReport(const std::filesystem::path& machineFolder, const std::string& windowsDirectory,
                 const char* run) {
  std::printf("\n== What the %s left behind ==\n", run);

  const std::vector<MachineFile> files = MachineFiles(machineFolder);
  std::printf("\nFiles:\n");
  for (const MachineFile& file : files) {
    std::printf("  %-60s %10ju bytes%s\n", Shown(file.windowsPath).c_str(), file.size,
                file.link ? "  (the installer)" : "");
  }

  std::printf("\nInstall log:\n");
  bool anyLog = false;
  for (const MachineFile& file : files) {
    const std::string name = file.windowsPath.substr(file.windowsPath.rfind('\\') + 1);
    if (!SameNameIgnoringCase(name, LogFileName)) continue;
    anyLog = true;
    std::printf(" %s:\n", Shown(file.windowsPath).c_str());
    PrintLines(ReadWhole(file.hostPath));
  }
  if (!anyLog) std::printf("  (none)\n");

  std::printf("\nRegistry:\n");
  const std::string registry = ReadWhole(machineFolder / "registry.txt");
  if (registry.empty()) {
    std::printf("  (empty)\n");
  } else {
    PrintLines(registry);
  }

  const std::string ini = SettingsFile(windowsDirectory);
  const std::optional<std::string> saver = ActiveScreenSaver(windowsDirectory);
  std::printf("\nActive screen saver (%s [%s] %s): %s\n", ini.c_str(), ScreenSaverIniSection,
              ScreenSaverIniKey, saver ? Shown(*saver).c_str() : "(not set)");

  const std::optional<bool> active = sim::ScreenSaveActive();
  std::printf("Screen saving: %s\n", !active ? "not changed" : *active ? "on" : "off");

  std::printf("\nPrograms started:\n");
  for (const sim::StartedProgram& program : sim::StartedPrograms()) {
    std::printf("  %s (show command %u%s)\n", Shown(program.commandLine).c_str(),
                program.showCommand, program.asShellUser ? ", as the shell's user" : "");
  }
  if (sim::StartedPrograms().empty()) std::printf("  (none)\n");

  std::printf("\nTo be removed at the next restart:\n");
  for (const std::string& path : sim::RemovalsAtRestart()) {
    std::printf("  %s\n", Shown(path).c_str());
  }
  if (sim::RemovalsAtRestart().empty()) std::printf("  (none)\n");

  std::printf("\nOpened by the shell:\n");
  for (const sim::ShellOpen& open : sim::ShellOpens()) {
    std::printf("  %s \"%s\" (show command %d%s)\n", open.verb.c_str(), Shown(open.file).c_str(),
                open.showCommand, open.asShellUser ? ", as the shell's user" : "");
  }
  if (sim::ShellOpens().empty()) std::printf("  (none)\n");
}

}  // namespace run
