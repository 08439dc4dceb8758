// Fuzz target: the uninstaller's temporary copy on any install log.
//
// The input is DataFolder's INSTALL.LOG, on a machine with a screen saver's
// files in their places and files it must never touch: a second screen
// saver beside the first, SYSTEM.INI and the command interpreter, another
// screen saver's folder, a folder below DataFolder and a file at the drive's
// root. The copy runs (C:\TEMP\UNS00000.EXE, told DataFolder) and its final
// message is answered OK.
//
// Whatever the log holds, afterwards:
//   - every file deleted was, as Windows resolves its path, directly inside
//     DataFolder or one screen saver file directly in C:\WINDOWS, and no
//     other file of the machine is gone;
//   - no folder was removed but DataFolder and its two parents;
//   - no file handle or registry key is left open, the exit status is 0, the
//     final message was shown, and the simulation had nothing to decide.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/dialogs.h"
#include "platform/host/machine.h"

namespace {

constexpr std::size_t MostInputBytes = 1 << 16;
constexpr const char* Copy = "C:\\TEMP\\UNS00000.EXE";
constexpr const char* DataFolder = "C:\\WINDOWS\\Savers\\Data\\Aquarium";
constexpr const char* DataFiles[] = {
    "C:\\WINDOWS\\Savers\\Data\\Aquarium\\UNINSTAL.EXE",
    "C:\\WINDOWS\\Savers\\Data\\Aquarium\\Aquarium.dat",
    "C:\\WINDOWS\\Savers\\Data\\Aquarium\\Media_0001sea.wav",
};
constexpr const char* ScreenSavers[] = {"C:\\WINDOWS\\Aquarium.scr", "C:\\WINDOWS\\Other.scr"};
constexpr const char* Untouchable[] = {
    "C:\\WINDOWS\\SYSTEM.INI",
    "C:\\WINDOWS\\SYSTEM32\\cmd.exe",
    "C:\\WINDOWS\\Savers\\Data\\Other\\Other.dat",
    "C:\\WINDOWS\\Savers\\Data\\Aquarium\\sub\\below.dat",
    "C:\\keep.txt",
};
constexpr const char* RemovableFolders[] = {DataFolder, "C:\\WINDOWS\\Savers\\Data",
                                            "C:\\WINDOWS\\Savers"};

void Put(const char* windowsPath, std::string_view bytes) {
  const auto path = sim::HostPath(windowsPath);
  FUZZ_CHECK(path.has_value());
  std::filesystem::create_directories(path->parent_path());
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

bool Exists(const char* windowsPath) {
  const auto path = sim::HostPath(windowsPath);
  return path && std::filesystem::exists(*path);
}

// The host path a Windows path resolves to, in upper case: once a file is
// gone, the machine no longer finds the case it had, and Windows would not
// tell them apart anyway.
std::string Resolved(std::string_view windowsPath) {
  const auto path = sim::HostPath(windowsPath);
  FUZZ_CHECK(path.has_value());
  std::string text = path->string();
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool IsOneOf(const std::string& path, const auto& windowsPaths) {
  for (const char* windowsPath : windowsPaths) {
    if (path == Resolved(windowsPath)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > MostInputBytes) return 0;
  fuzz::StartMachineWithProgram(nullptr, 0);
  Put(Copy, "uninstaller program");
  for (const char* path : DataFiles) Put(path, "installed");
  for (const char* path : ScreenSavers) Put(path, "screen saver");
  for (const char* path : Untouchable) Put(path, "keep");
  Put("C:\\WINDOWS\\Savers\\Data\\Aquarium\\INSTALL.LOG",
      std::string_view(reinterpret_cast<const char*>(data), size));
  sim::SetModuleFileName(Copy);
  sim::ScriptMessageBoxAnswer(IDOK);

  const int status = sim::StartProgram({std::string("\"") + DataFolder + "\""});

  int screenSaversDeleted = 0;
  for (const std::string& event : sim::Events()) {
    constexpr std::string_view FileDeleted = "file deleted ";
    constexpr std::string_view FolderRemoved = "folder removed ";
    if (event.starts_with(FileDeleted)) {
      const std::string path = Resolved(std::string_view(event).substr(FileDeleted.size()));
      const std::string folder = Resolved(DataFolder) + '/';
      const bool inDataFolder =
          path.starts_with(folder) && path.find('/', folder.size()) == std::string::npos;
      const bool allowed = inDataFolder || IsOneOf(path, ScreenSavers);
      if (!allowed) std::fprintf(stderr, "deleted: %s\n", event.c_str());
      FUZZ_CHECK(allowed);
      if (!inDataFolder) ++screenSaversDeleted;
    } else if (event.starts_with(FolderRemoved)) {
      FUZZ_CHECK(IsOneOf(Resolved(std::string_view(event).substr(FolderRemoved.size())),
                         RemovableFolders));
    }
  }
  FUZZ_CHECK(screenSaversDeleted <= 1);
  for (const char* path : Untouchable) FUZZ_CHECK(Exists(path));
  FUZZ_CHECK(Exists(ScreenSavers[0]) || Exists(ScreenSavers[1]));
  for (const std::string& problem : sim::Problems()) {
    std::fprintf(stderr, "machine problem: %s\n", problem.c_str());
  }
  FUZZ_CHECK(sim::Problems().empty());
  FUZZ_CHECK(sim::MessageBoxes().size() == 1);
  FUZZ_CHECK(sim::MessageBoxes()[0].caption == "Aquarium Uninstall");
  FUZZ_CHECK(sim::OpenFileCount() == 0);
  FUZZ_CHECK(sim::OpenRegistryKeys() == 0);
  FUZZ_CHECK(sim::OpenProcessHandles() == 0);
  FUZZ_CHECK(status == 0);
  return 0;
}
