// saverpack try: runs an installer file whole on the simulated machine, for a
// person trying it on Linux, and shows every message box and dialog as the
// user would see it.
//
// The machine lives in DIR (./saver-machine unless told), which is kept from
// run to run: a second run is a second installation on the same computer,
// with the files and the registry the first one left. The installer file
// becomes the running program, C:\SETUP\<its name>. Every message box is
// shown with its caption, its icon as a word, its text and its buttons; every
// dialog with its caption, its controls' texts and its buttons' labels, read
// from the dialog templates of the installer file's own resources, which the
// machine is given as the program's, with the texts the installer sets at
// run time over them (a file whose resources cannot be read has no dialogs
// the installer can create). Each is answered by
// the person at the terminal, or by the answers given: one queue of words,
// ok, cancel, yes or no (or a dialog's command number), taken in the order
// the boxes and dialogs ask, from the command line or one a line from a file.
// When they run out, each box takes its way out (Cancel, No, or OK) and each
// dialog Cancel. Faults can be injected for the whole run: a disk that is
// full after so many bytes, read-only files or folders, registry calls that
// are refused, media that nothing plays, a shell that opens nothing.
// Afterwards it prints what the installation left behind and whether it is
// complete, and with --record writes every box and dialog and what the run
// left as JSON. Its exit status tells a complete installation (0) from none
// (3) and one made in part (4).
#include "packer/cli/try.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "packer/cli/installer_file.h"
#include "packer/cli/try_dialog.h"
#include "packer/cli/try_machine_record.h"
#include "packer/cli/try_record.h"
#include "packer/cli/unreadable_file.h"
#include "packer/lib/dialog_template.h"
#include "packer/lib/pe_reader.h"
#include "platform/host/machine.h"
#include "platform/host/stock_media.h"
#include "runner/machine_options.h"
#include "runner/program_resources.h"
#include "runner/report.h"

