// saverpack: the packer's command line.
//
//   saverpack build [PROJECT.toml] OPTIONS
//                                an installer file from a stub and files (build.cpp,
//                                build_options.cpp)
//   saverpack list FILE          what an installer file holds
//   saverpack extract FILE DIR   every entry's installed bytes into DIR
//   saverpack test FILE          whether the file is sound (test.cpp)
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

constexpr const char* StatusFooter =
    "Exit status: 0 success, 1 a file that is missing, unreadable, wrong or damaged,\n"
    "2 a wrong command line (an unknown option, a missing one, a bad value).";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Builds, lists, extracts and tests installer files for Windows screen savers.",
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
  CLI::App* list = app.add_subcommand("list", "what an installer file holds");
  list->add_option("FILE", installer, "the installer file")->required();
  CLI::App* extract = app.add_subcommand("extract", "every entry's installed bytes into a folder");
  extract->add_option("FILE", installer, "the installer file")->required();
  extract->add_option("DIR", folder, "the folder to write into")->required();
  CLI::App* test = app.add_subcommand("test", "whether an installer file is sound");
  test->add_option("FILE", installer, "the installer file")->required();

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
    if (list->parsed()) return pack::ListCommand(installer);
    if (extract->parsed()) return pack::ExtractCommand(installer, folder);
    return pack::TestCommand(installer);
  } catch (const pack::UsageError& error) {
    std::fprintf(stderr, "saverpack: %s\n", error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "saverpack: %s\n", error.what());
    return 1;
  }
}
