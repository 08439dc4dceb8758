// saverpack build's arguments: the options of the command line, the project
// file (PROJECT.toml) they may stand beside, and the defaults that fill in
// what neither gives (the stub and the uninstaller installed beside the
// packer).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "installer_writer.h"

namespace CLI {
class App;
}

namespace pack {

struct MediaArgument {
  std::filesystem::path file;
  std::uint8_t kind = '_';
  // The stored name; without one, the file's name (MediaName).
  std::optional<std::string> name;
};

// What the build is made of, every path as it is to be opened.
struct BuildArguments {
  std::optional<std::filesystem::path> stub, text, saver, companion, uninstaller, output;
  std::optional<std::string> title;
  std::uint16_t numberingBase = 1;
  std::vector<MediaArgument> media;
  InstallerEntry::Storage storage = InstallerEntry::Storage::Smaller;
  // How hard the encoder works: the smallest entries, or (--fast) today's
  // quicker parse.
  LzhufEffort compression = LzhufEffort::Smallest;
  // The Windows code page the installer's texts are written in.
  unsigned codePage = 1252;
  bool warningsAreErrors = false;
};

// What the command line says, each field empty where it says nothing.
struct BuildCommandLine {
  std::optional<std::filesystem::path> project, stub, text, saver, companion, uninstaller, output;
  std::optional<std::string> title;
  std::optional<unsigned> numberingBase, codePage;
  std::vector<std::string> media;  // FILE[,KIND]
  bool store = false, compress = false, fast = false, warningsAreErrors = false;
};

// build's options and its PROJECT.toml, written into `line` when parsed.
void AddBuildOptions(CLI::App& build, BuildCommandLine& line);

// The project file read (its relative paths from its folder), the command
// line laid over it, the defaults filled in and the whole checked. Throws
// UsageError for a wrong command line, std::runtime_error for a project file
// that cannot be read or is wrong (naming the file and the line).
BuildArguments ResolveBuildArguments(const BuildCommandLine& line);

// Where the packer's Windows programs are installed: share/saverkit/ beside
// the bin/ folder of the running saverpack.
std::filesystem::path InstalledFolder();

}  // namespace pack
