// saverpack build: an installer file from the installer program (the stub)
// and the files it is to install.
//
// The catalogue's order is the installer's order of roles: the screen saver
// (entry 0), its companion file (1), the uninstaller (2), then the media files
// (3 on). The installer gives an entry its role by its index alone, so every
// installer carries the first three: a saver without a companion file gets a
// small placeholder in its place, and the uninstaller is the project's own
// (build_options.cpp finds it), unless another is given.
//
// The author writes in UTF-8; the installer shows and names in its ANSI code
// page (--codepage, 1252 unless told), so the text, the title and the media
// names are converted. What the installer would refuse, change or fail on is
// found here first, and before any file is read whole: the title as a file
// name and its installed paths, the files' sizes, the media names; then the
// screen saver and the uninstaller must be programs Windows can start. What
// the installer would only report (a media file no stock Windows plays) is a
// warning, which --werror makes an error. The stub must be the installer
// program (installer_program.h). The output is written beside its final name
// under a temporary one, each entry read, compressed and written a piece at a
// time (with --cache, a stream kept from an earlier build is taken instead),
// read back with the installer's own reader, and only then renamed; on any
// failure nothing is left behind.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "packer/cli/build_options.h"
#include "packer/cli/commands.h"
#include "packer/cli/installer_file.h"
#include "packer/cli/progress_line.h"
#include "packer/cli/unreadable_file.h"
#include "packer/cli/verbosity.h"
#include "packer/lib/author_text.h"
#include "packer/lib/code_page.h"
#include "packer/lib/installed_paths.h"
#include "packer/lib/installer_output.h"
#include "packer/lib/installer_program.h"
#include "packer/lib/installer_writer.h"
#include "packer/lib/pe_reader.h"
#include "packer/lib/program_check.h"
#include "packer/lib/stream_cache.h"
#include "packer/lib/stub_packer.h"
#include "payload/payload_format.h"
#include "platform/host/stock_media.h"

namespace pack {

namespace {

// The payload's fields that the command's arguments must fit.
constexpr std::size_t kMediaNameSize = EntryNameSize;
constexpr std::size_t kTitleSize = TitleFieldSize;
constexpr std::size_t kTextSize = std::numeric_limits<std::uint16_t>::max();  // textLength
// A UTF-8 character takes at most three bytes for one byte of an ANSI code
// page, and the byte order mark three more: a longer file cannot become a
// text that fits.
constexpr std::uintmax_t kLargestTextFile = 3 * kTextSize + 3;

// The companion file of a saver that has none. An entry cannot be empty: a
// stored size of 0 ends the installer's catalogue.
constexpr std::string_view kNoCompanion = "; no settings\r\n";

[[noreturn]] void Fail(const std::string& message) {
  throw std::runtime_error(message);
}

// With --werror, a warning refuses the build like any error.
void Warn(const BuildArguments& args, const std::string& message) {
  if (args.warningsAreErrors) Fail(message + " (a warning, which --werror makes an error)");
  std::fprintf(stderr, "saverpack: warning: %s\n", message.c_str());
}

// What the author may want to know, and --werror lets pass.
void Note(const std::string& message) {
  std::fprintf(stderr, "saverpack: note: %s\n", message.c_str());
}

// The first `most` bytes of `path` (all of a shorter file).
Bytes ReadFile(const std::filesystem::path& path,
               std::size_t most = std::numeric_limits<std::size_t>::max()) {
  Step("reading " + path.string());
  std::ifstream in(path, std::ios::binary);
  if (!in || std::filesystem::is_directory(path)) Fail(CannotReadFile(path));
  Bytes bytes;
  Bytes piece(64 * 1024);
  while (in && bytes.size() < most) {
    in.read(reinterpret_cast<char*>(piece.data()),
            static_cast<std::streamsize>(std::min(piece.size(), most - bytes.size())));
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + in.gcount());
  }
  if (in.bad()) Fail(CannotReadFile(path));
  return bytes;
}

// The size of `file` as the file system gives it, before anything reads it.
std::uintmax_t FileSize(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) Fail(CannotReadFile(file));
  return size;
}

// An entry's file, with where the project file named it ("FILE:LINE: "),
// if it did; none for the placeholder companion.
struct EntryFile {
  std::optional<std::filesystem::path> file;
  std::string from;
};

