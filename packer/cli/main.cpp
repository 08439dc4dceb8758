// saverpack: the packer's command line.
//
//   saverpack build OPTIONS      an installer file from a stub and files (build.cpp)
//   saverpack list FILE          what an installer file holds
//   saverpack extract FILE DIR   every entry's installed bytes into DIR
//   saverpack test FILE          whether the file is sound (test.cpp)
//
// Readers of the file report failures as exceptions; only this entry point
// turns them into messages and exit statuses.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"

namespace {

constexpr const char* Usage =
    "usage: saverpack build --stub STUB.exe --title TITLE [--text FILE]\n"
    "                       [--numbering-base N] --saver FILE.scr [--companion FILE]\n"
    "                       [--uninstaller FILE] [--media FILE[,KIND]]...\n"
    "                       [--store | --compress] -o OUT.exe\n"
    "       saverpack list FILE\n"
    "       saverpack extract FILE DIR\n"
    "       saverpack test FILE\n"
    "\n"
    "build: entries in the installer's order: the screen saver, the companion file\n"
    "(a small placeholder without --companion), the uninstaller (without\n"
    "--uninstaller, saver-uninstall.exe beside the stub or in ../uninstall/ from it),\n"
    "the media files. A media file's KIND is _ (the default), 0 or a letter. Each\n"
    "entry is compressed when that makes it smaller, unless --store or --compress\n"
    "says otherwise.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    if (args.size() >= 2 && args[0] == "build") {
      return pack::BuildCommand(std::vector<std::string_view>(args.begin() + 1, args.end()));
    }
    if (args.size() == 2 && args[0] == "list") return pack::ListCommand(std::string(args[1]));
    if (args.size() == 2 && args[0] == "test") return pack::TestCommand(std::string(args[1]));
    if (args.size() == 3 && args[0] == "extract") {
      return pack::ExtractCommand(std::string(args[1]), std::string(args[2]));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "saverpack: %s\n", error.what());
    return 1;
  }
  std::fputs(Usage, stderr);
  return 2;
}
