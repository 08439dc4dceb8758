// saverpack build's arguments, from the command line and the project file.
//
// The project file holds the long options as keys (title, text,
// numbering-base, saver, companion, uninstaller, stub, output, storage, fast,
// codepage) and one [[media]] table a media file (file, name, kind). Its
// relative paths are taken from its own folder. An option given beside it
// replaces its key; --media options replace its whole list of media files.
#include "build_options.h"

#include <toml++/toml.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "code_page.h"
#include "commands.h"

namespace pack {

namespace {

// Shared by the project file's codepage key and the --codepage option, so both refuse with the
// same words. IsAnsiCodePage makes the decision; a change to what it accepts needs this text
// changed too.
constexpr const char* kCodePageRule =
    "the code page must be one of Windows' ANSI code pages (874, 932, 936, 949, 950, 1250 to "
    "1258)";

// The project's Windows programs as the Windows build names them, and as
// they are installed beside the packer (<prefix>/share/saverkit/).
constexpr const char* kUninstallerName = "saver-uninstall.exe";
// Looked for in InstalledFolder() only when neither the command line nor the project file names a
// stub.
constexpr const char* kInstalledStub = "saverkit-setup-stub.exe";
constexpr const char* kInstalledUninstaller = "saverkit-uninstall.exe";

// For a project file that cannot be read or holds a wrong value. Faults in the arguments as a
// whole go through FailUsage, whose own exception type lets a catcher tell the two apart.
[[noreturn]] void Fail(const std::string& message) {
  throw std::runtime_error(message);
}

[[noreturn]] void FailUsage(const std::string& message) {
  throw UsageError(message);
}

// A media file's kind as written: _ (the underscore kind), 0 (the byte 0) or
// a letter.
std::optional<std::uint8_t> KindOf(std::string_view written) {
  // Exactly one byte is taken: an empty text, a longer word and a non-ASCII letter, which is
  // several bytes in UTF-8, all give nullopt.
  if (written.size() != 1) return std::nullopt;
  const char kind = written[0];
  // The written character 0 (0x30) stands for the byte value 0, while _ and the letters stand for
  // their own codes.
  if (kind == '0') return std::uint8_t{0};
  const bool letter = (kind >= 'A' && kind <= 'Z') || (kind >= 'a' && kind <= 'z');
  if (kind == '_' || letter) return static_cast<std::uint8_t>(kind);
  return std::nullopt;
}

// FILE or FILE,KIND. Only a single character after the last comma is taken
// for a kind, so "a,b,_" names the file "a,b".
MediaArgument ParseMedia(std::string_view value) {
  MediaArgument media;
  const std::size_t comma = value.rfind(',');
  // A difference of 2 means one character after the comma: "a.avi,_" has 7 characters and its
  // comma at 5. In "a,bc" the difference is 3 and in "a," it is 1, so both are whole file names.
  if (comma != std::string_view::npos && value.size() - comma == 2) {
    const std::optional<std::uint8_t> kind = KindOf(value.substr(comma + 1));
    // A lone character that is no kind is refused, not taken as part of the name. The file "a,5"
    // can still be given as "a,5,_", since only the last comma counts.
    if (!kind) {
      FailUsage("--media " + std::string(value) +
                ": the kind after the comma must be _, 0 or a letter");
    }
    media.kind = *kind;
    value = value.substr(0, comma);
  }
  // Tested after the kind is cut off, so that ",_" is refused as well as an empty value.
  if (value.empty()) FailUsage("--media needs a file name");
  media.file = std::string(value);
  return media;
}

// The project file's words for the storage of its entries.
constexpr std::pair<std::string_view, InstallerEntry::Storage> kStorages[] = {
    {"smaller", InstallerEntry::Storage::Smaller},
    {"stored", InstallerEntry::Storage::Stored},
    {"compressed", InstallerEntry::Storage::Compressed},
};

// Reads one project file into `args`, every fault named with its line.
class ProjectReader {
 public:
  // Keeps references to both arguments, which must outlive the reader.
  ProjectReader(const std::filesystem::path& file, BuildArguments& args)
      : file_(file), args_(args) {}

