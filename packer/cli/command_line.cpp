// saverpack's command line.
//
//   saverpack build [PROJECT.toml] OPTIONS
//                                an installer file from a stub and files (build.cpp,
//                                build_options.cpp)
//   saverpack list FILE          what an installer file holds (list.cpp)
//   saverpack extract FILE DIR   every entry's installed bytes into DIR, and a
//                                project file that rebuilds it (extract.cpp)
//   saverpack test FILE          whether the file is sound (test.cpp)
//   saverpack try FILE ...       the installer run whole on the simulated
//                                machine, as the user sees it (try.cpp)
//
// The subcommands and their arguments are parsed with CLI11: --help (for the
// program and each subcommand) prints to stdout with status 0, --version the
// version, and bad usage the reason on stderr with status 2. A word where the
// subcommand goes that names none is refused before anything else is looked
// at, --help after it too. -q and -v are the program's, taken before or after
// the subcommand. Readers of the file report failures as exceptions; only
// this entry point turns them into messages and exit statuses (1).
#include "packer/cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "packer/cli/build_options.h"
#include "packer/cli/commands.h"
#include "packer/cli/try.h"
#include "packer/cli/verbosity.h"

namespace pack {

namespace {

constexpr const char* kBuildFooter =
    "Entries in the installer's order: the screen saver, the companion file\n"
    "(a small placeholder without --companion), the uninstaller (without\n"
    "--uninstaller, saverkit-uninstall.exe beside the stub or in ../uninstall/ from\n"
    "it, or the one installed with saverpack), the media files. --media takes every\n"
    "file up to the next option (a shell pattern such as media/*.wav works); a media\n"
    "file's KIND is _ (the default), 0 or a letter, and NAME the name it is stored\n"
    "under. Each entry is compressed when that makes it smaller, unless --store or\n"
    "--compress says otherwise. Without --stub, the stub installed with saverpack\n"
    "(share/saverkit/ beside its bin/); a stub that is not the installer program (its\n"
    "icon and its three dialogs), such as a screen saver, is refused. -o - writes the\n"
    "installer to standard output (not to a terminal). Every file is read, compressed\n"
    "and written a piece at a time: a build takes a few MB of memory whatever the\n"
    "files' sizes. With --cache DIR, every compressed stream is kept in DIR under its\n"
    "file's SHA-256 and the parse, and taken from there while both are the same; the\n"
    "installer file is the same as without it. DIR keeps every stream it was given;\n"
    "delete it to empty it.";

constexpr const char* kCodePageHelp =
    "the Windows code page that the installer's title, text and names are in";

constexpr const char* kListFooter =
    "FILE - reads the installer from standard input. Texts are shown in UTF-8. A byte\n"
    "that does not convert from the code page is shown as \\xNN in the table and, in\n"
    "JSON, as the character of the same number (U+0080 to U+00FF), so that the JSON\n"
    "stays valid UTF-8. An entry that would not be installed (its path empty or too\n"
    "long) has the installed_path null.";

constexpr const char* kExtractFooter =
    "Without --flat, the entries go where the installer puts them, relative to the\n"
    "Windows directory (TITLE.scr, Savers/Data/TITLE/...). Beside them, saverkit.toml\n"
    "and the text (text.txt, UTF-8): `saverpack build DIR/saverkit.toml --stub STUB`\n"
    "builds the same installer again from the stub it was built with. Files that are\n"
    "there already are not overwritten. FILE - reads the installer from standard\n"
    "input.";

constexpr const char* kTestFooter =
    "The installer's own check of its file, then every entry written whole; the first\n"
    "fault is named. FILE - reads the installer from standard input.";

constexpr ExitStatus kExitStatuses[] = {
    {0, "success (for test: a sound installer file)"},
    {1, "a file that is missing, unreadable, wrong or damaged, named on stderr"},
    {2, "a wrong command line (an unknown subcommand or option, a missing one, a bad value)"},
};

std::string StatusFooter() {
  std::string footer = "Exit status:";
  for (const ExitStatus& status : kExitStatuses) {
    footer += (status.status == 0 ? " " : ", ") + std::to_string(status.status) + " " +
              std::string(status.meaning);
  }
  return footer + ".";
}

// The fewest single-character edits (an insertion, a deletion, a change or
// two neighbours swapped) that make `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::span<const ExitStatus> ExitStatuses() {
  return kExitStatuses;
}

struct CommandLine::Parts {
  CLI::App app{
      "Builds, lists, extracts, tests and tries installer files for Windows screen savers.",
      "saverpack"};
  bool quiet = false;
  bool verbose = false;
  BuildCommandLine buildLine;
  std::string installer;
  std::string folder;
  ListOptions listOptions;
  ExtractOptions extractOptions;
  CLI::App* build = nullptr;
  CLI::App* list = nullptr;
  CLI::App* extract = nullptr;
  CLI::App* test = nullptr;
  TryCommandLine tryCommand{};

