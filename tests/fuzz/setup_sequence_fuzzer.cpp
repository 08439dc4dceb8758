// Fuzz target: the whole installer, from the process's start-up to its exit
// status, on any program file.
//
// The input is the running program's whole file on a fresh machine; the
// simulated process starts (sim::StartProgram, which calls WinMain and so the
// whole setup sequence) and the user says OK to everything: every message box
// is answered IDOK and every dialog gets command 1. Media files of some
// extensions open (.wav and .mid, in any case) and the others do not, so that
// both the completion and the missing-media offer are reached; the shell
// opens the page it is asked to. The drive has 64 KiB free, so that a
// catalogue claiming more than that meets the disk-space warning (answered
// OK: the run goes on).
//
// Whatever the file holds, afterwards:
//   - nothing was written, created or deleted outside the installation's own
//     places, as Windows resolves the paths (see AllowedPlaces): one screen
//     saver file directly in C:\WINDOWS, the folders C:\WINDOWS\Savers,
//     C:\WINDOWS\Savers\Data and one data folder in it with files directly
//     inside, and SYSTEM.INI in C:\WINDOWS through the profile calls; checked
//     in the machine's events and again on the host's files, which also show
//     what no event reports (a file created but never written);
//   - no file handle, registry key, media device, library or global memory
//     block is left open;
//   - the exit status is 0, and the simulation had nothing to decide for the
//     run (every box and dialog had its answer).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/dialogs.h"
#include "platform/host/machine.h"
#include "platform/message_box.h"
#include "runner/program_resources.h"
#include "tests/support/installer_process_state.h"
#include "tests/support/resource_file.h"

namespace {

// Larger program files are not run: the installer reads its catalogue and
// entries from the file, and a megabyte reaches every part of it.
constexpr std::size_t MostInputBytes = std::size_t{1} << 20;

// What one run may write, for the disk of the machine: a catalogue may claim
// gigabytes in a few bytes, and the drive's free space does not stop them
// (the disk-space warning is answered OK). The disk filling up is one more
// fault the run must tell and survive. A quarter of a megabyte keeps every
// run quick, the decoder under the sanitizers included, and still takes a
// compressed entry past the first rebuild of its tree.
constexpr std::uint64_t DiskBytes = std::uint64_t{256} << 10;

constexpr std::uint64_t FreeBytes = std::uint64_t{64} << 10;

// The most boxes a run can show: the existing-file question (which a fresh
// machine never asks: there is no earlier screen saver to find), the
// disk-space warning, the confirmation, and the completion or the
// missing-media offer with the failure of the page's opening. Each dialog is
// shown at most once; the installation dialog ends itself. What is left over
// is never asked for.
constexpr int MostMessageBoxes = 5;
constexpr int ScriptedDialogs[] = {103, 104, 106};

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A name as Windows keeps it: without its trailing dots and spaces, in upper
// case (names compare without regard to case). Nothing for a name of dots and
// spaces alone, which names no place of its own.
std::optional<std::string> WindowsName(std::string_view name) {
  const std::size_t kept = name.find_last_not_of(". ");
  if (kept == std::string_view::npos) return std::nullopt;
  return Upper(name.substr(0, kept + 1));
}

// The names of a path on drive C as Windows resolves it: either separator,
// a run of separators as one, "." and ".." resolved (".." at the root stays
// there), each name as WindowsName gives it. Nothing for a path that is not
// a full path on drive C or holds a name that WindowsName refuses.
std::optional<std::vector<std::string>> ResolvePath(std::string_view path) {
  if (path.size() < 3 || (path[0] != 'C' && path[0] != 'c') || path[1] != ':' ||
      (path[2] != '\\' && path[2] != '/')) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  std::size_t start = 3;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    const std::optional<std::string> kept = WindowsName(name);
    if (!kept) return std::nullopt;
    names.push_back(*kept);
  }
  return names;
}

// The places one installation may leave something, with the screen saver's
// file name and the data folder's name fixed by the first place that names
// them: a second screen saver file or data folder is somewhere else.
class AllowedPlaces {
 public:
  // A file written, created or deleted by the installer's own file calls.
  bool File(const std::vector<std::string>& names) {
    if (names.size() == 2 && names[0] == "WINDOWS" && EndsWith(names[1], ".SCR")) {
      return Same(screenSaver_, names[1]);
    }
    return names.size() == 5 && InDataTree(names) && Same(dataFolder_, names[3]);
  }

  bool Folder(const std::vector<std::string>& names) {
    if (names.size() < 2 || names.size() > 4 || !InDataTree(names)) return false;
    return names.size() < 4 || Same(dataFolder_, names[3]);
  }

  // An initialisation file written through the profile calls.
  static bool Profile(const std::vector<std::string>& names) {
    return names.size() == 2 && names[0] == "WINDOWS" && names[1] == "SYSTEM.INI";
  }

 private:
  // C:\WINDOWS\Savers\Data and what lies below it, or the first of its levels.
  static bool InDataTree(const std::vector<std::string>& names) {
    static const char* const levels[] = {"WINDOWS", "SAVERS", "DATA"};
    for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
      if (names[i] != levels[i]) return false;
    }
    return true;
  }

  static bool Same(std::optional<std::string>& fixed, const std::string& name) {
    if (!fixed) fixed = name;
    return *fixed == name;
  }

  std::optional<std::string> screenSaver_;
  std::optional<std::string> dataFolder_;
};