  // The whole text is parsed before the first key is taken, so a syntax error leaves the arguments
  // untouched. A wrong value found later throws with some fields already set; the arguments are
  // then not to be used.
  void Read() {
    std::ifstream in(file_, std::ios::binary);
    std::error_code error;
    // Opening a directory as a stream can succeed on POSIX systems, so that is asked separately.
    // The overload with an error code keeps a failed query from throwing its own exception.
    if (!in || std::filesystem::is_directory(file_, error)) {
      Fail(file_.string() + ": cannot read the file");
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) Fail(file_.string() + ": cannot read the file");
    toml::table table;
    try {
      table = toml::parse(text, file_.string());
    } catch (const toml::parse_error& parse) {
      Fail(Where(parse.source()) + std::string(parse.description()));
    }
    // The order in which the table yields its keys does not matter: no branch of Take looks at
    // what another key has set.
    for (const auto& [key, node] : table) Take(key, node);
  }

 private:
  std::string Where(const toml::source_region& region) const {
    return file_.string() + ":" + std::to_string(region.begin.line) + ": ";
  }

  [[noreturn]] void FailAt(const toml::node& node, const std::string& message) const {
    Fail(Where(node.source()) + message);
  }

  std::string String(std::string_view key, const toml::node& node) const {
    // No conversion is made: as_string gives null for any other type, so title = 5 is an error,
    // not the title "5".
    const auto* value = node.as_string();
    if (!value) FailAt(node, std::string(key) + " must be a string");
    return value->get();
  }

  std::filesystem::path Path(std::string_view key, const toml::node& node) const {
    const std::filesystem::path path = String(key, node);
    // Must come before the join below, which would turn an empty value into the project file's own
    // folder.
    if (path.empty()) FailAt(node, std::string(key) + " must not be empty");
    // With the project file proj/saver.toml, "media/a.avi" becomes proj/media/a.avi, and an
    // absolute path stays as it is. A project file named without a folder lies in the current
    // directory, so its relative paths already lead to the right place.
    return path.is_relative() && file_.has_parent_path() ? file_.parent_path() / path : path;
  }

  unsigned Number(std::string_view key, const toml::node& node, std::int64_t low,
                  std::int64_t high) const {
    // Both bounds are inclusive and are compared in 64 bits, before the cast, so a negative or
    // huge value is refused instead of wrapping into range.
    const auto* value = node.as_integer();
    if (!value || value->get() < low || value->get() > high) {
      FailAt(node, std::string(key) + " must be a whole number from " + std::to_string(low) +
                       " to " + std::to_string(high));
    }
    return static_cast<unsigned>(value->get());
  }

  void Take(const toml::key& key, const toml::node& node) {
    const std::string_view name = key.str();
    if (name == "title") {
      args_.title = String(name, node);
    } else if (name == "text") {
      args_.text = Path(name, node);
    } else if (name == "numbering-base") {
      args_.numberingBase = static_cast<std::uint16_t>(Number(name, node, 0, 0xFFFF));
    } else if (name == "saver") {
      args_.saver = Path(name, node);
    } else if (name == "companion") {
      args_.companion = Path(name, node);
    } else if (name == "uninstaller") {
      args_.uninstaller = Path(name, node);
    } else if (name == "stub") {
      args_.stub = Path(name, node);
    } else if (name == "output") {
      args_.output = Path(name, node);
    } else if (name == "codepage") {
      // Number only keeps the value within 16 bits; IsAnsiCodePage then decides whether it is one
      // of the accepted pages.
      args_.codePage = Number(name, node, 1, 0xFFFF);
      if (!IsAnsiCodePage(args_.codePage)) FailAt(node, kCodePageRule);
    } else if (name == "fast") {
      const auto* value = node.as_boolean();
      if (!value) FailAt(node, "fast must be true or false");
      // Both values are laid down explicitly. The --fast option can later turn fast = false into
      // Fast, but no option turns fast = true back.
      args_.compression = value->get() ? LzhufEffort::Fast : LzhufEffort::Smallest;
    } else if (name == "storage") {
      const std::string storage = String(name, node);
      // The comparison is exact, so "Stored" with a capital is refused.
      const auto* known = std::find_if(std::begin(kStorages), std::end(kStorages),
                                       [&](const auto& pair) { return pair.first == storage; });
      if (known == std::end(kStorages)) {
        FailAt(node, "storage must be \"smaller\", \"stored\" or \"compressed\"");
      }
      args_.storage = known->second;
    } else if (name == "media") {
      const auto* list = node.as_array();
      if (!list) FailAt(node, "media must be a list of [[media]] tables");
      // The order of the tables is kept: the build makes them catalogue entries 3, 4 and so on,
      // and the index enters each installed file's number.
      for (const toml::node& element : *list) TakeMedia(element);
    } else {
      // An unknown key is an error so that a misspelt one is not silently ignored. The line
      // reported is the key's, not its value's.
      Fail(Where(key.source()) + "unknown key \"" + std::string(name) + "\"");
    }
  }