  Parts();
  // The first word that is no option of the program's, when it names no
  // subcommand: a message, with the subcommand it was likely meant for.
  std::string UnknownSubcommand(int argc, char** argv) const;
};

CommandLine::Parts::Parts() {
  app.set_version_flag("--version", "saverpack " SAVERKIT_VERSION);
  app.require_subcommand(1);
  app.footer(StatusFooter());
  // The parser's own messages, like every other, name the program first.
  app.failure_message([](const CLI::App* program, const CLI::Error& error) {
    std::string help = "saverpack";
    for (const CLI::App* sub : program->get_subcommands()) help += " " + sub->get_name();
    return "saverpack: " + std::string(error.what()) + "\nsaverpack: see '" + help + " --help'\n";
  });
  // The subcommands hand what they do not know to the program: -q and -v.
  app.fallthrough();
  CLI::Option* quietFlag = app.add_flag(
      "-q,--quiet", quiet, "nothing on stdout but what was asked for (list's listing)");
  app.add_flag("-v,--verbose", verbose, "every step on stderr")->excludes(quietFlag);

  const std::string statuses = StatusFooter();
  build = app.add_subcommand("build", "an installer file from a stub and files");
  AddBuildOptions(*build, buildLine);
  build->footer(std::string(kBuildFooter) + "\n\n" + statuses);

  list = app.add_subcommand("list", "what an installer file holds");
  list->add_option("FILE", installer, "the installer file (- for standard input)")->required();
  list->add_option("--windows-dir", listOptions.windowsDirectory,
                   "the Windows directory that installed paths are named for")
      ->type_name("PATH")
      ->capture_default_str();
  list->add_flag("--json", listOptions.json, "everything, the text too, as one JSON object");
  list->add_option("--codepage", listOptions.codePage, kCodePageHelp)
      ->type_name("CODEPAGE")
      ->check(AnsiCodePageCheck())
      ->capture_default_str();
  list->footer(std::string(kListFooter) + "\n\n" + statuses);

  extract = app.add_subcommand(
      "extract", "every entry's installed bytes into a folder, with a project file to rebuild it");
  extract->add_option("FILE", installer, "the installer file (- for standard input)")->required();
  extract->add_option("DIR", folder, "the folder to write into")->required();
  extract->add_flag("--flat", extractOptions.flat,
                    "one file per entry, named by its index and role or stored name");
  extract->add_option("--codepage", extractOptions.codePage, kCodePageHelp)
      ->type_name("CODEPAGE")
      ->check(AnsiCodePageCheck())
      ->capture_default_str();
  extract->footer(std::string(kExtractFooter) + "\n\n" + statuses);

  test = app.add_subcommand("test", "whether an installer file is sound");
  test->add_option("FILE", installer, "the installer file (- for standard input)")->required();
  test->footer(std::string(kTestFooter) + "\n\n" + statuses);

  tryCommand = AddTryCommand(app);
}

std::string CommandLine::Parts::UnknownSubcommand(int argc, char** argv) const {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word.starts_with('-')) {
      // --help and --version end the program before any subcommand.
      if (word == "--help" || word == "-h" || word == "--version") return "";
      continue;
    }
    std::string nearest;
    std::size_t best = 3;  // a suggestion two edits away at most
    std::string names;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
      const std::string& name = sub->get_name();
      if (name == word) return "";
      names += (names.empty() ? "" : ", ") + name;
      const std::size_t distance =
          name.starts_with(word) ? 1 : EditDistance(word, std::string_view(name));
      if (distance < best) {
        best = distance;
        nearest = name;
      }
    }
    const std::string said = "saverpack: '" + std::string(word) + "' is not a command";
    if (!nearest.empty()) return said + "; did you mean '" + nearest + "'?";
    return said + " (the commands: " + names + "; saverpack --help says more)";
  }
  return "";
}

CommandLine::CommandLine() : parts_(std::make_unique<Parts>()) {}

CommandLine::~CommandLine() = default;

const CLI::App& CommandLine::app() const {
  return parts_->app;
}

int CommandLine::Run(int argc, char** argv) {
  Parts& p = *parts_;
  if (const std::string unknown = p.UnknownSubcommand(argc, argv); !unknown.empty()) {
    std::fprintf(stderr, "%s\n", unknown.c_str());
    return 2;
  }
  try {
    p.app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and the version are printed on stdout with status 0.
    return p.app.exit(error) == 0 ? 0 : 2;
  }

  if (p.quiet) verbosity = Verbosity::Quiet;
  if (p.verbose) verbosity = Verbosity::Verbose;

  try {
    if (p.build->parsed()) return BuildCommand(ResolveBuildArguments(p.buildLine));
    if (p.list->parsed()) return ListCommand(p.installer, p.listOptions);
    if (p.extract->parsed()) return ExtractCommand(p.installer, p.folder, p.extractOptions);
    if (p.tryCommand.command->parsed()) return p.tryCommand.run();
    return TestCommand(p.installer);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "saverpack: %s\n", error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "saverpack: %s\n", error.what());
    return 1;
  }
}

}  // namespace pack