// Refuses, before any of them is read, an entry's file that the installer
// cannot hold: `files` in catalogue order.
void CheckSizes(const BuildArguments& args, const std::vector<EntryFile>& files) {
  std::uintmax_t total = 0;
  for (const auto& [file, from] : files) {
    if (!file) {
      total += kNoCompanion.size();
      continue;
    }
    const std::uintmax_t size = FileSize(*file);
    const std::string name = from + file->string();
    if (size == 0) {
      Fail(name +
           ": an empty file cannot be an entry (a stored size of 0 ends the installer's "
           "catalogue)");
    }
    // Within the installer's reach (payload_format.h).
    if (size >= EntryReach) {
      Fail(name + ": a file of " + std::to_string(size) +
           " bytes; the installer takes files under " + GibText(EntryReach) + " (" +
           std::to_string(EntryReach - 1) + " bytes at most)");
    }
    total += size;
    if (total >= TotalReach) {
      Fail(name + ": with this file the files come to " + std::to_string(total) +
           " bytes; the installer adds their sizes up in 32 bits, to " +
           std::to_string(TotalReach - 1) + " at most");
    }
    if (args.storage == InstallerEntry::Storage::Stored && total >= EntryReach) {
      Fail(name + ": with this file the files stored whole (--store) come to " +
           std::to_string(total) + " bytes; the installer reads its own file only below " +
           GibText(EntryReach));
    }
  }
}

// Whether the screen saver or the uninstaller is a program Windows starts,
// from its headers alone: those of a PE image lie in its first KiB, as the
// linker writes it, and a file whose headers lie further than the bytes
// read here is taken for one without them.
void CheckProgram(const EntryFile& file, const char* role) {
  constexpr std::size_t kHeaders = 64 * 1024;
  if (const std::string problem = ProgramProblem(ReadFile(*file.file, kHeaders));
      !problem.empty()) {
    Fail(file.from + file.file->string() + ": the " + role +
         " must be a 32-bit Windows GUI program; this is " + problem);
  }
}

// The title in the code page, refused when the installer would not take it
// as the screen saver's file and folder name as it is.
std::string Title(const BuildArguments& args) {
  const std::string& utf8 = *args.title;
  const std::string option = args.From("title") + "--title";
  if (utf8.empty()) Fail(option + " must not be empty");
  std::string title;
  try {
    title = InstallerName(utf8, args.codePage);
  } catch (const AuthorTextError& error) {
    Fail(option + " \"" + utf8 + "\", character " + std::to_string(error.column) + ": " +
         error.what());
  }
  if (title.size() > kTitleSize) {
    Fail(option + " of " + std::to_string(title.size()) + " bytes is longer than 260 bytes");
  }
  if (const std::string problem = TitleProblem(title); !problem.empty()) {
    Fail(option + " \"" + utf8 + "\" " + problem);
  }
  if (const std::string trimmed = TrimmedTitle(utf8); trimmed != utf8) {
    Note("the title ends in spaces, which the installer drops: it shows \"" + trimmed +
         "\" and installs " + trimmed + ".scr");
  }
  return title;
}

// Why the media devices of a stock Windows will not open the media file
// `file` stored as `name`: its extension is none of theirs, or its bytes are
// not of the format its extension names; "" when they open it.
std::string MediaFormatProblem(const std::string& name, const std::filesystem::path& file) {
  const char* format = sim::StockMediaFormat(name);
  if (format == nullptr) {
    const std::size_t dot = name.rfind('.');
    return (dot == std::string::npos ? "without an extension" : "a " + name.substr(dot) + " file") +
           " is none that the media devices of a stock Windows open";
  }
  std::string head(sim::MediaHeadSize, '\0');
  std::ifstream in(file, std::ios::binary);
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (sim::OpensOnStockWindows(name, head)) return "";
  return std::string("its bytes are no ") + format + ", which a " + name.substr(name.rfind('.')) +
         " file must hold for the media devices of a stock Windows to open it";
}

