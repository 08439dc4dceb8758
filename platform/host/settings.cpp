// System settings on the simulated machine: initialisation files, read and
// written as the platform does, and the screen-saving switch.
//
// An initialisation file is read whole, changed line by line and written back
// with CRLF line ends. Sections and keys are found without regard to case;
// every other line (comments, blank lines, other sections) stays as it was.
// A read-only file, or a new one in a read-only folder, is not written.
#include "platform/settings.h"

#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/host/machine_state.h"

namespace {

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The section a line opens, or nothing for a line that opens none.
std::optional<std::string_view> SectionOf(std::string_view line) {
  const std::string_view text = Trimmed(line);
  if (text.empty() || text.front() != '[') return std::nullopt;
  const auto close = text.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trimmed(text.substr(1, close - 1));
}

bool IsKeyLine(std::string_view line, std::string_view key) {
  const auto equals = line.find('=');
  return equals != std::string_view::npos &&
         sim::SameNameIgnoringCase(Trimmed(line.substr(0, equals)), key);
}

// A bare file name lies in the Windows directory; a path is used as given.
std::optional<std::string> ProfilePath(LPCSTR fileName) {
  const std::string name = fileName == nullptr ? "WIN.INI" : fileName;
  if (name.find_first_of("\\/:") != std::string::npos) return name;
  const std::string& directory = sim::Machine().windowsDirectory;
  if (directory.empty()) return std::nullopt;
  return directory + (directory.back() == '\\' ? "" : "\\") + name;
}

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool WriteLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << "\r\n";
  out.close();
  return !out.fail();
}

}  // namespace

namespace sim {

std::optional<bool> ScreenSaveActive() {
  return Machine().screenSaveActive;
}

}  // namespace sim

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
  if (section == nullptr || key == nullptr) {
    sim::RecordProblem("GetPrivateProfileStringA listing names is not simulated");
    return 0;
  }
  if (buffer == nullptr || size == 0) return 0;
  std::string value = defaultValue == nullptr ? "" : defaultValue;
  const auto windowsPath = ProfilePath(fileName);
  const auto hostPath = windowsPath ? sim::HostPath(*windowsPath) : std::nullopt;
  if (hostPath) {
    bool inSection = false;
    for (const std::string& line : ReadLines(*hostPath)) {
      if (const auto opened = SectionOf(line)) {
        inSection = sim::SameNameIgnoringCase(*opened, section);
      } else if (inSection && IsKeyLine(line, key)) {
        value = Trimmed(std::string_view(line).substr(line.find('=') + 1));
        break;
      }
    }
  }
  // A text longer than the buffer is cut to it.
  const std::size_t length = std::min<std::size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), length);
  buffer[length] = '\0';
  return static_cast<DWORD>(length);
}

// As on the platform, a missing key deletes the whole section and a missing
// value deletes the key.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (section == nullptr) return FALSE;
  const auto windowsPath = ProfilePath(fileName);
  if (!windowsPath) return FALSE;
  const auto hostPath = sim::HostPath(*windowsPath);
  std::error_code error;
  if (!hostPath || std::filesystem::is_directory(*hostPath, error) ||
      !std::filesystem::is_directory(hostPath->parent_path(), error)) {
    return FALSE;
  }

  const std::vector<std::string> before = ReadLines(*hostPath);
  std::vector<std::string> lines = before;
  const auto opens = [&](std::size_t i, std::string_view name) {
    const auto found = SectionOf(lines[i]);
    return found && sim::SameNameIgnoringCase(*found, name);
  };
  std::size_t start = 0;
  while (start < lines.size() && !opens(start, section)) ++start;
  std::size_t end = start == lines.size() ? start : start + 1;
  while (end < lines.size() && !SectionOf(lines[end])) ++end;
  const bool sectionFound = start < lines.size();

  std::string event = "profile " + *windowsPath + " [" + section + "]";
  if (key == nullptr) {
    if (sectionFound)
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(start),
                  lines.begin() + static_cast<std::ptrdiff_t>(end));
    event += " deleted";
  } else {
    std::size_t line = start + 1;
    while (line < end && !IsKeyLine(lines[line], key)) ++line;
    const std::string entry = std::string(key) + "=" + (value == nullptr ? "" : value);
    if (value == nullptr) {
      if (line < end) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line));
      event += std::string(" ") + key + " deleted";
    } else {
      if (!sectionFound) {
        // A new section goes at the end, apart from what stands before it.
        if (!lines.empty() && !Trimmed(lines.back()).empty()) lines.emplace_back();
        lines.push_back(std::string("[") + section + "]");
        lines.push_back(entry);
      } else if (line < end) {
        // The key keeps the name the file gives it; only its value changes.
        const std::string_view old = lines[line];
        lines[line] = std::string(Trimmed(old.substr(0, old.find('=')))) + "=" + value;
      } else {
        // A new key follows the section's last line that is not blank.
        std::size_t after = end;
        while (after > start + 1 && Trimmed(lines[after - 1]).empty()) --after;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after), entry);
      }
      event += std::string(" ") + key + " = \"" + value + "\"";
    }
  }
  // Deleting what is not there leaves the file alone, missing or not.
  if (lines == before && (value == nullptr || key == nullptr)) return TRUE;
  const sim::Change change =
      std::filesystem::exists(*hostPath, error) ? sim::Change::Write : sim::Change::Make;
  if (!sim::ChangeAllowed(*windowsPath, change) || !WriteLines(*hostPath, lines)) return FALSE;
  sim::RecordEvent(event);
  return TRUE;
}

BOOL SystemParametersInfoA(UINT action, UINT uiParam, PVOID, UINT winIni) {
  if (action != SPI_SETSCREENSAVEACTIVE) return FALSE;
  sim::Machine().screenSaveActive = uiParam != 0;
  std::string event = "system parameter SPI_SETSCREENSAVEACTIVE " + std::to_string(uiParam);
  if ((winIni & SPIF_UPDATEINIFILE) != 0) event += " (update ini file)";
  sim::RecordEvent(event);
  return TRUE;
}
