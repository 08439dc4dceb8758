// What `saverpack try` saw of an installer's run and what the run left, in
// one shape for the simulated machine (try_machine_record.cpp) and for Wine
// (try_wine.cpp): judged against what the installer file holds for the exit
// status, printed at the end, and written as JSON by --record. The record's
// shape is made here, its windows' where each kind of run reads them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace pack {

// try's exit status for a run that was made: the installation was complete,
// nothing was installed, or it was installed only in part.
inline constexpr int kTryComplete = 0;
inline constexpr int kTryNothingInstalled = 3;
inline constexpr int kTryIncomplete = 4;

struct WrittenFile {
  std::string path;  // the Windows path, in UTF-8
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;  // of its bytes
};

// A program started, or a document or page opened, for the user.
struct Launched {
  std::string what;          // the program's long path, or what was opened
  bool asShellUser = false;  // with the rights of the shell's user, not the installer's
};

struct TryRecord {
  std::string installer;          // as given
  std::optional<int> exitStatus;  // the installer's; none when it did not end
  // Every message box and dialog in the order they came, as
  // `WindowRecord`s of try_machine_record.cpp and of the Wine script.
  nlohmann::json windows = nlohmann::json::array();
  std::vector<WrittenFile> files;  // written or changed by the run, in path order
  // The uninstall entries after the run: name, then value names and data.
  std::map<std::string, std::map<std::string, std::string>> uninstallEntries;
  std::optional<std::string> screenSaver;      // the active-screen-saver setting after the run
  std::optional<std::string> screenSaverFile;  // the long path of the file it names
  std::optional<bool> screenSaving;            // the switch, when the run set it
  std::vector<Launched> started;               // the programs started, by their long paths
  std::vector<Launched> opened;                // what the shell was asked to open
};

// What an installer file installs on a machine whose Windows directory is
// `windowsDirectory`: every entry's target with its installed size and
// CRC-32, and the install log. For a file the installer refuses (damaged,
// no payload) `fault` says why, and nothing is expected. An entry whose
// bytes cannot be had whole from the file (a damage that the installer's
// check does not see without the CheckSum) is expected at its target all
// the same, but not with any bytes.
struct ExpectedInstallation {
  std::string fault;
  std::vector<WrittenFile> entries;
  std::vector<bool> whole;  // by entry: its bytes were had whole
  std::string log;
};
ExpectedInstallation ExpectInstallation(const std::filesystem::path& installer,
                                        const std::string& windowsDirectory);

struct Verdict {
  int status = kTryComplete;
  std::vector<std::string> problems;  // empty for a complete installation
};

// A complete installation wrote every entry and the log with the installer
// file's bytes, registered an uninstall entry whose command names the
// uninstaller's target, made the screen saver active and switched screen
// saving on, and the installer ended with status 0. Nothing installed: the
// run wrote no file.
Verdict Judge(const ExpectedInstallation& expected, const TryRecord& record);

// The verdict's lines at the end of try's report.
void PrintVerdict(const Verdict& verdict);

// The record as JSON into `file`.
void WriteTryRecord(const std::filesystem::path& file, const TryRecord& record,
                    const Verdict& verdict);

// The CRC-32 (as zlib computes it) of a host file's bytes.
std::uint32_t FileCrc32(const std::filesystem::path& file);

}  // namespace pack
