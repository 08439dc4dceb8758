// The record of a run on the simulated machine, read from the machine's own
// records and its folder.
#include "packer/cli/try_machine_record.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "naming/same_name.h"
#include "packer/cli/installer_file.h"
#include "platform/files.h"
#include "platform/host/machine.h"
#include "runner/report.h"

namespace pack {
namespace {

// The installer's own texts are bytes in the machine's ANSI code page; the
// record holds them in UTF-8, as the templates' texts are.
std::string Utf8FromAnsi(const std::string& text) {
  return TextInUtf8(text, kUsualCodePage);
}

nlohmann::json ControlJson(const ShownControl& control) {
  nlohmann::json json = {{"id", control.id}, {"class", control.className}};
  // An icon has no text key at all, so a reader has to look for either "icon" or "text".
  if (control.icon) {
    json["icon"] = true;
  } else {
    json["text"] = control.text;
  }
  return json;
}

nlohmann::json DialogJson(const ShownDialog& dialog) {
  // ShownDialog keeps neither the resource nor the result, so both are looked up in the machine's
  // record by index; the machine's dialog list must still be the one the dialog was taken from.
  const sim::DialogRecord& record = sim::Dialogs()[dialog.index];
  nlohmann::json json = {{"kind", "dialog"},
                         {"resource", record.resource},
                         {"caption", dialog.caption},
                         {"controls", nlohmann::json::array()},
                         {"buttons", nlohmann::json::array()},
                         {"result", record.result}};
  for (const ShownControl& control : dialog.controls)
    json["controls"].push_back(ControlJson(control));
  for (const ShownControl& button : dialog.buttons) {
    json["buttons"].push_back({{"id", button.id}, {"label", button.text}});
  }
  return json;
}

nlohmann::json MessageBoxJson(const sim::MessageBoxRecord& box) {
  return {{"kind", "message box"},
          {"caption", Utf8FromAnsi(box.caption)},
          {"icon", sim::MessageBoxIconName(box.style)},
          {"text", Utf8FromAnsi(box.text)},
          {"buttons", sim::MessageBoxButtonLabels(box.style)},
          {"answer", box.answer}};
}

// Every box and dialog in the order they appeared.
nlohmann::json WindowsJson(const std::vector<ShownDialog>& dialogs) {
  // Merges two lists that are each in order of appearance. With three boxes and two dialogs that
  // both have boxesBefore 1, the result is box 0, both dialogs, then boxes 1 and 2. The dialogs
  // must come in the order shown, since `box` only moves forward.
  nlohmann::json windows = nlohmann::json::array();
  const auto& boxes = sim::MessageBoxes();
  std::size_t box = 0;
  for (const ShownDialog& dialog : dialogs) {
    for (; box < dialog.boxesBefore; ++box) windows.push_back(MessageBoxJson(boxes[box]));
    windows.push_back(DialogJson(dialog));
  }
  for (; box < boxes.size(); ++box) windows.push_back(MessageBoxJson(boxes[box]));
  return windows;
}

// Every uninstall entry of the machine with its values.
std::map<std::string, std::map<std::string, std::string>> UninstallEntries() {
  std::map<std::string, std::map<std::string, std::string>> entries;
  for (const std::string& name : sim::RegistrySubKeys(run::UninstallRegisterKey)) {
    auto& values = entries[Utf8FromAnsi(name)];
    // The key is opened by the name in the machine's own bytes; only the copy for the record is
    // turned into UTF-8.
    for (const auto& [value, data] : sim::RegistryValues(run::UninstallRegisterKey + "\\" + name)) {
      values[Utf8FromAnsi(value)] = Utf8FromAnsi(data);
    }
  }
  return entries;
}

// The long form of a path of the machine: each component the name of the
// entry whose name, or short name, it is; the path itself where one names
// nothing.
std::string LongPathOnMachine(const std::string& path) {
  // Only a path that starts with a drive, colon and backslash is walked; a bare program name or a
  // relative path comes back as it is.
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return path;
  std::string result = path.substr(0, 3);
  std::size_t start = 3;
  while (start < path.size()) {
    // For the last component find() gives npos, which min() cuts to the path's size.
    const std::size_t end = std::min(path.find('\\', start), path.size());
    const std::string component = path.substr(start, end - start);
    // `result` ends in a backslash at the top of each round, so it names the folder to search and
    // a name can be appended to it directly.
    const auto folder = sim::HostPath(result);
    std::error_code error;
    std::optional<std::string> found;
    // A folder without a host path becomes an empty path; opening that sets `error`, the loop is
    // skipped and the given path is returned.
    for (auto it = std::filesystem::directory_iterator(folder.value_or(""), error);
         !error && it != std::filesystem::directory_iterator() && !found; it.increment(error)) {
      const std::string name = it->path().filename().string();
      char shortPath[MAX_PATH] = "";
      // GetShortPathNameA gives 0 when it fails and the size it needs when the buffer is too
      // small; the short name is left empty in the first case, and in the second too.
      const DWORD length = GetShortPathNameA((result + name).c_str(), shortPath, MAX_PATH);
      const std::string shortName(shortPath, length < MAX_PATH ? length : 0);
      if (SameNameIgnoringCase(name, component) ||
          SameNameIgnoringCase(shortName.substr(shortName.rfind('\\') + 1), component)) {
        found = name;
      }
    }
    // One component that is not found gives back the whole path as given, never a half-lengthened
    // mix.
    if (!found) return path;
    result += *found + (end < path.size() ? "\\" : "");
    start = end + 1;
  }
  return result;
}

// The program a command line starts: the quoted first part, or up to the
// first space.
std::string ProgramOf(const std::string& commandLine) {
  if (!commandLine.empty() && commandLine.front() == '"') {
    // For "C:\A B\x.exe" /s the closing quote is at 13, so 12 characters are taken from position
    // 1. Without a closing quote the rest of the line is taken.
    return commandLine.substr(1, commandLine.find('"', 1) - 1);
  }
  return commandLine.substr(0, commandLine.find(' '));
}

}  // namespace

MachineFileStates FileStates(const std::filesystem::path& machine) {
  MachineFileStates states;
  for (const run::MachineFile& file : run::MachineFiles(machine)) {
    std::error_code error;
    // A write time that cannot be read does not throw: last_write_time then gives
    // file_time_type::min(), and the file is still listed.
    if (!file.link) {
      states[file.windowsPath] = {file.size,
                                  std::filesystem::last_write_time(file.hostPath, error)};
    }
  }
  return states;
}

TryRecord RecordOfMachineRun(const std::filesystem::path& installer, int exitStatus,
                             const std::vector<ShownDialog>& dialogs,
                             const MachineFileStates& before, const std::filesystem::path& machine,
                             const std::string& windowsDirectory) {
  TryRecord record;
  record.installer = installer.string();
  record.exitStatus = exitStatus;
  record.windows = WindowsJson(dialogs);
  for (const auto& [path, state] : FileStates(machine)) {
    const auto earlier = before.find(path);
    // A file is recorded when it is new or when its size or write time differs from `before`,
    // which therefore has to be taken ahead of the run. Contents are not compared, and files that
    // have gone are not listed.
    if (earlier != before.end() && earlier->second == state) continue;
    record.files.push_back({Utf8FromAnsi(path), state.first, FileCrc32(*sim::HostPath(path))});
  }
  record.uninstallEntries = UninstallEntries();
  // With no active screen saver both fields stay unset, which Judge reports as the screen saver
  // not having been made active.
  if (const auto saver = run::ActiveScreenSaver(windowsDirectory)) {
    record.screenSaver = Utf8FromAnsi(*saver);
    record.screenSaverFile = Utf8FromAnsi(LongPathOnMachine(*saver));
  }
  record.screenSaving = sim::ScreenSaveActive();
  for (const sim::StartedProgram& program : sim::StartedPrograms()) {
    // The order matters: the program is cut from the command line first, lengthened while still in
    // the machine's bytes, as it is compared with names there, and converted last.
    record.started.push_back(
        {Utf8FromAnsi(LongPathOnMachine(ProgramOf(program.commandLine))), program.asShellUser});
  }
  for (const sim::ShellOpen& open : sim::ShellOpens()) {
    record.opened.push_back({Utf8FromAnsi(open.file), open.asShellUser});
  }
  return record;
}

}  // namespace pack