  void TakeMedia(const toml::node& node) {
    const auto* table = node.as_table();
    if (!table) FailAt(node, "media must be a list of [[media]] tables");
    MediaArgument media;
    for (const auto& [key, value] : *table) {
      const std::string_view name = key.str();
      if (name == "file") {
        media.file = Path("file", value);
      } else if (name == "name") {
        media.name = String("name", value);
      } else if (name == "kind") {
        const std::optional<std::uint8_t> kind = KindOf(String("kind", value));
        if (!kind) FailAt(value, "kind must be \"_\", \"0\" or a letter");
        media.kind = *kind;
      } else {
        Fail(Where(key.source()) + "unknown key \"" + std::string(name) + "\" in [[media]]");
      }
    }
    // Path has already refused an empty string, so an empty file here means that the key is
    // missing.
    if (media.file.empty()) FailAt(node, "a [[media]] table needs a file");
    args_.media.push_back(std::move(media));
  }

  const std::filesystem::path& file_;
  BuildArguments& args_;
};

// A path that is missing or cannot be examined counts as no file, which lets a search go on to its
// next place.
bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The project's uninstaller for `stub`: beside it (where a release puts the
// two), where the Windows build makes it (<stub's folder>/../uninstall/), or
// installed beside the packer.
std::filesystem::path ProjectUninstaller(const std::filesystem::path& stub) {
  const std::filesystem::path folder = stub.has_parent_path() ? stub.parent_path() : ".";
  const std::filesystem::path places[] = {folder / kUninstallerName,
                                          folder / ".." / "uninstall" / kUninstallerName,
                                          InstalledFolder() / kInstalledUninstaller};
  // The first file found wins, so one beside the stub goes before the installed one. For the
  // installed stub, the first and third places are the same folder, searched under two names.
  for (const std::filesystem::path& place : places) {
    if (IsFile(place)) return place;
  }
  FailUsage("no uninstaller: " + places[0].string() + ", " + places[1].string() + " and " +
            places[2].string() + " are not there; give one with --uninstaller FILE");
}

// Whether two names lead to one file (./x and x, a link and its target),
// whether or not it is there yet.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  // Compares the files themselves, so links are seen through, but it needs them to exist. A
  // failure, as for an output not yet made, falls through to the comparison by name.
  if (std::filesystem::equivalent(a, b, error)) return true;
  std::error_code otherError;
  // Each call has its own error code, because a success in the second would clear the failure of
  // the first. The code left by equivalent is overwritten here and does not affect the result.
  const std::filesystem::path first = std::filesystem::weakly_canonical(a, error);
  const std::filesystem::path second = std::filesystem::weakly_canonical(b, otherError);
  return !error && !otherError && first == second;
}

}  // namespace

std::filesystem::path InstalledFolder() {
  std::error_code error;
  // On Linux this link leads to the running program: /usr/bin/saverpack gives /usr/share/saverkit,
  // once the ".." is resolved by text alone.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return (program.parent_path() / ".." / "share" / "saverkit").lexically_normal();
}

// Binds each option to a field of `line`, which must outlive the parsing. Options marked required
// are not enforced here, because the project file may supply them; ResolveBuildArguments checks
// once both are merged.
void AddBuildOptions(CLI::App& build, BuildCommandLine& line) {
  build
      .add_option("PROJECT.toml", line.project,
                  "a project file whose keys are the long options (title = \"...\", "
                  "[[media]] tables with file, name, kind); options given replace its keys")
      ->type_name("");
  build.add_option("--stub", line.stub, "the installer program (default: the one installed)")
      ->type_name("STUB.exe");
  build.add_option("--title", line.title, "the screen saver's title and file name (required)")
      ->type_name("TITLE");
  build.add_option("--text", line.text, "a text to accept before anything is installed")
      ->type_name("FILE");
  // The range checked here is what makes the later cast to 16 bits lossless.
  build.add_option("--numbering-base", line.numberingBase, "the numbering base (default 1)")
      ->type_name("N")
      ->check(CLI::Range(0u, 65535u));
  build.add_option("--saver", line.saver, "the screen saver (required)")->type_name("FILE.scr");
  build.add_option("--companion", line.companion, "the screen saver's companion file")
      ->type_name("FILE");
  build.add_option("--uninstaller", line.uninstaller, "the uninstaller (default: the project's)")
      ->type_name("FILE");
  // Each --media takes a single value, so a project file named after it is not swallowed as
  // another media file; the option is repeated for more.
  build.add_option("--media", line.media, "a media file and its kind (_, 0 or a letter)")
      ->type_name("FILE[,KIND]")
      ->allow_extra_args(false);
  CLI::Option* store = build.add_flag("--store", line.store, "store every entry as it is");
  build.add_flag("--compress", line.compress, "compress every entry")->excludes(store);
  build.add_option("-o,--output", line.output, "the installer file to write (required)")
      ->type_name("OUT.exe");
  build
      .add_option("--codepage", line.codePage,
                  "the Windows code page of the title, text and names (default 1252)")
      ->type_name("N")
      ->check(CLI::Validator(
          [](const std::string& value) {
            unsigned number = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), number);
            // from_chars stops at the first character that is no digit, so "1252x" yields 1252
            // with `end` short of the end and is refused. An empty or overflowing value sets
            // `error`. The validator reports success by an empty string.
            const bool whole = error == std::errc() && end == value.data() + value.size();
            return whole && IsAnsiCodePage(number) ? std::string() : std::string(kCodePageRule);
          },
          "ANSI CODE PAGE"));
  build.add_flag("--fast", line.fast,
                 "compress with the quicker parse (larger entries) instead of the smallest");
  build.add_flag("--werror", line.warningsAreErrors, "make every warning an error");
}

