// saverpack build's arguments: the options of the command line, the project
// file (PROJECT.toml) they may stand beside, and the defaults that fill in
// what neither gives (the stub and the uninstaller installed beside the
// packer).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "packer/lib/code_page.h"
#include "packer/lib/installer_writer.h"

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace pack {

struct MediaArgument {
  std::filesystem::path file;
  std::uint8_t kind = '_';
  // The stored name; without one, the file's name (MediaName).
  std::optional<std::string> name;
  // "FILE:LINE: " of the project file's [[media]] table that names it, for
  // messages; empty for a file of the command line.
  std::string from;
};

// Whether build takes `kind` for a media file: the underscore, the byte 0
// (written "0") or a letter.
bool BuildTakesKind(std::uint8_t kind);

// -o's name for standard output.
inline const std::filesystem::path kStandardOutput = "-";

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
  unsigned codePage = kUsualCodePage;
  // The code page the text file is already written in; none for UTF-8.
  std::optional<unsigned> textEncoding;
  bool warningsAreErrors = false;
  // Where compressed streams are kept from one build for the next.
  std::optional<std::filesystem::path> cache;
  // Where the project file gave a value ("FILE:LINE: ", by its key), so that
  // a value found wrong later is named with its line.
  std::map<std::string, std::string, std::less<>> origins;

  // The origin of `key`'s value; empty when the command line gave it.
  std::string From(std::string_view key) const;
};

// What the command line says, each field empty where it says nothing.
struct BuildCommandLine {
  std::optional<std::filesystem::path> project, stub, text, saver, companion, uninstaller, output,
      cache;
  std::optional<std::string> title;
  std::optional<unsigned> numberingBase, codePage;
  std::optional<std::string> textEncoding;  // utf-8 or an ANSI code page
  std::vector<std::string> media;           // FILE[,KIND[,NAME]]
  bool store = false, compress = false, fast = false, warningsAreErrors = false;
};

// The check of a --codepage value: one of Windows' ANSI code pages, which
// the help lists.
CLI::Validator AnsiCodePageCheck();

// build's options and its PROJECT.toml, written into `line` when parsed.
void AddBuildOptions(CLI::App& build, BuildCommandLine& line);

// The project file read (its relative paths from its folder), the command
// line laid over it, the defaults filled in and the whole checked. Throws
// UsageError for a wrong command line, std::runtime_error for a project file
// that cannot be read or is wrong (naming the file and the line).
BuildArguments ResolveBuildArguments(const BuildCommandLine& line);

// A key of the project file, for its documentation: the key, what its value
// is, and what it means.
struct ProjectKey {
  std::string_view key, value, meaning;
};
// The keys of the project file, then those of a [[media]] table.
std::span<const ProjectKey> ProjectKeys();
std::span<const ProjectKey> MediaKeys();

// Where the packer's Windows programs are installed: share/saverkit/ beside
// the bin/ folder of the running saverpack.
std::filesystem::path InstalledFolder();

}  // namespace pack
