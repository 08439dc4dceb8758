// The simulated machine's state and reset, its path mapping and read-only
// marks, and the records of events and problems that every area adds to.
#include "platform/host/machine.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "platform/host/machine_state.h"

namespace sim {

namespace {

// The host entry of `folder` whose name matches `component` without regard to
// case; the component itself when there is none (a file about to be created).
std::filesystem::path MatchComponent(const std::filesystem::path& folder,
                                     const std::string& component) {
  std::error_code error;
  if (std::filesystem::exists(folder / component, error)) return folder / component;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (SameNameIgnoringCase(entry.path().filename().string(), component)) return entry.path();
  }
  return folder / component;
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 name devices, whatever
// extension follows them and whatever spaces stand before that.
bool IsDeviceName(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const std::string upper = UpperCase(base);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

// The text a read-only mark is kept by: the drive and the components, in
// upper case, so that every spelling of a path finds the same mark.
std::string MarkOf(const MachinePath& path) {
  std::string mark(1, static_cast<char>('A' + path.drive));
  mark += ':';
  for (const std::string& component : path.components) {
    mark += '\\';
    mark += UpperCase(component);
  }
  return mark;
}

}  // namespace

MachineState& Machine() {
  static MachineState state;
  return state;
}

void ResetMachine(const std::filesystem::path& folder) {
  MachineState& machine = Machine();
  SettleFiles();
  machine.CloseEverything();
  machine = MachineState{};
  machine.folder = folder;
  std::filesystem::create_directories(folder / "c" / "WINDOWS");
  std::filesystem::create_directories(folder / "c" / "TEMP");
  machine.drives['C' - 'A'] = folder / "c";
  // The same folder is the same computer: what an earlier machine wrote to
  // its registry is still there.
  LoadRegistry();
}

void MapDrive(char letter, const std::filesystem::path& hostFolder) {
  const int index = std::toupper(static_cast<unsigned char>(letter)) - 'A';
  if (index < 0 || index >= 26) return;
  Machine().drives[static_cast<std::size_t>(index)] = std::filesystem::absolute(hostFolder);
}

std::optional<MachinePath> NormalisePath(std::string_view windowsPath) {
  if (windowsPath.size() < 2 || windowsPath[1] != ':') return std::nullopt;
  const int index = std::toupper(static_cast<unsigned char>(windowsPath[0])) - 'A';
  if (index < 0 || index >= 26) return std::nullopt;
  MachinePath path{static_cast<std::size_t>(index), {}};

  // Split on both separators, as Windows does, and resolve "." and ".."
  // lexically; ".." at the root stays at the root. Any other component loses
  // its trailing dots and spaces.
  std::string current;
  auto finish = [&] {
    if (current == "..") {
      if (!path.components.empty()) path.components.pop_back();
    } else if (!current.empty() && current != ".") {
      path.components.emplace_back(WithoutTrailingDotsAndSpaces(current));
    }
    current.clear();
  };
  for (char c : windowsPath.substr(2)) {
    if (c == '\\' || c == '/') {
      finish();
    } else {
      current += c;
    }
  }
  finish();

  // Only what is left once ".." has been resolved must be a name a file can
  // have, as Windows resolves the path before it looks anything up.
  for (const std::string& component : path.components) {
    if (component.empty() || IsDeviceName(component)) return std::nullopt;
  }
  return path;
}

std::optional<std::filesystem::path> HostPath(std::string_view windowsPath) {
  SettleFiles();
  const auto normalised = NormalisePath(windowsPath);
  if (!normalised) return std::nullopt;
  const std::filesystem::path& root = Machine().drives[normalised->drive];
  if (root.empty()) return std::nullopt;
  std::filesystem::path path = root;
  for (const std::string& component : normalised->components) {
    path = MatchComponent(path, component);
  }
  return path;
}

const std::vector<StreamTransfer>& StreamTransfers() {
  return Machine().streamTransfers;
}

void ClearStreamTransfers() {
  Machine().streamTransfers.clear();
}

void LimitDiskWrites(std::uint64_t bytes) {
  Machine().diskBytesLeft = bytes;
}

void FailPositionQuery(int queriesToSkipFirst) {
  Machine().positionQueriesBeforeFailure = queriesToSkipFirst;
}

void SetReadOnly(std::string_view windowsPath) {
  if (const auto path = NormalisePath(windowsPath)) Machine().readOnly.insert(MarkOf(*path));
}

bool ChangeAllowed(std::string_view windowsPath, Change change) {
  auto path = NormalisePath(windowsPath);
  if (!path) return false;
  const std::set<std::string>& readOnly = Machine().readOnly;
  if (readOnly.count(MarkOf(*path)) != 0) return false;
  if (change == Change::Write || path->components.empty()) return true;
  path->components.pop_back();
  return readOnly.count(MarkOf(*path)) == 0;
}

bool IsRunningProgramFile(std::string_view windowsPath) {
  const std::string& running = Machine().runningProgram;
  if (running.empty()) return false;
  const auto path = NormalisePath(windowsPath);
  const auto program = NormalisePath(running);
  return path && program && MarkOf(*path) == MarkOf(*program);
}

std::size_t OpenFileCount() {
  const MachineState& machine = Machine();
  return machine.fileHandles.size() + machine.win32Files.size() + machine.streams.size();
}

void RecordEvent(std::string line) {
  Machine().events.push_back(std::move(line));
}

void RecordProblem(std::string line) {
  Machine().problems.push_back(std::move(line));
}

std::string OnOneLine(std::string_view text, std::string_view escaped) {
  std::string line;
  for (const char c : text) {
    if (c == '\r') {
      line += "\\r";
    } else if (c == '\n') {
      line += "\\n";
    } else {
      if (escaped.find(c) != std::string_view::npos) line += '\\';
      line += c;
    }
  }
  return line;
}

const std::vector<std::string>& Events() {
  return Machine().events;
}

const std::vector<std::string>& Problems() {
  return Machine().problems;
}

void ClearProblems() {
  Machine().problems.clear();
}

}  // namespace sim

void sim::MachineState::CloseEverything() {
  for (const auto& [handle, file] : fileHandles) ::close(file.descriptor);
  fileHandles.clear();
  for (const auto& [handle, file] : win32Files) ::close(file.descriptor);
  win32Files.clear();
  for (const auto& [stream, info] : streams) std::fclose(stream);
  streams.clear();
}
