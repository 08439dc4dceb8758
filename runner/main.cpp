// saver-run: runs an installer file whole on the simulated machine, for a
// person trying it on Linux.
//
//   saver-run INSTALLER [--machine DIR] [--answers FILE | --answer WORD ...]
//             [--windows-dir PATH] [--free-kb N]
//             [--disk-full-after BYTES] [--read-only PATH ...]
//             [--refuse-registry CALL ...] [--no-media] [--shell-open-fails]
//
// The machine lives in DIR (./saver-machine unless told), which is kept from
// run to run: a second run is a second installation on the same computer,
// with the files and the registry the first one left. The installer file
// becomes the running program, C:\SETUP\<its name>. Every message box and
// dialog is printed as it appears, and answered by the person at the
// terminal, or by the answers given: one queue of words, ok, cancel, yes or
// no (or a dialog's command number), taken in the order the boxes and dialogs
// ask, from the command line or one a line from a file. When they run out,
// each box takes its way out (Cancel, No, or OK) and each dialog Cancel.
// Faults can be injected for the whole run: a disk that is full after so many
// bytes, read-only files or folders, registry calls that are refused, media
// that nothing plays, a shell that opens nothing. Afterwards the runner
// prints what the installation left behind. Its exit status is the
// installer's.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "payload/installer_integrity.h"
#include "platform/host/machine.h"
#include "platform/host/stock_media.h"
#include "runner/machine_options.h"
#include "runner/report.h"

namespace {

constexpr const char* Usage =
    "usage: saver-run INSTALLER [--machine DIR] [--answers FILE | --answer WORD ...]\n"
    "                 [--windows-dir PATH] [--free-kb N]\n"
    "                 [--disk-full-after BYTES] [--read-only PATH ...]\n"
    "                 [--refuse-registry CALL ...] [--no-media] [--shell-open-fails]\n"
    "\n"
    "Runs INSTALLER on a simulated Windows machine kept in DIR (default ./saver-machine).\n"
    "Answers are ok, cancel, yes or no (or a dialog's command number), in the order the\n"
    "message boxes and dialogs appear; without any, they are read from the terminal.\n"
    "Faults for the whole run: the disk is full after BYTES more bytes; PATH, a Windows\n"
    "path such as C:\\WINDOWS\\Aquarium.scr, is read-only; every registry CALL\n"
    "(create-key, set-value or close-key) is refused; no media file plays; the shell\n"
    "opens nothing.\n";

struct Options {
  std::filesystem::path installer;
  std::filesystem::path machine = "saver-machine";
  std::optional<std::filesystem::path> answersFile;
  std::vector<std::string> answers;
  std::string windowsDirectory = "C:\\WINDOWS";
  std::optional<std::uint64_t> freeKilobytes;
  // Faults for the whole run.
  std::optional<std::uint64_t> diskFullAfter;
  std::vector<std::string> readOnly;
  std::vector<sim::RegistryCall> refusedRegistryCalls;
  bool noMedia = false;
  bool shellOpenFails = false;
};

// The registry calls --refuse-registry names.
struct RegistryCallName {
  const char* name;
  sim::RegistryCall call;
};
constexpr RegistryCallName RegistryCallNames[] = {
    {"create-key", sim::RegistryCall::CreateKey},
    {"set-value", sim::RegistryCall::SetValue},
    {"close-key", sim::RegistryCall::CloseKey},
};

using run::IsAnswerWord;
using run::IsDrivePath;
using run::Lower;

// A whole decimal number, nothing before or after it.
std::optional<std::uint64_t> Number(std::string_view text) {
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  bool haveInstaller = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (arg == "--no-media") {
      options.noMedia = true;
    } else if (arg == "--shell-open-fails") {
      options.shellOpenFails = true;
    } else if (arg == "--machine" || arg == "--answers" || arg == "--answer" ||
               arg == "--windows-dir" || arg == "--free-kb" || arg == "--disk-full-after" ||
               arg == "--read-only" || arg == "--refuse-registry") {
      const auto given = value();
      if (!given) {
        std::fprintf(stderr, "saver-run: %s needs a value\n", argv[i]);
        return std::nullopt;
      }
      if (arg == "--machine") {
        options.machine = std::string(*given);
      } else if (arg == "--answers") {
        options.answersFile = std::string(*given);
      } else if (arg == "--answer") {
        const std::string word = Lower(*given);
        if (!IsAnswerWord(word)) {
          std::fprintf(stderr, "saver-run: %s is no answer (ok, cancel, yes, no or a number)\n",
                       std::string(*given).c_str());
          return std::nullopt;
        }
        options.answers.push_back(word);
      } else if (arg == "--windows-dir") {
        if (!IsDrivePath(*given)) {
          std::fprintf(stderr, "saver-run: %s is no Windows directory such as C:\\WINDOWS\n",
                       std::string(*given).c_str());
          return std::nullopt;
        }
        options.windowsDirectory = std::string(*given);
      } else if (arg == "--free-kb") {
        const auto kilobytes = Number(*given);
        if (!kilobytes || *kilobytes > UINT64_MAX / 1024) {
          std::fprintf(stderr, "saver-run: --free-kb wants a number of kilobytes\n");
          return std::nullopt;
        }
        options.freeKilobytes = kilobytes;
      } else if (arg == "--disk-full-after") {
        options.diskFullAfter = Number(*given);
        if (!options.diskFullAfter) {
          std::fprintf(stderr, "saver-run: --disk-full-after wants a number of bytes\n");
          return std::nullopt;
        }
      } else if (arg == "--read-only") {
        if (!IsDrivePath(*given)) {
          std::fprintf(stderr,
                       "saver-run: %s is no Windows path such as C:\\WINDOWS\\Aquarium.scr\n",
                       std::string(*given).c_str());
          return std::nullopt;
        }
        options.readOnly.emplace_back(*given);
      } else {
        const auto* named =
            std::find_if(std::begin(RegistryCallNames), std::end(RegistryCallNames),
                         [&](const RegistryCallName& call) { return Lower(*given) == call.name; });
        if (named == std::end(RegistryCallNames)) {
          std::fprintf(stderr,
                       "saver-run: %s is no registry call (create-key, set-value or close-key)\n",
                       std::string(*given).c_str());
          return std::nullopt;
        }
        options.refusedRegistryCalls.push_back(named->call);
      }
    } else if (arg.starts_with("--") || haveInstaller) {
      return std::nullopt;
    } else {
      options.installer = std::string(arg);
      haveInstaller = true;
    }
  }
  if (!haveInstaller || (options.answersFile && !options.answers.empty())) return std::nullopt;
  return options;
}

