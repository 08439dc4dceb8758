// saverpack: the packer's command line.
//
//   saverpack build OPTIONS      an installer file from a stub and files (build.cpp)
//   saverpack list FILE          what an installer file holds
//   saverpack extract FILE DIR   every entry's installed bytes into DIR
//   saverpack test FILE          whether the file is sound (test.cpp)
//   saverpack try FILE ...       the installer run whole on the simulated
//                                machine, as the user sees it (try.cpp)
//
// The subcommands and their arguments are parsed with CLI11: --help (for the
// program and each subcommand) prints to stdout with status 0, --version the
// version, and bad usage the reason on stderr with status 2 (build's own
// options too). Readers of the file report failures as exceptions; only this
// entry point turns them into messages and exit statuses (1).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "try.h"

namespace {

constexpr const char* BuildUsage =
    "usage: saverpack build --stub STUB.exe --title TITLE [--text FILE]\n"
    "                       [--numbering-base N] --saver FILE.scr [--companion FILE]\n"
    "                       [--uninstaller FILE] [--media FILE[,KIND]]...\n"
    "                       [--store | --compress] -o OUT.exe\n"
    "\n"
    "Entries in the installer's order: the screen saver, the companion file\n"
    "(a small placeholder without --companion), the uninstaller (without\n"
    "--uninstaller, saver-uninstall.exe beside the stub or in ../uninstall/ from it),\n"
    "the media files. A media file's KIND is _ (the default), 0 or a letter. Each\n"
    "entry is compressed when that makes it smaller, unless --store or --compress\n"
    "says otherwise.";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Builds, lists, extracts, tests and tries installer files for Windows screen savers.",
      "saverpack"};
  app.set_version_flag("--version", "saverpack " SAVERKIT_VERSION);
  app.require_subcommand(1);

  CLI::App* build = app.add_subcommand("build", "an installer file from a stub and files");
  // build keeps its own parser (build.cpp): everything after the word is its.
  build->prefix_command();
  build->footer(BuildUsage);

  std::string installer;
  std::string folder;
  CLI::App* list = app.add_subcommand("list", "what an installer file holds");
  list->add_option("FILE", installer, "the installer file")->required();
  CLI::App* extract = app.add_subcommand("extract", "every entry's installed bytes into a folder");
  extract->add_option("FILE", installer, "the installer file")->required();
  extract->add_option("DIR", folder, "the folder to write into")->required();
  CLI::App* test = app.add_subcommand("test", "whether an installer file is sound");
  test->add_option("FILE", installer, "the installer file")->required();
  const pack::TryCommandLine tryCommand = pack::AddTryCommand(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and the version are printed on stdout with status 0.
    return app.exit(error) == 0 ? 0 : 2;
  }

  try {
    if (build->parsed()) {
      const std::vector<std::string> words = build->remaining();
      if (words.empty()) {
        std::fprintf(stderr, "%s\n", BuildUsage);
        return 2;
      }
      return pack::BuildCommand(std::vector<std::string_view>(words.begin(), words.end()));
    }
    if (list->parsed()) return pack::ListCommand(installer);
    if (extract->parsed()) return pack::ExtractCommand(installer, folder);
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
