// saverpack try: an installer file run whole on the simulated machine, as the
// user sees it (try.cpp), or with --wine the real installer under Wine
// (try_wine.cpp). Its options and its work live in files of their own;
// main.cpp only adds the subcommand and runs it once it is parsed.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace pack {

struct TryCommandLine {
  CLI::App* command;  // parsed() once the command line chose it
  std::function<int()> run;
};

// Adds `try` with its options to `app`; `run` gives the exit status.
TryCommandLine AddTryCommand(CLI::App& app);

struct WineTryOptions {
  bool enabled = false;  // --wine
  std::filesystem::path installer;
  std::vector<std::string> answers;                  // answer words, as try takes them
  std::optional<std::filesystem::path> answersFile;  // or these, one a line
  std::filesystem::path screenshots = "saverpack-screens";
  std::optional<std::filesystem::path> prefix;  // kept between runs; else a throwaway one
  unsigned timeout = 60;                        // seconds
  std::optional<std::filesystem::path> record;
};

// The installer file that try (either kind) is given, canonical; refused,
// before anything is run, when it cannot be read, holds no payload or is
// packed into a program that is not the installer stub.
std::filesystem::path InstallerToTry(const std::filesystem::path& given);

// try --wine: the installer run under Wine, answered by the driver; the exit
// status is try's verdict on the installation (try_record.h), or 1 for a run
// that could not be made or did not end within the time limit.
int TryUnderWine(const WineTryOptions& options);

}  // namespace pack
