// saverpack build's arguments, from the command line and the project file.
//
// The project file holds the long options as keys (title, text,
// numbering-base, saver, companion, uninstaller, stub, output, storage, fast,
// codepage, text-encoding) and one [[media]] table a media file (file, name,
// kind) or several (files: a folder or a pattern). Its relative paths are
// taken from its own folder. An option given beside it replaces its key;
// --media options replace its whole list of media files. Every file named is
// checked to be readable here, before anything is read whole, so that a
// wrong one is named with the project file's line.
#include "packer/cli/build_options.h"

#include <glob.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "packer/cli/commands.h"
#include "packer/cli/unreadable_file.h"
#include "packer/lib/code_page.h"

namespace pack {

namespace {

std::string CodePageRule() {
  return "the code page must be one of Windows' ANSI code pages (" + AnsiCodePagesText() + ")";
}

// The project's Windows programs as the Windows build names them and as
// they are installed beside the packer (<prefix>/share/saverkit/).
constexpr const char* kStubName = "saverkit-setup-stub.exe";
constexpr const char* kUninstallerName = "saverkit-uninstall.exe";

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
  if (written.size() != 1) return std::nullopt;
  // "0" names the byte 0, which is not written as itself.
  if (written[0] == '0') return std::uint8_t{0};
  const auto kind = static_cast<std::uint8_t>(written[0]);
  return kind != 0 && BuildTakesKind(kind) ? std::optional(kind) : std::nullopt;
}

// A path that is missing or cannot be examined counts as no file, which lets a search go on to its
// next place.
bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// FILE, FILE,KIND or FILE,KIND,NAME. A file's own name may hold commas, so
// the value is read from its end: a last part of one character is the kind
// ("a,b,_" is the file a,b), else a one-character part before the last is
// the kind and the last the stored name. A value that names a file as it
// stands is that file.
MediaArgument ParseMedia(std::string_view value) {
  MediaArgument media;
  media.file = std::string(value);
  const std::size_t last = value.rfind(',');
  if (last == std::string_view::npos || IsFile(media.file)) return media;
  const std::string_view tail = value.substr(last + 1);
  const std::size_t before = last == 0 ? std::string_view::npos : value.rfind(',', last - 1);
  std::string_view kind = tail;
  std::string_view file = value.substr(0, last);
  if (tail.size() != 1 && before != std::string_view::npos && last - before == 2) {
    kind = value.substr(before + 1, 1);
    file = value.substr(0, before);
    media.name = std::string(tail);
  }
  const std::optional<std::uint8_t> known = KindOf(kind);
  if (!known) {
    FailUsage("--media " + std::string(value) + ": the kind \"" + std::string(kind) +
              "\" must be _, 0 or a letter (FILE, FILE,KIND or FILE,KIND,NAME)");
  }
  if (file.empty()) FailUsage("--media " + std::string(value) + ": no file before the comma");
  if (media.name && media.name->empty()) {
    FailUsage("--media " + std::string(value) + ": the stored name after the kind is empty");
  }
  media.kind = *known;
  media.file = std::string(file);
  return media;
}

// The code page a text file is written in, as --text-encoding or the
// project file's text-encoding gives it: utf-8 (nothing), or an ANSI code
// page. Empty `problem` when it is right.
std::optional<unsigned> TextEncodingOf(std::string_view written, std::string& problem) {
  std::string lower;
  for (const char c : written)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "utf-8" || lower == "utf8") return std::nullopt;
  if (lower.starts_with("cp")) lower.erase(0, 2);
  unsigned number = 0;
  const auto [end, error] = std::from_chars(lower.data(), lower.data() + lower.size(), number);
  if (error != std::errc() || end != lower.data() + lower.size() || !IsAnsiCodePage(number)) {
    problem = "the text encoding must be utf-8 or one of Windows' ANSI code pages (" +
              AnsiCodePagesText() + ")";
    return std::nullopt;
  }
  return number;
}