// The Windows path of an event that names a place, and what it did there.
struct PlaceEvent {
  enum class Kind { File, Folder, Profile };
  Kind kind;
  std::string path;
};

std::optional<PlaceEvent> PlaceOf(const std::string& event) {
  const auto rest = [&](std::string_view prefix) {
    return std::string_view(event).substr(prefix.size());
  };
  using Kind = PlaceEvent::Kind;
  if (event.starts_with("file written ")) {
    // "file written PATH (N bytes)": the path may hold " (" itself.
    const std::string_view line = rest("file written ");
    return PlaceEvent{Kind::File, std::string(line.substr(0, line.rfind(" (")))};
  }
  if (event.starts_with("file deleted ")) {
    return PlaceEvent{Kind::File, std::string(rest("file deleted "))};
  }
  if (event.starts_with("folder created ")) {
    return PlaceEvent{Kind::Folder, std::string(rest("folder created "))};
  }
  if (event.starts_with("profile ")) {
    // "profile PATH [section] ...".
    const std::string_view line = rest("profile ");
    return PlaceEvent{Kind::Profile, std::string(line.substr(0, line.find(" [")))};
  }
  return std::nullopt;
}

void CheckEvents(AllowedPlaces& allowed, std::vector<std::string>& findings) {
  for (const std::string& event : sim::Events()) {
    const std::optional<PlaceEvent> place = PlaceOf(event);
    if (!place) continue;
    const auto names = ResolvePath(place->path);
    bool fine = names.has_value();
    if (fine && place->kind == PlaceEvent::Kind::File) fine = allowed.File(*names);
    if (fine && place->kind == PlaceEvent::Kind::Folder) fine = allowed.Folder(*names);
    if (fine && place->kind == PlaceEvent::Kind::Profile) fine = AllowedPlaces::Profile(*names);
    if (!fine) findings.push_back("event outside the installation: " + event);
  }
}

// Everything in the machine folder: the registry's file, drive C with the
// program's file, C:\WINDOWS and C:\TEMP (which every machine has), its
// SYSTEM.INI and the installation's places;
// the host's names as Windows would keep them.
void CheckHostFiles(AllowedPlaces& allowed, std::vector<std::string>& findings) {
  // Drive C is the folder "c" of the machine folder.
  const std::filesystem::path driveC = *sim::HostPath("C:\\");
  const std::filesystem::path machine = driveC.parent_path();
  const std::filesystem::path program = *sim::HostPath(fuzz::ProgramPath);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(machine)) {
    const std::filesystem::path& path = entry.path();
    const bool folder = entry.is_directory();
    if (path.parent_path() == machine) {
      if (folder ? path == driveC : path.filename() == "registry.txt") continue;
    } else if (path == program && !folder) {
      continue;
    } else {
      std::vector<std::string> names;
      bool fine = true;
      for (const auto& name : path.lexically_relative(driveC)) {
        const std::optional<std::string> kept = WindowsName(name.string());
        fine = fine && kept.has_value();
        if (kept) names.push_back(*kept);
      }
      if (fine && folder) {
        fine = names == std::vector<std::string>{"WINDOWS"} ||
               names == std::vector<std::string>{"TEMP"} || allowed.Folder(names);
      }
      if (fine && !folder) fine = AllowedPlaces::Profile(names) || allowed.File(names);
      if (fine) continue;
    }
    findings.push_back(std::string("on the host, outside the installation: ") +
                       (folder ? "folder " : "file ") + path.lexically_relative(machine).string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > MostInputBytes) return 0;
  fuzz::StartMachineWithProgram(data, size);
  // The installer program's own dialogs and icon, whatever the file holds:
  // the installer reads nothing of its resources but its first, the
  // payload, and the system gives it its dialogs.
  static const std::vector<pack::Resource> stubResources = test::InstallerResources();
  run::LoadProgramResources(stubResources);
  sim::LimitDiskWrites(DiskBytes);

  test::ClearInstallerProcessState();
  sim::SetFreeSpace(FreeBytes);
  sim::SetMediaRule([](const sim::MediaRequest& request) {
    const std::string path = Upper(request.path);
    return EndsWith(path, ".WAV") || EndsWith(path, ".MID");
  });
  for (int i = 0; i < MostMessageBoxes; ++i) sim::ScriptMessageBoxAnswer(IDOK);
  for (const int dialog : ScriptedDialogs) sim::ScriptDialogCommand(dialog, IDOK);

  const int status = sim::StartProgram({});

  AllowedPlaces allowed;
  std::vector<std::string> findings;
  CheckEvents(allowed, findings);
  CheckHostFiles(allowed, findings);
  for (const std::string& finding : findings) std::fprintf(stderr, "%s\n", finding.c_str());
  for (const std::string& problem : sim::Problems()) {
    std::fprintf(stderr, "machine problem: %s\n", problem.c_str());
  }
  FUZZ_CHECK(findings.empty());
  FUZZ_CHECK(sim::Problems().empty());
  FUZZ_CHECK(sim::OpenFileCount() == 0);
  FUZZ_CHECK(sim::OpenRegistryKeys() == 0);
  FUZZ_CHECK(sim::OpenMediaDevices() == 0);
  FUZZ_CHECK(sim::LoadedLibraries() == 0);
  FUZZ_CHECK(sim::GlobalBlocks() == 0);
  FUZZ_CHECK(status == 0);
  return 0;
}
