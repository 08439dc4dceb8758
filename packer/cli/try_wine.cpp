// saverpack try --wine: the real installer under Wine (32-bit), on an Xvfb
// display of its own, in a throwaway Wine prefix or one kept in --prefix DIR,
// answered by the project's driver with the same answer words as try.
//
// The work under Wine is saverkit_wine.py's (wine/), which the Wine
// end-to-end tests share: it makes the display and the prefix, runs the
// driver, turns its screenshots into DIR/NN-CAPTION.png with DIR/index.md,
// and writes what Wine showed and what stayed behind in the prefix as JSON.
// Here every window is printed as try prints it, then what the installation
// left. The script and the driver are found installed beside saverpack
// (share/saverkit/), else where this build made them.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "packer/cli/build_options.h"
#include "packer/cli/commands.h"
#include "packer/cli/try.h"
#include "packer/cli/try_dialog.h"
#include "packer/cli/try_record.h"
#include "packer/cli/unreadable_file.h"
#include "platform/host/machine.h"
#include "runner/machine_options.h"

extern char** environ;

namespace pack {
namespace {

constexpr const char* kDriver = "saverkit-wine-driver.exe";
constexpr const char* kScript = "saverkit_wine.py";

// The programs the run needs, each with the Debian package that has it.
constexpr struct {
  const char* program;
  const char* package;
} kNeeded[] = {{"wine", "wine wine32:i386"}, {"wineserver", "wine"},    {"Xvfb", "xvfb"},
               {"convert", "imagemagick"},   {"import", "imagemagick"}, {"python3", "python3"}};

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Refuses the run, naming what to install, unless every program is there.
void RequirePrograms() {
  std::string missing;
  std::string packages;
  for (const auto& needed : kNeeded) {
    if (OnPath(needed.program)) continue;
    missing += std::string(missing.empty() ? "" : ", ") + needed.program;
    if (packages.find(needed.package) == std::string::npos) {
      packages += std::string(" ") + needed.package;
    }
  }
  if (missing.empty()) return;
  throw std::runtime_error(
      "try --wine needs Wine (32-bit), Xvfb, ImageMagick and Python; not found: " + missing +
      ". On Debian: dpkg --add-architecture i386 && apt-get update && apt-get install" + packages);
}

// A file of the project's installed beside saverpack, else made by this
// build (`built`); refused with both places named when neither has it.
std::filesystem::path ProjectFile(const char* name, const std::filesystem::path& built) {
  const std::filesystem::path installed = InstalledFolder() / name;
  std::error_code error;
  for (const std::filesystem::path& place : {installed, built}) {
    if (std::filesystem::is_regular_file(place, error)) return place;
  }
  throw std::runtime_error("try --wine: no " + std::string(name) + ": neither " +
                           installed.string() + " nor " + built.string() + " is there");
}

// The answer words of the command line or of the file (one a line, blank
// lines skipped), a dialog's command number given as its button's
// identifier in decimal.
std::vector<std::string> AnswerWords(const WineTryOptions& options) {
  std::vector<std::string> words = options.answers;
  if (options.answersFile) {
    std::ifstream in(*options.answersFile);
    if (!in) {
      throw std::runtime_error(options.answersFile->string() +
                               ": cannot read the answers: " + std::strerror(errno));
    }
    for (std::string line; std::getline(in, line);) {
      const auto first = line.find_first_not_of(" \t\r");
      if (first == std::string::npos) continue;
      const std::string word =
          run::Lower(line.substr(first, line.find_last_not_of(" \t\r") + 1 - first));
      if (!run::IsAnswerWord(word)) {
        throw UsageError(options.answersFile->string() + ": " + word +
                         " is no answer (ok, cancel, yes, no or a number)");
      }
      words.push_back(word);
    }
  }
  for (std::string& word : words) {
    if (word == "ok" || word == "cancel" || word == "yes" || word == "no") continue;
    // The button's identifier is the command's low word.
    word = std::to_string(std::stoul(word, nullptr, 0) & 0xFFFF);
  }
  return words;
}

// Runs the program with `arguments`, its output going to this one's; its
// exit status, or -1 when it could not be started.
int Run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Text(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : "";
}

// One window as try prints it, then what was done there and its picture.
void PrintWindow(const nlohmann::json& window) {
  if (window.value("unread", false)) {
    std::printf("\n== a window that was gone before it could be read ==\n");
  } else if (window["kind"] == "message box") {
    sim::PrintMessageBox(Text(window["caption"]), Text(window["icon"]), Text(window["text"]),
                         window["buttons"].get<std::vector<std::string>>());
  } else {
    std::vector<ShownControl> controls;
    std::vector<ShownControl> buttons;
    for (const auto& control : window["controls"]) {
      controls.push_back({Text(control["class"]), control["id"].get<std::int32_t>(),
                          Text(control.value("text", nlohmann::json())),
                          control.value("icon", false)});
    }
    for (const auto& button : window["buttons"]) {
      buttons.push_back({"Button", button["id"].get<std::int32_t>(), Text(button["label"]), false});
    }
    PrintDialog(Text(window["caption"]), controls, buttons);
  }
  if (window["pressed"].is_string()) {
    std::printf("(answered %s", Text(window["pressed"]).c_str());
  } else if (window["waiting"].is_string()) {
    std::printf("(waiting: %s", Text(window["waiting"]).c_str());
  } else {
    std::printf("(closed by itself");
  }
  const std::string picture = Text(window["picture"]);
  const std::string note = Text(window["picture_note"]);
  std::printf("; %s%s)\n", picture.empty() ? "never shown, no picture" : picture.c_str(),
              note.empty() ? "" : (", " + note).c_str());
}

// What the installation left in the prefix.
void PrintLeftBehind(const nlohmann::json& record) {
  std::printf("\nWritten or changed under C:\\windows:\n");
  for (const auto& file : record["files"]) {
    std::printf("  %s  %llu bytes\n", Text(file["path"]).c_str(),
                file["size"].get<unsigned long long>());
  }
  if (record["files"].empty()) std::printf("  (nothing)\n");
  for (const auto& file : record["removed files"])
    std::printf("  removed: %s\n", Text(file).c_str());
  std::printf("\nUninstall entries:\n");
  for (const auto& [name, values] : record["uninstall entries"].items()) {
    std::printf("  %s\n", name.c_str());
    for (const auto& [value, data] : values.items()) {
      std::printf("    %s = %s\n", value.c_str(), Text(data).c_str());
    }
  }
  if (record["uninstall entries"].empty()) std::printf("  (none)\n");
  const nlohmann::json& saver = record["screen saver"];
  const auto setting = [](const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : std::string("(not set)");
  };
  std::printf("\nActive screen saver: %s%s%s\n", setting(saver["setting"]).c_str(),
              saver["file"].is_string() ? (" (" + Text(saver["file"]) + ")").c_str() : "",
              saver["changed"].get<bool>() ? "" : " (unchanged)");
  const nlohmann::json& switched = record["screen saving"];
  std::printf("Screen saving: %s\n", switched.is_null()     ? "not changed"
                                     : switched.get<bool>() ? "on"
                                                            : "off");
  std::printf("\nStarted by the installer:\n");
  for (const auto& program : record["started"]) {
    const nlohmann::json& code = program["exit code"];
    // 259 is what the system gives for a program still running.
    std::printf("  %s%s\n", Text(program["path"]).c_str(),
                code == 259 ? " (still running when the installer ended; stopped)" : "");
  }
  if (record["started"].empty()) std::printf("  (nothing)\n");
  std::printf("\nOpened by the shell:\n");
  for (const auto& page : record["opened"]) {
    std::printf("  %s (%s)\n", Text(page["file"]).c_str(),
                page["as the shell's user"].get<bool>()
                    ? "by the shell's own process, as the shell's user"
                    : ("by " + Text(page["by"]) + ", with the installer's rights").c_str());
  }
  if (record["opened"].empty()) std::printf("  (nothing)\n");
}

// The run as try records it: the windows with their pictures, and what the
// installation left.
TryRecord RecordOf(const std::filesystem::path& installer, const nlohmann::json& record) {
  TryRecord shown;
  shown.installer = installer.string();
  if (record["exit status"].is_number()) shown.exitStatus = record["exit status"].get<int>();
  shown.windows = record["windows"];
  for (const auto& file : record["files"]) {
    shown.files.push_back({Text(file["path"]), file["size"].get<std::uint64_t>(),
                           file["crc32"].get<std::uint32_t>()});
  }
  for (const auto& [name, values] : record["uninstall entries"].items()) {
    for (const auto& [value, data] : values.items())
      shown.uninstallEntries[name][value] = Text(data);
  }
  const nlohmann::json& saver = record["screen saver"];
  if (saver["setting"].is_string()) shown.screenSaver = Text(saver["setting"]);
  if (saver["file"].is_string()) shown.screenSaverFile = Text(saver["file"]);
  if (record["screen saving"].is_boolean())
    shown.screenSaving = record["screen saving"].get<bool>();
  for (const auto& program : record["started"]) {
    shown.started.push_back({Text(program["path"]), program["as the shell's user"].get<bool>()});
  }
  for (const auto& page : record["opened"]) {
    shown.opened.push_back({Text(page["file"]), page["as the shell's user"].get<bool>()});
  }
  return shown;
}

}  // namespace

int TryUnderWine(const WineTryOptions& options) {
  // Refused as the simulated machine's try refuses it: a program that is not
  // the installer would run under Wine as what it is.
  const std::filesystem::path installer = InstallerToTry(options.installer);
  const std::vector<std::string> answers = AnswerWords(options);
  RequirePrograms();
  // What the file installs, where Wine has its Windows directory.
  const ExpectedInstallation expected = ExpectInstallation(installer, "C:\\windows");
  const std::filesystem::path script = ProjectFile(kScript, SAVERKIT_BUILT_WINE_SCRIPT);
  const std::filesystem::path driver = ProjectFile(kDriver, SAVERKIT_BUILT_WINE_DRIVER);

  char recordName[] = "/tmp/saverpack-wine-XXXXXX";
  const int descriptor = mkstemp(recordName);
  if (descriptor < 0) throw std::runtime_error("cannot make a temporary file");
  close(descriptor);
  const std::filesystem::path recordFile = recordName;
  std::vector<std::string> command = {"python3",
                                      script.string(),
                                      "try",
                                      "--driver",
                                      driver.string(),
                                      "--installer",
                                      installer.string(),
                                      "--record",
                                      recordFile.string(),
                                      "--screenshots",
                                      std::filesystem::absolute(options.screenshots).string(),
                                      "--timeout",
                                      std::to_string(options.timeout)};
  if (options.prefix) {
    command.insert(command.end(),
                   {"--prefix", std::filesystem::absolute(*options.prefix).string()});
  }
  for (const std::string& word : answers) command.insert(command.end(), {"--answer", word});

  std::printf(
      "Running %s under Wine (%s)\n", installer.string().c_str(),
      options.prefix ? ("the prefix " + options.prefix->string()).c_str() : "a throwaway prefix");
  const int ran = Run(command);
  nlohmann::json record;
  {
    std::ifstream in(recordFile);
    if (ran == 0) record = nlohmann::json::parse(in, nullptr, false);
  }
  std::error_code error;
  std::filesystem::remove(recordFile, error);
  if (ran != 0 || record.is_discarded()) {
    throw std::runtime_error("try --wine: the run under Wine could not be made (" +
                             script.string() + " ended with " + std::to_string(ran) + ")");
  }

  for (const auto& window : record["windows"]) PrintWindow(window);
  const bool timedOut = record["timed out"].get<bool>();
  const bool ended = record["exit status"].is_number();
  if (ended) {
    std::printf("\nThe installer ended with exit status %d.\n", record["exit status"].get<int>());
  }
  if (record["unused answers"].get<int>() > 0) {
    std::printf("%d answer(s) left unused.\n", record["unused answers"].get<int>());
  }
  PrintLeftBehind(record);
  std::printf("\nThe pictures, in order: %s\n", Text(record["index"]).c_str());
  const TryRecord shown = RecordOf(options.installer, record);
  const Verdict verdict = Judge(expected, shown);
  if (!timedOut) PrintVerdict(verdict);
  if (options.record) WriteTryRecord(*options.record, shown, verdict);

  for (const auto& problem : record["errors"]) {
    std::fprintf(stderr, "saverpack: under Wine: %s\n", Text(problem).c_str());
  }
  if (timedOut) {
    const auto& windows = record["windows"];
    std::string why = "the installer was still running";
    if (!windows.empty() && windows.back()["waiting"].is_string()) {
      why = "the window \"" + Text(windows.back()["caption"]) + "\" was waiting for an answer (" +
            Text(windows.back()["waiting"]) + ")";
    }
    const std::string screen = Text(record["screen"]);
    std::fprintf(stderr, "saverpack: try --wine: stopped after the time limit of %u s: %s; %s\n",
                 options.timeout, why.c_str(),
                 screen.empty() ? "no picture of the screen could be taken"
                                : ("the screen then: " + screen).c_str());
    return 1;
  }
  if (!ended || !record["errors"].empty()) return 1;
  return verdict.status;
}

}  // namespace pack