// Windows' ANSI code pages, as the help lists them: 874,932,...
std::string CodePageList() {
  std::string list;
  for (const unsigned codePage : AnsiCodePages()) {
    list += (list.empty() ? "" : ",") + std::to_string(codePage);
  }
  return list;
}

// A path pattern's characters that glob(3) takes for its own, escaped, so
// that a folder named with them is taken as it is.
std::string GlobEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The project file's words for the storage of its entries.
constexpr std::pair<std::string_view, InstallerEntry::Storage> kStorages[] = {
    {"smaller", InstallerEntry::Storage::Smaller},
    {"stored", InstallerEntry::Storage::Stored},
    {"compressed", InstallerEntry::Storage::Compressed},
};

constexpr ProjectKey kProjectKeys[] = {
    {"title", "string", "the screen saver's title and file name"},
    {"text", "path", "a text to accept before anything is installed"},
    {"text-encoding", "string or number",
     "the code page the text file is written in: \"utf-8\" (the default) or an ANSI code page "
     "(1252), whose bytes are taken as they are"},
    {"numbering-base", "number", "the numbering base of the media files (0 to 65535, default 1)"},
    {"saver", "path", "the screen saver"},
    {"companion", "path", "the screen saver's companion file"},
    {"uninstaller", "path", "the uninstaller (default: the project's)"},
    {"stub", "path", "the installer program (default: the one installed)"},
    {"output", "path", "the installer file to write"},
    {"codepage", "number", "the Windows code page of the title, text and names (default 1252)"},
    {"fast", "true or false", "compress with the quicker parse"},
    {"storage", "string",
     "\"smaller\" (the default: each entry compressed when that makes it smaller), \"stored\" "
     "or \"compressed\""},
    {"media", "[[media]] tables", "the media files, in the installer's order"},
};

constexpr ProjectKey kMediaKeys[] = {
    {"file", "path", "a media file"},
    {"files", "path",
     "in place of file: a folder (every file in it but the hidden ones) or a pattern such as "
     "\"media/*.wav\", its files taken in sorted order"},
    {"name", "string",
     "the stored name (default: the file's name, cut to 15 bytes); not with files"},
    {"kind", "string", "\"_\" (the default), \"0\" or a letter"},
};

bool Known(std::span<const ProjectKey> keys, std::string_view name) {
  return std::any_of(keys.begin(), keys.end(),
                     [&](const ProjectKey& known) { return known.key == name; });
}

// Reads one project file into `args`, every fault named with its line.
class ProjectReader {
 public:
  // Keeps references to both arguments, which must outlive the reader.
  ProjectReader(const std::filesystem::path& file, BuildArguments& args)
      : file_(file), args_(args) {}