// Sets up the machine in its folder: the Windows directory (on its own drive
// when it is not on C), the installer as the running program, the media rule,
// the free space and the faults. 0 when it is ready, else the exit status.
int PrepareMachine(const Options& options, const std::filesystem::path& installer) {
  sim::ResetMachine(options.machine);
  if (!run::UseWindowsDirectory("saver-run", options.machine, options.windowsDirectory)) return 2;

  std::error_code error;
  std::string program = "C:\\SETUP\\";
  program += installer.filename().string();
  const auto link = sim::HostPath(program);
  if (!link) {
    std::fprintf(stderr, "saver-run: the machine cannot name the installer %s\n", program.c_str());
    return 1;
  }
  std::filesystem::create_directories(link->parent_path(), error);
  std::filesystem::remove(*link, error);  // an earlier run's
  std::filesystem::create_symlink(installer, *link, error);
  if (error) {
    std::fprintf(stderr, "saver-run: cannot put the installer on the machine: %s\n",
                 error.message().c_str());
    return 1;
  }
  sim::SetModuleFileName(program);

  // Without a rule the devices refuse every file.
  if (!options.noMedia) {
    sim::SetMediaRule(
        [](const sim::MediaRequest& request) { return sim::OpensOnStockWindows(request.path); });
  }
  if (options.freeKilobytes) sim::SetFreeSpace(*options.freeKilobytes * 1024);
  if (options.diskFullAfter) sim::LimitDiskWrites(*options.diskFullAfter);
  for (const std::string& path : options.readOnly) sim::SetReadOnly(path);
  for (const sim::RegistryCall call : options.refusedRegistryCalls) sim::RefuseRegistryCalls(call);
  // Any value up to 32 is a failure; 2 is "file not found".
  if (options.shellOpenFails) sim::SetShellExecuteResult(2);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fputs(Usage, stderr);
    return 2;
  }
  std::error_code error;
  const std::filesystem::path installer = std::filesystem::canonical(options->installer, error);
  if (error || !std::filesystem::is_regular_file(installer, error)) {
    std::fprintf(stderr, "saver-run: %s: cannot read the file\n",
                 options->installer.string().c_str());
    return 1;
  }
  std::filesystem::create_directories(options->machine, error);
  options->machine = std::filesystem::absolute(options->machine, error);
  if (error || !std::filesystem::is_directory(options->machine)) {
    std::fprintf(stderr, "saver-run: %s: cannot make the machine folder\n",
                 options->machine.string().c_str());
    return 1;
  }
  if (const int status = PrepareMachine(*options, installer); status != 0) return status;
  // The same words as the packer's for a file that holds no payload (a text,
  // the bare stub): running it would only show the installer's own refusal.
  if (ExamineInstallerFile() == InstallerWithoutPayload) {
    std::fprintf(stderr, "saver-run: %s: not an installer (no payload found in the file)\n",
                 options->installer.string().c_str());
    return 1;
  }

  std::string words;
  std::FILE* answers = run::OpenAnswers(options->answersFile, options->answers, words);
  if (answers == nullptr) {
    std::fprintf(stderr, "saver-run: %s: cannot read the answers: %s\n",
                 options->answersFile->string().c_str(), std::strerror(errno));
    return 1;
  }
  sim::AnswerAtTerminal(answers);

  std::printf("Running %s on the simulated machine in %s (Windows directory %s)\n",
              installer.string().c_str(), options->machine.string().c_str(),
              options->windowsDirectory.c_str());
  const int status = sim::StartProgram({});
  std::printf("\nThe installer ended with exit status %d.\n", status);
  run::PrintReport(options->machine, options->windowsDirectory, "installation");

  for (const std::string& problem : sim::Problems()) {
    std::fprintf(stderr, "saver-run: the simulation noticed: %s\n", problem.c_str());
  }
  sim::AnswerAtTerminal(nullptr);
  if (answers != stdin) std::fclose(answers);
  return status;
}