// Values are laid in rising precedence: the defaults of BuildArguments, the project file, then the
// options. Only the merged result is checked and completed. On return the title, saver, output,
// stub and uninstaller are set, and the build dereferences them without asking again.
BuildArguments ResolveBuildArguments(const BuildCommandLine& line) {
  BuildArguments args;
  if (line.project) ProjectReader(*line.project, args).Read();

  // An option not given leaves the field as the project file or the default set it. Paths from
  // options are not joined to the project's folder, so relative ones count from the current
  // directory.
  auto lay = [](auto& field, const auto& given) {
    if (given) field = *given;
  };
  lay(args.stub, line.stub);
  lay(args.title, line.title);
  lay(args.text, line.text);
  lay(args.saver, line.saver);
  lay(args.companion, line.companion);
  lay(args.uninstaller, line.uninstaller);
  lay(args.output, line.output);
  if (line.numberingBase) args.numberingBase = static_cast<std::uint16_t>(*line.numberingBase);
  lay(args.codePage, line.codePage);
  // The parser lets only one of the two flags through, so their order here does not matter. With
  // neither, the project's storage stands.
  if (line.store) args.storage = InstallerEntry::Storage::Stored;
  if (line.compress) args.storage = InstallerEntry::Storage::Compressed;
  if (line.fast) args.compression = LzhufEffort::Fast;
  args.warningsAreErrors = line.warningsAreErrors;
  if (!line.media.empty()) {
    // A project with three media files and one --media option builds with that one file alone.
    args.media.clear();
    for (const std::string& media : line.media) args.media.push_back(ParseMedia(media));
  }

  const std::string orInFile =
      line.project ? " (or its key in " + line.project->string() + ")" : "";
  if (!args.title) FailUsage("build: --title is required" + orInFile);
  if (!args.saver) FailUsage("build: --saver is required" + orInFile);
  if (!args.output) FailUsage("build: -o is required" + orInFile);
  // The stub is settled before the uninstaller, because ProjectUninstaller searches from the
  // stub's folder.
  if (!args.stub) {
    const std::filesystem::path installed = InstalledFolder() / kInstalledStub;
    if (!IsFile(installed)) {
      FailUsage("build: no stub: " + installed.string() +
                " is not there; give the installer program with --stub FILE");
    }
    args.stub = installed;
  }
  if (!args.uninstaller) args.uninstaller = ProjectUninstaller(*args.stub);

  // The output must not overwrite what it is built from.
  std::vector<std::pair<const char*, std::filesystem::path>> inputs = {
      {"the stub", *args.stub},
      {"the screen saver", *args.saver},
      {"the uninstaller", *args.uninstaller}};
  if (line.project) inputs.emplace_back("the project file", *line.project);
  if (args.text) inputs.emplace_back("the text", *args.text);
  if (args.companion) inputs.emplace_back("the companion file", *args.companion);
  for (const MediaArgument& media : args.media) inputs.emplace_back("a media file", media.file);
  for (const auto& [what, input] : inputs) {
    // Compared before anything is built, since the build ends by renaming its result onto the
    // output's name and would replace the input there.
    if (SameFile(*args.output, input)) {
      FailUsage("build: the output " + args.output->string() + " is " + what + " (" +
                input.string() + "); give another -o");
    }
  }
  return args;
}

}  // namespace pack