  void Read() {
    RequireReadableFile(file_);
    std::ifstream in(file_, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) Fail(CannotReadFile(file_));
    toml::table table;
    try {
      table = toml::parse(text, file_.string());
    } catch (const toml::parse_error& parse) {
      Fail(Where(parse.source()) + std::string(parse.description()));
    }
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
    if (!Known(kProjectKeys, name)) {
      Fail(Where(key.source()) + "unknown key \"" + std::string(name) + "\"");
    }
    args_.origins.emplace(std::string(name), Where(node.source()));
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
      args_.codePage = Number(name, node, 1, 0xFFFF);
      if (!IsAnsiCodePage(args_.codePage)) FailAt(node, CodePageRule());
    } else if (name == "text-encoding") {
      const auto* number = node.as_integer();
      std::string problem;
      args_.textEncoding =
          TextEncodingOf(number ? std::to_string(number->get()) : String(name, node), problem);
      if (!problem.empty()) FailAt(node, problem);
    } else if (name == "fast") {
      const auto* value = node.as_boolean();
      if (!value) FailAt(node, "fast must be true or false");
      args_.compression = value->get() ? LzhufEffort::Fast : LzhufEffort::Smallest;
    } else if (name == "storage") {
      const std::string storage = String(name, node);
      const auto* known = std::find_if(std::begin(kStorages), std::end(kStorages),
                                       [&](const auto& pair) { return pair.first == storage; });
      if (known == std::end(kStorages)) {
        FailAt(node, "storage must be \"smaller\", \"stored\" or \"compressed\"");
      }
      args_.storage = known->second;
    } else if (name == "media") {
      const auto* list = node.as_array();
      if (!list) FailAt(node, "media must be a list of [[media]] tables");
      for (const toml::node& element : *list) TakeMedia(element);
    } else {
      // A key of the table that no branch takes.
      throw std::logic_error("the project file's key " + std::string(name) + " is not read");
    }
  }

  void TakeMedia(const toml::node& node) {
    const auto* table = node.as_table();
    if (!table) FailAt(node, "media must be a list of [[media]] tables");
    MediaArgument media;
    media.from = Where(node.source());
    std::optional<std::string> files;
    for (const auto& [key, value] : *table) {
      const std::string_view name = key.str();
      if (!Known(kMediaKeys, name)) {
        Fail(Where(key.source()) + "unknown key \"" + std::string(name) + "\" in [[media]]");
      }
      if (name == "file") {
        media.file = Path("file", value);
        media.from = Where(value.source());
      } else if (name == "files") {
        files = String("files", value);
        if (files->empty()) FailAt(value, "files must not be empty");
        media.from = Where(value.source());
      } else if (name == "name") {
        media.name = String("name", value);
      } else {
        const std::optional<std::uint8_t> kind = KindOf(String("kind", value));
        if (!kind) FailAt(value, "kind must be \"_\", \"0\" or a letter");
        media.kind = *kind;
      }
    }
    if (files && !media.file.empty())
      FailAt(node, "a [[media]] table takes file or files, not both");
    if (files && media.name) {
      FailAt(node, "a [[media]] table with files gives each its own name; name goes with file");
    }
    if (!files) {
      if (media.file.empty()) FailAt(node, "a [[media]] table needs a file");
      args_.media.push_back(std::move(media));
      return;
    }
    for (std::filesystem::path& file : Expand(*files, media.from)) {
      MediaArgument each = media;
      each.file = std::move(file);
      args_.media.push_back(std::move(each));
    }
  }

  // The files a [[media]] table's `files` names (as written, relative to the
  // project file's folder): every file in a folder but the hidden ones, or
  // the files a pattern matches, in the order of their names' bytes, so that
  // the catalogue is the same on every machine.
  std::vector<std::filesystem::path> Expand(const std::string& written,
                                            const std::string& where) const {
    const std::filesystem::path folder = file_.parent_path();
    const bool relative = std::filesystem::path(written).is_relative() && !folder.empty();
    std::vector<std::filesystem::path> found;
    std::error_code error;
    if (const std::filesystem::path named =
            relative ? folder / written : std::filesystem::path(written);
        std::filesystem::is_directory(named, error)) {
      for (const auto& entry : std::filesystem::directory_iterator(named, error)) {
        if (entry.is_regular_file(error) && !entry.path().filename().string().starts_with('.')) {
          found.push_back(entry.path());
        }
      }
      if (error)
        Fail(where + named.string() + ": cannot read the folder (" + error.message() + ")");
      if (found.empty()) Fail(where + "files: the folder " + named.string() + " holds no file");
    } else {
      // The project file's folder is taken as it is, the pattern as written.
      const std::string pattern = relative ? GlobEscaped(folder.string()) + "/" + written : written;
      glob_t matches{};
      if (glob(pattern.c_str(), GLOB_NOSORT, nullptr, &matches) == 0) {
        for (std::size_t i = 0; i < matches.gl_pathc; ++i) {
          if (IsFile(matches.gl_pathv[i])) found.emplace_back(matches.gl_pathv[i]);
        }
      }
      globfree(&matches);
      if (found.empty()) Fail(where + "files: \"" + written + "\" names no file");
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.string() < b.string(); });
    return found;
  }

  const std::filesystem::path& file_;
  BuildArguments& args_;
};