// Each media file's catalogue name: the name given for it, or else its base
// name, in the code page, cut to 15 bytes by whole characters. A cut keeps the extension when it
// can, because the installer's media check goes by it.
std::vector<EntryPlace> MediaNames(const BuildArguments& args) {
  std::vector<EntryPlace> places;
  std::vector<std::u32string> keys;
  for (std::size_t i = 0; i < args.media.size(); ++i) {
    const MediaArgument& media = args.media[i];
    const std::string whole = media.name ? *media.name : media.file.filename().string();
    FittedName name;
    try {
      name = FitName(whole, args.codePage, kMediaNameSize);
    } catch (const AuthorTextError& error) {
      Fail(media.from + "--media " + media.file.string() + ": its name, character " +
           std::to_string(error.column) + ": " + error.what());
    }
    // A name given is stored as it is, or not at all.
    if (media.name && (whole.empty() || name.cut)) {
      Fail(media.from + media.file.string() + ": the media name \"" + whole +
           "\" must be 1 to 15 bytes long in code page " + std::to_string(args.codePage));
    }
    if (name.cut) {
      Warn(args, media.from + "media name \"" + whole +
                     "\" is longer than 15 bytes; it is stored as \"" + name.utf8 + "\"");
    }
    if (const std::string problem = MediaNameProblem(name.bytes); !problem.empty()) {
      Warn(args, media.from + "media name \"" + name.utf8 + "\" " + problem);
    }
    if (const std::string problem = MediaFormatProblem(name.utf8, media.file); !problem.empty()) {
      Warn(args, media.from + "media file \"" + name.utf8 + "\": " + problem +
                     "; the installer will report it as unplayable and leave the screen saver "
                     "inactive");
    }
    std::u32string key = FileNameKey(name.utf8);
    for (std::size_t earlier = 0; earlier < keys.size(); ++earlier) {
      if (keys[earlier] == key) {
        Fail(media.from + "--media " + args.media[earlier].file.string() + " and --media " +
             media.file.string() + " are both stored as \"" + name.utf8 +
             "\", which Windows takes for the same name; rename one of them");
      }
    }
    keys.push_back(std::move(key));
    places.push_back({name.bytes, media.kind});
  }
  return places;
}

