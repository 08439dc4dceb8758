// saver-uninstall-run: runs the uninstall command that an installation
// registered, on the simulated machine that saverpack try keeps, for a person
// trying it on Linux.
//
//   saver-uninstall-run NAME [--machine DIR] [--answers FILE | --answer WORD ...]
//                       [--windows-dir PATH]
//   saver-uninstall-run --help
//
// NAME is the uninstall entry's name, the screen saver's base name (the key
// HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\NAME).
// Its UninstallString is started as the system starts it: the program it names
// becomes the running program, with what follows as its arguments. The
// simulated machine starts no program by itself: when the uninstaller starts
// a copy of itself (the copy in the temporary folder that removes the rest),
// that copy runs next, as the system would run it; anything else they start
// (the command that removes the copy once it has ended) is told, not run. The
// message boxes of both take their answers from one queue, as in saverpack try.
// Afterwards it prints what the machine holds. The exit status is that of the
// last program run.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "packer/lib/installed_paths.h"
#include "platform/host/machine.h"
#include "runner/machine_options.h"
#include "runner/report.h"

namespace {

constexpr const char* Usage =
    "usage: saver-uninstall-run NAME [--machine DIR] [--answers FILE | --answer WORD ...]\n"
    "                           [--windows-dir PATH]\n"
    "\n"
    "Runs the uninstall command registered for the screen saver NAME on the simulated\n"
    "Windows machine in DIR (default ./saver-machine), which saverpack try installed it on,\n"
    "and the uninstaller's copy that it starts. Answers are ok, cancel, yes or no (or a\n"
    "dialog's command number), in the order the message boxes and dialogs appear;\n"
    "without any, they are read from the terminal.\n"
    "\n"
    "Exit status: the last program's; 1 no machine in DIR or no uninstall command for\n"
    "NAME; 2 a wrong command line.\n";

struct Options {
  std::string name;
  std::filesystem::path machine = "saver-machine";
  std::optional<std::filesystem::path> answersFile;
  std::vector<std::string> answers;
  std::string windowsDirectory = pack::kUsualWindowsDirectory;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  bool haveName = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--machine" || arg == "--answers" || arg == "--answer" || arg == "--windows-dir") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "saver-uninstall-run: %s needs a value\n", argv[i]);
        return std::nullopt;
      }
      const std::string value = argv[++i];
      if (arg == "--machine") {
        options.machine = value;
      } else if (arg == "--answers") {
        options.answersFile = value;
      } else if (arg == "--answer") {
        const std::string word = run::Lower(value);
        if (!run::IsAnswerWord(word)) {
          std::fprintf(stderr,
                       "saver-uninstall-run: %s is no answer (ok, cancel, yes, no or a number)\n",
                       value.c_str());
          return std::nullopt;
        }
        options.answers.push_back(word);
      } else {
        if (!run::IsDrivePath(value)) {
          std::fprintf(stderr,
                       "saver-uninstall-run: %s is no Windows directory such as C:\\WINDOWS\n",
                       value.c_str());
          return std::nullopt;
        }
        options.windowsDirectory = value;
      }
    } else if (arg.starts_with("--") || haveName || arg.empty()) {
      return std::nullopt;
    } else {
      options.name = std::string(arg);
      haveName = true;
    }
  }
  if (!haveName || (options.answersFile && !options.answers.empty())) return std::nullopt;
  return options;
}

// The program a command line names first: in quotes, or up to the first
// space, as the system reads it.
std::string ProgramOf(std::string_view commandLine) {
  if (commandLine.starts_with('"')) {
    const std::size_t close = commandLine.find('"', 1);
    return std::string(commandLine.substr(1, close == std::string_view::npos ? close : close - 1));
  }
  return std::string(commandLine.substr(0, commandLine.find(' ')));
}

// Runs a command line as the system starts it; its exit status.
int Run(const std::string& commandLine) {
  const int status = sim::StartCommandLine(commandLine);
  std::printf("\n%s ended with exit status %d.\n", ProgramOf(commandLine).c_str(), status);
  return status;
}

// The bytes of a file of the machine; nothing when there is none.
std::optional<std::string> MachineFile(const std::string& windowsPath) {
  const auto path = sim::HostPath(windowsPath);
  std::error_code error;
  if (!path || !std::filesystem::is_regular_file(*path, error)) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::fputs(Usage, stdout);
      return 0;
    }
  }
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fputs(Usage, stderr);
    return 2;
  }
  std::error_code error;
  const std::filesystem::path machine = std::filesystem::absolute(options->machine, error);
  if (error || !std::filesystem::is_directory(machine, error)) {
    std::fprintf(stderr, "saver-uninstall-run: %s: no machine there (saverpack try makes one)\n",
                 options->machine.string().c_str());
    return 1;
  }
  sim::ResetMachine(machine);
  if (!run::UseWindowsDirectory("saver-uninstall-run", machine, options->windowsDirectory)) {
    return 2;
  }
  const std::string key = run::UninstallRegisterKey + "\\" + options->name;
  const std::optional<std::string> command = sim::RegistryValue(key, "UninstallString");
  if (!command) {
    std::fprintf(stderr, "saver-uninstall-run: %s: no uninstall command on the machine (%s)\n",
                 options->name.c_str(), key.c_str());
    return 1;
  }

  std::string words;
  std::FILE* answers = run::OpenAnswers(options->answersFile, options->answers, words);
  if (answers == nullptr) {
    std::fprintf(stderr, "saver-uninstall-run: %s: cannot read the answers: %s\n",
                 options->answersFile->string().c_str(), std::strerror(errno));
    return 1;
  }
  sim::AnswerAtTerminal(answers);

  std::printf("Running the uninstall command of %s on the simulated machine in %s:\n  %s\n",
              options->name.c_str(), machine.string().c_str(), command->c_str());
  // The uninstaller as the system starts it, then the copy of itself it
  // started, if it did; what else they started is only told.
  const std::string original = ProgramOf(*command);
  const std::optional<std::string> bytes = MachineFile(original);
  int status = Run(*command);
  std::vector<std::string> notRun;
  std::optional<std::string> copy;
  for (const sim::StartedProgram& started : sim::StartedPrograms()) {
    const std::string program = ProgramOf(started.commandLine);
    if (!copy && bytes && program != original && MachineFile(program) == bytes) {
      copy = started.commandLine;
    } else {
      notRun.push_back(started.commandLine);
    }
  }
  if (copy) {
    std::printf("\nIt started a copy of itself, which runs next:\n  %s\n", copy->c_str());
    const std::size_t startedBefore = sim::StartedPrograms().size();
    status = Run(*copy);
    for (std::size_t i = startedBefore; i < sim::StartedPrograms().size(); ++i) {
      notRun.push_back(sim::StartedPrograms()[i].commandLine);
    }
  }
  for (const std::string& line : notRun) {
    std::printf("\nNot run (the simulated machine runs only the uninstaller):\n  %s\n",
                line.c_str());
  }
  run::PrintReport(machine, options->windowsDirectory, "uninstallation");

  for (const std::string& problem : sim::Problems()) {
    std::fprintf(stderr, "saver-uninstall-run: the simulation noticed: %s\n", problem.c_str());
  }
  sim::AnswerAtTerminal(nullptr);
  if (answers != stdin) std::fclose(answers);
  return status;
}