namespace pack {
namespace {

constexpr const char* kTryFooter =
    "Runs INSTALLER on a simulated Windows machine kept in DIR (default ./saver-machine).\n"
    "Answers are ok, cancel, yes or no (or a dialog's command number), in the order the\n"
    "message boxes and dialogs appear; without any, they are read from the terminal.\n"
    "Faults for the whole run: the disk is full after BYTES more bytes; PATH, a Windows\n"
    "path such as C:\\WINDOWS\\Aquarium.scr, is read-only; every registry CALL\n"
    "(create-key, set-value or close-key) is refused; no media file plays; the shell\n"
    "opens nothing.\n"
    "--record FILE writes what was shown as JSON (its JSON Schema is installed in\n"
    "share/saverkit/schemas/saverpack-try-record.schema.json): {\"format\": 1,\n"
    "\"installer\", \"exit_status\",\n"
    "\"windows\": [...]} with, in the order they appeared, each message box as\n"
    "{\"kind\": \"message box\", \"caption\", \"icon\" (information, warning, error,\n"
    "question or \"\"), \"text\", \"buttons\": [labels], \"answer\"} and each dialog as\n"
    "{\"kind\": \"dialog\", \"resource\", \"caption\", \"controls\": [{\"class\", \"id\",\n"
    "\"text\"} or {\"class\", \"id\", \"icon\": true}], \"buttons\": [{\"id\", \"label\"}],\n"
    "\"result\"}: the controls and buttons the dialog shows, labels without '&'.\n"
    "It then writes what the run left: \"files\" [{\"path\", \"size\", \"crc32\"}],\n"
    "\"uninstall_entries\", \"screen_saver\" {\"setting\", \"file\"}, \"screen_saving\",\n"
    "\"started\" [{\"path\", \"as_shell_user\"}], \"opened\" [{\"file\", \"as_shell_user\"}]\n"
    "and \"installation\" {\"complete\", \"status\", \"problems\"}.\n"
    "--wine runs the real installer under Wine on a display of its own instead, in a\n"
    "throwaway prefix or --prefix DIR, with the same answers; every screen becomes a\n"
    "picture in --screenshots DIR (default ./saverpack-screens), listed in DIR/index.md.\n"
    "A throwaway prefix maps no folder of this computer (no Z: drive); --prefix warns of\n"
    "one that does. Wine is no sandbox: look at an installer you do not trust without\n"
    "--wine. A run still going after --timeout SECONDS (default 60) ends with status 1.\n"
    "\n"
    "Exit status: 0 when the installation is complete (every file written whole, the\n"
    "log, the uninstall entry, the screen saver made active and screen saving on); 3\n"
    "when the run wrote no file (a question declined, a damaged file); 4 when it\n"
    "installed only in part; 1 a file that is missing or no installer, or a run under\n"
    "Wine that could not be made or ran out of time; 2 a wrong command line (an unknown\n"
    "option, a bad value).";

// The registry calls --refuse-registry names.
const std::map<std::string, sim::RegistryCall> kRegistryCallNames = {
    {"create-key", sim::RegistryCall::CreateKey},
    {"set-value", sim::RegistryCall::SetValue},
    {"close-key", sim::RegistryCall::CloseKey},
};

struct TryOptions {
  std::filesystem::path installer;
  std::filesystem::path machine = "saver-machine";
  std::optional<std::filesystem::path> answersFile;
  std::vector<std::string> answers;
  std::string windowsDirectory = kUsualWindowsDirectory;
  std::optional<std::uint64_t> freeKilobytes;
  std::optional<std::filesystem::path> record;
  // Faults for the whole run.
  std::optional<std::uint64_t> diskFullAfter;
  std::vector<std::string> readOnly;
  std::vector<std::string> refusedRegistryCalls;  // names of kRegistryCallNames
  bool noMedia = false;
  bool shellOpenFails = false;
};

}  // namespace

std::filesystem::path InstallerToTry(const std::filesystem::path& given) {
  std::error_code error;
  const std::filesystem::path installer = std::filesystem::canonical(given, error);
  if (error || !std::filesystem::is_regular_file(installer, error)) {
    throw std::runtime_error(CannotReadFile(given));
  }
  // The same words as the other commands' for a file that leads to no
  // resource at all (a text, a program without resources), before the
  // machine is touched. The bare stub and a file cut short run, and show the
  // installer's own refusal.
  if (!HoldsPayload(installer)) {
    throw std::runtime_error(given.string() + ": not an installer (no payload found in the file)");
  }
  // A payload packed into another program (a screen saver given as the
  // stub) would run as that program on Windows. A file whose resources
  // cannot be read runs, without its dialogs.
  std::string notTheStub;
  try {
    notTheStub = ProgramProblemOfFile(installer);
  } catch (const std::invalid_argument&) {
  }
  if (!notTheStub.empty()) {
    throw std::runtime_error(
        given.string() +
        ": not an installer (its program is not the installer stub: " + notTheStub + ")");
  }
  return installer;
}

namespace {

// Gives the machine the dialogs and icons of the installer file's own
// resources, and gives back the dialogs' templates; none, after a note, when
// its resources cannot be read that way: the machine then has none of its
// dialogs, which the installer cannot create.
std::map<int, DialogTemplate> GiveProgramResources(const std::filesystem::path& installer) {
  try {
    return run::LoadProgramResources(ReadPeResources(ImageOfFile(installer)));
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "saverpack: %s: its resources cannot be read, so it has no dialogs: %s\n",
                 installer.string().c_str(), error.what());
    return {};
  }
}

// Sets up the machine in its folder: the Windows directory (on its own drive
// when it is not on C), the installer as the running program, the media rule,
// the free space and the faults. False, after a message, when the Windows
// directory names no folder the machine can have.
bool PrepareMachine(const TryOptions& options, const std::filesystem::path& installer) {
  sim::ResetMachine(options.machine);
  if (!run::UseWindowsDirectory("saverpack", options.machine, options.windowsDirectory)) {
    return false;
  }
  std::error_code error;
  const std::string program = "C:\\SETUP\\" + installer.filename().string();
  const auto link = sim::HostPath(program);
  if (!link) throw std::runtime_error("the machine cannot name the installer " + program);
  std::filesystem::create_directories(link->parent_path(), error);
  std::filesystem::remove(*link, error);  // an earlier run's
  std::filesystem::create_symlink(installer, *link, error);
  if (error) {
    throw std::runtime_error("cannot put the installer on the machine: " + error.message());
  }
  sim::SetModuleFileName(program);

  // Without a rule the devices refuse every file.
  if (!options.noMedia) {
    sim::SetMediaRule([](const sim::MediaRequest& request) {
      std::string head(sim::MediaHeadSize, '\0');
      const auto host = sim::HostPath(request.path);
      std::ifstream in(host.value_or(""), std::ios::binary);
      in.read(head.data(), static_cast<std::streamsize>(head.size()));
      head.resize(static_cast<std::size_t>(in.gcount()));
      return sim::OpensOnStockWindows(request.path, head);
    });
  }
  if (options.freeKilobytes) sim::SetFreeSpace(*options.freeKilobytes * 1024);
  if (options.diskFullAfter) sim::LimitDiskWrites(*options.diskFullAfter);
  for (const std::string& path : options.readOnly) sim::SetReadOnly(path);
  for (const std::string& call : options.refusedRegistryCalls) {
    sim::RefuseRegistryCalls(kRegistryCallNames.at(call));
  }
  // Any value up to 32 is a failure; 2 is "file not found".
  if (options.shellOpenFails) {
    sim::RefuseShellUserOpens();
    sim::SetShellExecuteResult(2);
  }
  return true;
}

int Try(TryOptions options) {
  const std::filesystem::path installer = InstallerToTry(options.installer);
  std::error_code error;
  std::filesystem::create_directories(options.machine, error);
  options.machine = std::filesystem::absolute(options.machine, error);
  if (error || !std::filesystem::is_directory(options.machine)) {
    throw std::runtime_error(options.machine.string() + ": cannot make the machine folder");
  }
  // What the file installs, read before the machine is made: the reading
  // has a machine of its own.
  const ExpectedInstallation expected = ExpectInstallation(installer, options.windowsDirectory);
  if (!PrepareMachine(options, installer)) return 2;

  std::string words;
  std::FILE* answers = run::OpenAnswers(options.answersFile, options.answers, words);
  if (answers == nullptr) {
    throw std::runtime_error(options.answersFile->string() +
                             ": cannot read the answers: " + std::strerror(errno));
  }
  const std::map<int, DialogTemplate> templates = GiveProgramResources(installer);
  std::vector<ShownDialog> shown;
  // The machine creates only the dialogs it was given.
  sim::ShowDialogsWith([&](const sim::DialogRecord& record) {
    shown.push_back(Overlay(record, templates.at(record.resource)));
    PrintDialog(shown.back().caption, shown.back().controls, shown.back().buttons);
    return true;
  });
  sim::AnswerAtTerminal(answers);
  sim::ShowTextsWith([](std::string_view text) { return TextInUtf8(text, kUsualCodePage); });

  std::printf("Running %s on the simulated machine in %s (Windows directory %s)\n",
              installer.string().c_str(), options.machine.string().c_str(),
              options.windowsDirectory.c_str());
  const auto filesBefore = FileStates(options.machine);
  const int status = sim::StartProgram({});
  std::printf("\nThe installer ended with exit status %d.\n", status);
  run::PrintReport(options.machine, options.windowsDirectory, "installation");

  for (const std::string& problem : sim::Problems()) {
    std::fprintf(stderr, "saverpack: the simulation noticed: %s\n", problem.c_str());
  }
  sim::AnswerAtTerminal(nullptr);
  sim::ShowDialogsWith(nullptr);
  if (answers != stdin) std::fclose(answers);

  const TryRecord record = RecordOfMachineRun(options.installer, status, shown, filesBefore,
                                              options.machine, options.windowsDirectory);
  const Verdict verdict = Judge(expected, record);
  PrintVerdict(verdict);
  if (options.record) WriteTryRecord(*options.record, record, verdict);
  return verdict.status;
}

// A check of an option's value, which it may also put in its usual form
// (lower case): the message for a wrong one, or "" when it is right.
CLI::Validator Check(const char* name, std::function<std::string(std::string&)> check) {
  return CLI::Validator(std::move(check), name);
}

// A whole decimal number, nothing before or after it (no sign).
CLI::Validator WholeNumber(const char* what) {
  return Check("", [what](const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos
               ? std::string()
               : std::string("wants a number of ") + what;
  });
}

}  // namespace

