// saverpack: the packer's command line.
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
// version, and bad usage the reason on stderr with status 2. -q and -v are
// the program's, taken before or after the subcommand. Readers of the file
// report failures as exceptions; only this entry point turns them into
// messages and exit statuses (1).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>

#include "build_options.h"
#include "commands.h"
#include "try.h"
#include "verbosity.h"

namespace {

constexpr const char* BuildFooter =
    "Entries in the installer's order: the screen saver, the companion file\n"
    "(a small placeholder without --companion), the uninstaller (without\n"
    "--uninstaller, saver-uninstall.exe beside the stub or in ../uninstall/ from it,\n"
    "or the one installed with saverpack), the media files. A media file's KIND is _\n"
    "(the default), 0 or a letter. Each entry is compressed when that makes it\n"
    "smaller, unless --store or --compress says otherwise. Without --stub, the stub\n"
    "installed with saverpack (share/saverkit/ beside its bin/).";

constexpr const char* CodePageHelp =
    "the Windows code page that the installer's title, text and names are in";

constexpr const char* ListFooter =
    "Texts are shown in UTF-8. A byte that does not convert from the code page is\n"
    "shown as \\xNN in the table and, in JSON, as the character of the same number\n"
    "(U+0080 to U+00FF), so that the JSON stays valid UTF-8. An entry that would not\n"
    "be installed (its path empty or too long) has the installed_path null.";

constexpr const char* ExtractFooter =
    "Without --flat, the entries go where the installer puts them, relative to the\n"
    "Windows directory (TITLE.scr, Savers/Data/TITLE/...). Beside them, saverkit.toml\n"
    "and the text (text.txt, UTF-8): `saverpack build DIR/saverkit.toml --stub STUB`\n"
    "builds the same installer again from the stub it was built with. Files that are\n"
    "there already are not overwritten.";

constexpr const char* StatusFooter =
    "Exit status: 0 success, 1 a file that is missing, unreadable, wrong or damaged,\n"
    "2 a wrong command line (an unknown option, a missing one, a bad value).";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Builds, lists, extracts, tests and tries installer files for Windows screen savers.",
      "saverpack"};
  app.set_version_flag("--version", "saverpack " SAVERKIT_VERSION);
  app.require_subcommand(1);
  app.footer(StatusFooter);
  // The subcommands hand what they do not know to the program: -q and -v.
  app.fallthrough();
  bool quiet = false;
  bool verbose = false;
  CLI::Option* quietFlag = app.add_flag(
      "-q,--quiet", quiet, "nothing on stdout but what was asked for (list's listing)");
  app.add_flag("-v,--verbose", verbose, "every step on stderr")->excludes(quietFlag);

  pack::BuildCommandLine buildLine;
  CLI::App* build = app.add_subcommand("build", "an installer file from a stub and files");
  pack::AddBuildOptions(*build, buildLine);
  build->footer(std::string(BuildFooter) + "\n\n" + StatusFooter);

  std::string installer;
  std::string folder;
  pack::ListOptions listOptions;
  CLI::App* list = app.add_subcommand("list", "what an installer file holds");
  list->add_option("FILE", installer, "the installer file")->required();
  list->add_option("--windows-dir", listOptions.windowsDirectory,
                   "the Windows directory that installed paths are named for")
      ->type_name("PATH")
      ->capture_default_str();
  list->add_flag("--json", listOptions.json, "everything, the text too, as one JSON object");
  list->add_option("--codepage", listOptions.codePage, CodePageHelp)
      ->type_name("N")
      ->capture_default_str();
  list->footer(ListFooter);
  pack::ExtractOptions extractOptions;
  CLI::App* extract = app.add_subcommand(
      "extract", "every entry's installed bytes into a folder, with a project file to rebuild it");
  extract->add_option("FILE", installer, "the installer file")->required();
  extract->add_option("DIR", folder, "the folder to write into")->required();
  extract->add_flag("--flat", extractOptions.flat,
                    "one file per entry, named by its index and role or stored name");
  extract->add_option("--codepage", extractOptions.codePage, CodePageHelp)
      ->type_name("N")
      ->capture_default_str();
  extract->footer(ExtractFooter);
  CLI::App* test = app.add_subcommand("test", "whether an installer file is sound");
  test->add_option("FILE", installer, "the installer file")->required();
  const pack::TryCommandLine tryCommand = pack::AddTryCommand(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and the version are printed on stdout with status 0.
    return app.exit(error) == 0 ? 0 : 2;
  }

  if (quiet) pack::verbosity = pack::Verbosity::Quiet;
  if (verbose) pack::verbosity = pack::Verbosity::Verbose;

  try {
    if (build->parsed()) return pack::BuildCommand(pack::ResolveBuildArguments(buildLine));
    if (list->parsed()) return pack::ListCommand(installer, listOptions);
    if (extract->parsed()) return pack::ExtractCommand(installer, folder, extractOptions);
    if (tryCommand.command->parsed()) return tryCommand.run();
    return pack::TestCommand(installer);
  } catch (const pack::UsageError& error) {
    std::fprintf(stderr, "saverpack: %s\n", error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "saverpack: %s\n", error.what());
    return 1;
  }
}
