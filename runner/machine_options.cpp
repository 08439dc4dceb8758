// What saverpack try and saver-uninstall-run share: the answers and the Windows
// directory of the simulated machine.
#include "runner/machine_options.h"

#include <cctype>
#include <system_error>

#include "platform/host/machine.h"

namespace run {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool IsAnswerWord(std::string_view word) {
  if (word == "ok" || word == "cancel" || word == "yes" || word == "no") return true;
  if (word.size() > 2 && (word.starts_with("0x") || word.starts_with("0X"))) {
    return word.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string_view::npos;
  }
  return !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsDrivePath(std::string_view path) {
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
         path[1] == ':' && path[2] == '\\';
}

std::FILE* OpenAnswers(const std::optional<std::filesystem::path>& file,
                       const std::vector<std::string>& answers, std::string& words) {
  if (file) return std::fopen(file->c_str(), "r");
  if (answers.empty()) return stdin;
  for (const std::string& word : answers) {
    words += word;
    words += '\n';
  }
  return fmemopen(words.data(), words.size(), "r");
}

bool UseWindowsDirectory(const char* program, const std::filesystem::path& machineFolder,
                         const std::string& windowsDirectory) {
  const char drive =
      static_cast<char>(std::toupper(static_cast<unsigned char>(windowsDirectory[0])));
  if (drive != 'C') {
    const std::filesystem::path driveFolder =
        machineFolder / std::string(1, static_cast<char>(std::tolower(drive)));
    std::filesystem::create_directories(driveFolder);
    sim::MapDrive(drive, driveFolder);
  }
  sim::SetWindowsDirectory(windowsDirectory);
  // A device name such as CON, or a folder of dots alone, names no folder.
  const auto windowsFolder = sim::HostPath(windowsDirectory);
  if (!windowsFolder) {
    std::fprintf(stderr, "%s: %s is no folder the machine can have\n", program,
                 windowsDirectory.c_str());
    return false;
  }
  std::error_code error;
  std::filesystem::create_directories(*windowsFolder / "Temp", error);
  return true;
}

}  // namespace run