// Refuses a title whose installed files would not all have a path that fits
// the installer's buffers, under the usual Windows directory.
void CheckPaths(const BuildArguments& args, const std::string& title,
                const std::vector<EntryPlace>& media) {
  // The screen saver, its companion and the uninstaller, whose names the
  // installer does not read, then the media files.
  std::vector<EntryPlace> entries(3);
  entries.insert(entries.end(), media.begin(), media.end());
  InstalledPlaces places =
      InstalledPaths(title, kUsualWindowsDirectory, args.numberingBase, entries);
  std::vector<std::string> paths = std::move(places.entries);
  paths.push_back(std::move(places.log));
  const std::string& longest = *std::max_element(
      paths.begin(), paths.end(),
      [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  if (!PathFits(longest)) {
    Fail(args.From("title") + "--title \"" + *args.title + "\" is too long: under " +
         std::string(kUsualWindowsDirectory) + " the installer would write " +
         FromCodePage(longest, args.codePage) + ", a path of " + std::to_string(longest.size()) +
         " characters, and a Windows path holds 259 at most");
  }
}

// The text file as the installer is to show it. A text written in a code
// page (--text-encoding) is read in it, so that one already in the
// installer's code page keeps its bytes.
std::string Text(const BuildArguments& args) {
  const std::filesystem::path& file = *args.text;
  const Bytes bytes = ReadFile(file);
  std::string text;
  try {
    std::string utf8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (args.textEncoding) utf8 = TextFromCodePage(utf8, *args.textEncoding);
    text = InstallerText(utf8, args.codePage);
  } catch (const AuthorTextError& error) {
    Fail(file.string() + ": line " + std::to_string(error.line) + ", column " +
         std::to_string(error.column) + ": " + error.what());
  }
  if (text.size() > kTextSize) {
    Fail(file.string() + ": a text of " + std::to_string(text.size()) + " bytes in code page " +
         std::to_string(args.codePage) + " is longer than 65535 bytes");
  }
  return text;
}

// The installer shows its bytes in the ANSI code page of the machine it runs
// on: what is not ASCII is right only where that is the code page chosen.
void NoteCodePage(const BuildArguments& args, const std::string& title, const std::string& text,
                  const std::vector<EntryPlace>& media) {
  const auto ascii = [](const std::string& bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  bool names = true;
  for (const EntryPlace& place : media) names = names && ascii(place.name);
  if (ascii(title) && ascii(text) && names) return;
  Note(
      "the title, the text or a media name holds characters outside ASCII: they show right on "
      "Windows whose ANSI code page is " +
      std::to_string(args.codePage) + " (" + CodePageRegion(args.codePage) +
      "), the one chosen with --codepage");
}

// Everything is checked that can be before a file is read whole: the title,
// the sizes, the media names and the paths; then the text is read, and the
// screen saver and the uninstaller checked for programs by their headers.
// The entries' files are read while they are packed.
InstallerLayout MakeLayout(const BuildArguments& args) {
  InstallerLayout layout;
  layout.compression = args.compression;
  layout.title = Title(args);
  layout.numberingBase = args.numberingBase;
  std::vector<EntryFile> files = {{*args.saver, args.From("saver")},
                                  {args.companion, args.From("companion")},
                                  {*args.uninstaller, args.From("uninstaller")}};
  for (const MediaArgument& media : args.media) files.push_back({media.file, media.from});
  CheckSizes(args, files);
  if (args.text && FileSize(*args.text) > kLargestTextFile) {
    Fail(args.text->string() + ": a text of " + std::to_string(FileSize(*args.text)) +
         " bytes cannot become one of 65535 bytes or fewer");
  }
  const std::vector<EntryPlace> media = MediaNames(args);
  CheckPaths(args, layout.title, media);

  if (args.text) layout.text = Text(args);
  NoteCodePage(args, layout.title, layout.text, media);
  CheckProgram(files[0], "screen saver");
  CheckProgram(files[2], "uninstaller");
  for (std::size_t i = 0; i < files.size(); ++i) {
    InstallerEntry entry;
    entry.storage = args.storage;
    // The entries' files are read while they are packed, a piece at a time.
    if (files[i].file) {
      entry.file = *files[i].file;
    } else {
      entry.bytes.assign(kNoCompanion.begin(), kNoCompanion.end());
    }
    if (i >= 3) {
      entry.name = media[i - 3].name;
      entry.kind = media[i - 3].kind;
    }
    layout.entries.push_back(std::move(entry));
  }
  return layout;
}

// The stub, refused unless it is the installer program: a screen saver given
// in its place would be packed and run as itself.
Bytes ReadStub(const std::filesystem::path& file) {
  // Far more than the installer program holds (about 26 KB): a larger file
  // is not read whole to find that out.
  constexpr std::uintmax_t kLargestStub = 16 * 1024 * 1024;
  const std::uintmax_t size = FileSize(file);
  if (size > kLargestStub) {
    Fail(file.string() + ": not the installer program (a file of " + std::to_string(size) +
         " bytes; the installer program is a few tens of KB); give it with --stub");
  }
  Bytes stub = ReadFile(file);
  std::vector<Resource> resources;
  try {
    resources = ReadPeResources(stub);
  } catch (const std::invalid_argument& error) {
    Fail(file.string() + ": " + error.what());
  }
  if (const std::string problem = InstallerProgramProblem(resources); !problem.empty()) {
    Fail(file.string() + ": not the installer program: " + problem +
         "; give the installer stub (saver-setup-stub.exe) with --stub");
  }
  return stub;
}

// A file beside the output that is removed unless it is renamed into place.
class TemporaryOutput {
 public:
  explicit TemporaryOutput(const std::filesystem::path& output) {
    const std::filesystem::path folder = output.has_parent_path() ? output.parent_path() : ".";
    // A hidden name, so that a half-written installer is not taken for one.
    std::string name = ".";
    name += output.filename().string();
    name += ".XXXXXX";
    std::string pattern = (folder / name).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) Fail(output.string() + ": cannot write in that folder");
    close(fd);
    path_ = pattern;
  }
  ~TemporaryOutput() {
    if (!path_.empty()) {
      std::error_code error;
      std::filesystem::remove(path_, error);
    }
  }
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Once it is written whole: mkstemp made it private, and an installer is
  // an ordinary readable program.
  void MakeReadable() const {
    const mode_t mask = umask(0);
    umask(mask);
    chmod(path_.c_str(), static_cast<mode_t>(0755) & ~mask);
  }

  void RenameTo(const std::filesystem::path& output) {
    std::error_code error;
    std::filesystem::rename(path_, output, error);
    if (error) Fail(output.string() + ": cannot put the file in place (" + error.message() + ")");
    path_.clear();
  }

 private:
  std::filesystem::path path_;
};

// How an entry's stored bytes were had, for -v.
const char* OriginText(EntryOrigin origin) {
  switch (origin) {
    case EntryOrigin::Stored:
      return "taken as it is";
    case EntryOrigin::Compressed:
      return "compressed";
    case EntryOrigin::Cached:
      return "its stream taken from the cache";
    case EntryOrigin::Shared:
      return "the same stored bytes as an earlier entry";
  }
  return "";
}

// Copies the file at `path` to standard output, a piece at a time.
void CopyToStandardOutput(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes piece(64 * 1024);
  while (in) {
    in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    const auto count = static_cast<std::size_t>(in.gcount());
    if (std::fwrite(piece.data(), 1, count, stdout) != count) break;
  }
  if (in.bad() || !in.eof() || std::fflush(stdout) != 0) {
    Fail("cannot write the installer to standard output");
  }
}

}  // namespace

int BuildCommand(const BuildArguments& parsed) {
  const InstallerLayout layout = MakeLayout(parsed);
  const Bytes stub = ReadStub(*parsed.stub);
  std::optional<StreamCache> cache;
  if (parsed.cache) {
    Step("using the cache " + parsed.cache->string());
    cache.emplace(*parsed.cache);
  }

  // Standard output gets the installer only once it has been read back.
  const bool toStandardOutput = *parsed.output == kStandardOutput;
  std::optional<TemporaryFolder> temporary;
  if (toStandardOutput) temporary.emplace();
  TemporaryOutput output(toStandardOutput ? temporary->path() / "installer.exe" : *parsed.output);
  Step("writing " + output.path().string());
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    if (layout.entries[i].file.empty()) continue;
    Step("reading " + layout.entries[i].file.string() + " into entry " + std::to_string(i) +
         ", a piece at a time");
  }
  std::vector<EntryOrigin> origins;
  {
    FileOutput file(output.path());
    try {
      ProgressLine progress(layout, parsed.codePage);
      PackOptions options;
      options.progress = [&](const PackProgress& done) { progress.Show(done); };
      options.cache = cache ? &*cache : nullptr;
      origins = PackIntoStub(stub, layout, file, options);
    } catch (const std::invalid_argument& error) {
      Fail(parsed.stub->string() + ": " + error.what());
    }
    file.Close();
  }
  output.MakeReadable();
  {
    // What the installer itself will find in the file.
    Step("checking " + output.path().string() + " with the installer's reader");
    const InstallerFile written(output.path());
    const auto& entries = written.contents().entries;
    bool same = entries.size() == layout.entries.size();
    for (std::size_t i = 0; same && i < entries.size(); ++i) {
      const InstallerEntry& entry = layout.entries[i];
      same = InstalledSize(entries[i]) ==
             (entry.file.empty() ? entry.bytes.size() : FileSize(entry.file));
      Step("entry " + std::to_string(i) + " (" + EntryRole(i) +
           "): " + std::to_string(InstalledSize(entries[i])) + " bytes, " +
           (entries[i].decodedSize != 0
                ? "compressed to " + std::to_string(entries[i].storedSize) + " bytes"
                : std::string("stored")) +
           ", " + OriginText(origins.at(i)));
    }
    if (!same) Fail("the installer's reader does not find the entries just written (a packer bug)");
  }
  if (toStandardOutput) {
    Step("writing the installer to standard output");
    CopyToStandardOutput(output.path());
    return 0;
  }
  Step("renaming " + output.path().string() + " to " + parsed.output->string());
  output.RenameTo(*parsed.output);

  if (verbosity != Verbosity::Quiet) {
    std::printf("built %s: %ju bytes\n\n", parsed.output->string().c_str(),
                FileSize(*parsed.output));
    PrintContents(InstallerFile(*parsed.output));
  }
  return 0;
}

}  // namespace pack