TryCommandLine AddTryCommand(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("try", "an installer file run whole on the simulated machine");
  command->footer(kTryFooter);
  auto options = std::make_shared<TryOptions>();
  auto wine = std::make_shared<WineTryOptions>();

  command->add_option("INSTALLER", options->installer, "the installer file")
      ->type_name("FILE")
      ->required();
  CLI::Option* machine =
      command->add_option("--machine", options->machine, "the machine's folder (kept between runs)")
          ->type_name("DIR");
  CLI::Option* answers =
      command->add_option("--answer", options->answers, "the next answer (repeatable)")
          ->type_name("WORD")
          ->transform(Check("{ok,cancel,yes,no}", [](std::string& word) {
            word = run::Lower(word);
            return run::IsAnswerWord(word)
                       ? std::string()
                       : word + " is no answer (ok, cancel, yes, no or a number)";
          }));
  command->add_option("--answers", options->answersFile, "the answers, one a line")
      ->type_name("FILE")
      ->excludes(answers);
  CLI::Option* windowsDirectory =
      command
          ->add_option("--windows-dir", options->windowsDirectory,
                       "the Windows directory (default C:\\WINDOWS)")
          ->type_name("PATH")
          ->check(Check("", [](const std::string& path) {
            return run::IsDrivePath(path) ? std::string()
                                          : path + " is no Windows directory such as C:\\WINDOWS";
          }));
  CLI::Option* freeKilobytes =
      command->add_option("--free-kb", options->freeKilobytes, "free space on every drive, in KB")
          ->type_name("KB")
          ->check(WholeNumber("kilobytes") & CLI::Range(std::uint64_t{0}, UINT64_MAX / 1024));
  command->add_option("--record", options->record, "write what was shown as JSON into FILE")
      ->type_name("FILE");
  CLI::Option* diskFullAfter = command
                                   ->add_option("--disk-full-after", options->diskFullAfter,
                                                "the disk is full after BYTES more bytes")
                                   ->type_name("BYTES")
                                   ->check(WholeNumber("bytes"));
  CLI::Option* readOnly =
      command->add_option("--read-only", options->readOnly, "PATH is read-only (repeatable)")
          ->type_name("PATH")
          ->check(Check("", [](const std::string& path) {
            return run::IsDrivePath(path)
                       ? std::string()
                       : path + " is no Windows path such as C:\\WINDOWS\\Aquarium.scr";
          }));
  CLI::Option* refuseRegistry =
      command
          ->add_option("--refuse-registry", options->refusedRegistryCalls,
                       "every registry CALL of this kind is refused (repeatable)")
          ->type_name("CALL")
          ->transform(Check("{create-key,set-value,close-key}", [](std::string& call) {
            call = run::Lower(call);
            return kRegistryCallNames.count(call) != 0
                       ? std::string()
                       : call + " is no registry call (create-key, set-value or close-key)";
          }));
  CLI::Option* noMedia = command->add_flag("--no-media", options->noMedia, "no media file plays");
  CLI::Option* shellOpenFails =
      command->add_flag("--shell-open-fails", options->shellOpenFails, "the shell opens nothing");

  // The real installer under Wine: the simulated machine's folder, Windows
  // directory and faults are not there to set.
  CLI::Option* underWine = command->add_flag(
      "--wine", wine->enabled, "the real installer under Wine, with a picture of every screen");
  for (CLI::Option* simulated : {machine, windowsDirectory, freeKilobytes, diskFullAfter, readOnly,
                                 refuseRegistry, noMedia, shellOpenFails}) {
    underWine->excludes(simulated);
  }
  command
      ->add_option("--screenshots", wine->screenshots,
                   "with --wine: the folder of the pictures (default ./saverpack-screens)")
      ->type_name("DIR")
      ->needs(underWine);
  command->add_option("--prefix", wine->prefix, "with --wine: the Wine prefix to keep between runs")
      ->type_name("DIR")
      ->needs(underWine);
  command
      ->add_option("--timeout", wine->timeout,
                   "with --wine: the seconds the installer may run (default 60)")
      ->type_name("SECONDS")
      ->check(CLI::Range(1u, 3600u))
      ->needs(underWine);

  return {command, [options, wine] {
            if (!wine->enabled) return Try(*options);
            wine->installer = options->installer;
            wine->record = options->record;
            wine->answers = options->answers;
            wine->answersFile = options->answersFile;
            return TryUnderWine(*wine);
          }};
}

}  // namespace pack