// The project's uninstaller for `stub`: beside it (where a release puts the
// two), where the Windows build makes it (<stub's folder>/../uninstall/), or
// installed beside the packer.
std::filesystem::path ProjectUninstaller(const std::filesystem::path& stub) {
  const std::filesystem::path folder = stub.has_parent_path() ? stub.parent_path() : ".";
  const std::filesystem::path places[] = {folder / kUninstallerName,
                                          folder / ".." / "uninstall" / kUninstallerName,
                                          InstalledFolder() / kUninstallerName};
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

bool BuildTakesKind(std::uint8_t kind) {
  return kind == 0 || kind == '_' || (kind >= 'A' && kind <= 'Z') || (kind >= 'a' && kind <= 'z');
}

std::filesystem::path InstalledFolder() {
  std::error_code error;
  // On Linux this link leads to the running program: /usr/bin/saverpack gives /usr/share/saverkit,
  // once the ".." is resolved by text alone.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return (program.parent_path() / ".." / "share" / "saverkit").lexically_normal();
}

CLI::Validator AnsiCodePageCheck() {
  return CLI::Validator(
      [](const std::string& value) {
        unsigned number = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        const bool whole = error == std::errc() && end == value.data() + value.size();
        return whole && IsAnsiCodePage(number) ? std::string() : CodePageRule();
      },
      "{" + CodePageList() + "}");
}

void AddBuildOptions(CLI::App& build, BuildCommandLine& line) {
  build
      .add_option("PROJECT.toml", line.project,
                  "a project file whose keys are the long options (title = \"...\", "
                  "[[media]] tables with file or files, name, kind); options given replace its "
                  "keys")
      ->type_name("");
  build.add_option("--stub", line.stub, "the installer program (default: the one installed)")
      ->type_name("STUB.exe");
  build.add_option("--title", line.title, "the screen saver's title and file name (required)")
      ->type_name("TITLE");
  build.add_option("--text", line.text, "a text to accept before anything is installed")
      ->type_name("FILE");
  build.add_option("--numbering-base", line.numberingBase, "the numbering base (default 1)")
      ->type_name("N")
      ->check(CLI::Range(0u, 65535u));
  build.add_option("--saver", line.saver, "the screen saver (required)")->type_name("FILE.scr");
  build.add_option("--companion", line.companion, "the screen saver's companion file")
      ->type_name("FILE");
  build.add_option("--uninstaller", line.uninstaller, "the uninstaller (default: the project's)")
      ->type_name("FILE");
  build
      .add_option("--media", line.media,
                  "media files, each with its kind (_, 0 or a letter) and stored name if given")
      ->type_name("FILE[,KIND[,NAME]]");
  CLI::Option* store = build.add_flag("--store", line.store, "store every entry as it is");
  build.add_flag("--compress", line.compress, "compress every entry")->excludes(store);
  build.add_option("-o,--output", line.output, "the installer file to write (required)")
      ->type_name("OUT.exe");
  build
      .add_option("--codepage", line.codePage,
                  "the Windows code page of the title, text and names (default 1252)")
      ->type_name("CODEPAGE")
      ->check(AnsiCodePageCheck());
  build
      .add_option("--text-encoding", line.textEncoding,
                  "the code page the text file is written in: utf-8 (default), or an ANSI code "
                  "page whose bytes are taken as they are")
      ->type_name("CODEPAGE")
      ->check(CLI::Validator(
          [](const std::string& value) {
            std::string problem;
            TextEncodingOf(value, problem);
            return problem;
          },
          "{utf-8," + CodePageList() + "}"));
  build.add_flag("--fast", line.fast,
                 "compress with the quicker parse (larger entries) instead of the smallest");
  build.add_flag("--werror", line.warningsAreErrors, "make every warning an error");
  build
      .add_option("--cache", line.cache,
                  "keep every compressed entry in DIR (made when missing), and take an entry "
                  "from there while its bytes and the parse are unchanged: a rebuild compresses "
                  "only the files that changed, and writes the same file as a build without it")
      ->type_name("DIR");
}

std::string BuildArguments::From(std::string_view key) const {
  const auto found = origins.find(key);
  return found == origins.end() ? "" : found->second;
}

std::span<const ProjectKey> ProjectKeys() {
  return kProjectKeys;
}
std::span<const ProjectKey> MediaKeys() {
  return kMediaKeys;
}

BuildArguments ResolveBuildArguments(const BuildCommandLine& line) {
  BuildArguments args;
  if (line.project) {
    // Anything else given in the project file's place (the screen saver, a
    // text) would only fail as TOML.
    std::string extension = line.project->extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".toml") {
      FailUsage("build: not a project file: " + line.project->string() +
                " (a project file's name ends in .toml; the files to pack are given with their "
                "options, such as --saver FILE.scr)");
    }
    ProjectReader(*line.project, args).Read();
  }

  // A value the command line gives is no longer the project file's.
  auto lay = [&](const char* key, auto& field, const auto& given) {
    if (!given) return;
    field = *given;
    args.origins.erase(key);
  };
  lay("stub", args.stub, line.stub);
  lay("title", args.title, line.title);
  lay("text", args.text, line.text);
  lay("saver", args.saver, line.saver);
  lay("companion", args.companion, line.companion);
  lay("uninstaller", args.uninstaller, line.uninstaller);
  lay("output", args.output, line.output);
  if (line.numberingBase) args.numberingBase = static_cast<std::uint16_t>(*line.numberingBase);
  lay("codepage", args.codePage, line.codePage);
  if (line.textEncoding) {
    std::string problem;
    args.textEncoding = TextEncodingOf(*line.textEncoding, problem);
    args.origins.erase("text-encoding");
  }
  if (line.store) args.storage = InstallerEntry::Storage::Stored;
  if (line.compress) args.storage = InstallerEntry::Storage::Compressed;
  if (line.fast) args.compression = LzhufEffort::Fast;
  args.warningsAreErrors = line.warningsAreErrors;
  args.cache = line.cache;
  if (!line.media.empty()) {
    args.media.clear();
    for (const std::string& media : line.media) args.media.push_back(ParseMedia(media));
  }

  const std::string orInFile =
      line.project ? " (or its key in " + line.project->string() + ")" : "";
  if (!args.title) FailUsage("build: --title is required" + orInFile);
  if (!args.saver) FailUsage("build: --saver is required" + orInFile);
  if (!args.output) FailUsage("build: -o is required" + orInFile);
  if (!args.stub) {
    const std::filesystem::path installed = InstalledFolder() / kStubName;
    if (!IsFile(installed)) {
      FailUsage("build: no stub: " + installed.string() +
                " is not there; give the installer program with --stub FILE");
    }
    args.stub = installed;
  }
  if (!args.uninstaller) args.uninstaller = ProjectUninstaller(*args.stub);

  if (*args.output == kStandardOutput && isatty(STDOUT_FILENO)) {
    FailUsage(
        "build: -o - writes the installer to standard output, which is a terminal here; "
        "send it into a file or a pipe (> FILE, | COMMAND)");
  }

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
    if (*args.output != kStandardOutput && SameFile(*args.output, input)) {
      FailUsage("build: the output " + args.output->string() + " is " + what + " (" +
                input.string() + "); give another -o");
    }
  }

  // Every file is there to be read, or named with where it was given.
  const std::pair<const char*, const std::optional<std::filesystem::path>*> named[] = {
      {"stub", &args.stub},
      {"saver", &args.saver},
      {"companion", &args.companion},
      {"uninstaller", &args.uninstaller},
      {"text", &args.text}};
  for (const auto& [key, path] : named) {
    if (*path) RequireReadableFile(**path, args.From(key));
  }
  for (const MediaArgument& media : args.media) RequireReadableFile(media.file, media.from);
  return args;
}

}  // namespace pack
