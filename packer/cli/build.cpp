// saverpack build: an installer file from the installer program (the stub)
// and the files it is to install.
//
// The catalogue's order is the installer's order of roles: the screen saver
// (entry 0), its companion file (1), the uninstaller (2), then the media files
// (3 on). The installer gives an entry its role by its index alone, so every
// installer carries the first three: a saver without a companion file gets a
// small placeholder in its place, and the uninstaller is the project's own
// (build_options.cpp finds it), unless another is given. The output is written
// beside its final name under a temporary one, read back with the installer's
// own reader, and only then renamed; on any failure nothing is left behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "build_options.h"
#include "commands.h"
#include "installer_file.h"
#include "installer_writer.h"
#include "payload/payload_format.h"
#include "stub_packer.h"
#include "verbosity.h"

namespace pack {

namespace {

// The payload's fields that the command's arguments must fit.
constexpr std::size_t kMediaNameSize = EntryNameSize;
constexpr std::size_t kTitleSize = TitleFieldSize;
constexpr std::size_t kTextSize = std::numeric_limits<std::uint16_t>::max();  // textLength

// The companion file of a saver that has none. An entry cannot be empty: a
// stored size of 0 ends the installer's catalogue.
constexpr std::string_view kNoCompanion = "; no settings\r\n";
[[noreturn]] void Fail(const std::string& message) {
  throw std::runtime_error(message);
}

// --werror, for the one build of the run.
bool warningsAreErrors = false;

void Warn(const std::string& message) {
  if (warningsAreErrors) Fail(message + " (a warning; --werror makes it an error)");
  std::fprintf(stderr, "saverpack: warning: %s\n", message.c_str());
}

Bytes ReadFile(const std::filesystem::path& path) {
  Step("reading " + path.string());
  std::ifstream in(path, std::ios::binary);
  if (!in || std::filesystem::is_directory(path)) Fail(path.string() + ": cannot read the file");
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Fail(path.string() + ": cannot read the file");
  return bytes;
}

// What the installer would make of `name` as part of a Windows file name.
std::string FileNameProblem(std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      return "holds a character that a Windows file name cannot hold";
    }
  }
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return "holds non-ASCII bytes, which the installer takes in the ANSI code page of the "
             "machine it runs on";
    }
  }
  if (!name.empty() && (name.back() == ' ' || name.back() == '.')) {
    return "ends in a space or a dot, which Windows drops from file names";
  }
  return "";
}

// A media file's catalogue name: the name given for it, or else its base
// name, cut to 15 bytes. A cut keeps the extension when it can, because the
// installer's media check goes by it.
std::string MediaName(const MediaArgument& media) {
  const std::string whole = media.name ? *media.name : media.file.filename().string();
  std::string name = whole;
  if (media.name && (name.empty() || name.size() > kMediaNameSize)) {
    Fail(media.file.string() + ": the media name \"" + name + "\" must be 1 to 15 bytes long");
  }
  if (name.size() > kMediaNameSize) {
    const std::size_t dot = name.rfind('.');
    const std::size_t extension = dot == std::string::npos ? 0 : name.size() - dot;
    if (dot != 0 && extension > 1 && extension < kMediaNameSize / 2) {
      name = name.substr(0, kMediaNameSize - extension) + name.substr(dot);
    } else {
      name.resize(kMediaNameSize);
    }
    Warn("media name \"" + whole + "\" is longer than 15 bytes; it is stored as \"" + name + "\"");
  }
  if (const std::string problem = FileNameProblem(name); !problem.empty()) {
    Warn("media name \"" + name + "\" " + problem);
  }
  return name;
}

InstallerLayout MakeLayout(const BuildArguments& args) {
  InstallerLayout layout;
  layout.title = *args.title;
  if (layout.title.empty()) Fail("--title must not be empty");
  if (layout.title.size() > kTitleSize) {
    Fail("--title of " + std::to_string(layout.title.size()) + " bytes is longer than 260 bytes");
  }
  if (const std::string problem = FileNameProblem(layout.title); !problem.empty()) {
    Warn("the title becomes the screen saver's file name, and it " + problem);
  }
  if (args.text) {
    const Bytes text = ReadFile(*args.text);
    if (text.size() > kTextSize) {
      Fail(args.text->string() + ": a text of " + std::to_string(text.size()) +
           " bytes is longer than 65535 bytes");
    }
    layout.text.assign(text.begin(), text.end());
  }
  layout.numberingBase = args.numberingBase;

  auto addBytes = [&](Bytes bytes) -> InstallerEntry& {
    InstallerEntry entry;
    entry.bytes = std::move(bytes);
    entry.storage = args.storage;
    return layout.entries.emplace_back(std::move(entry));
  };
  auto add = [&](const std::filesystem::path& file) -> InstallerEntry& {
    Bytes bytes = ReadFile(file);
    if (bytes.empty()) {
      Fail(file.string() +
           ": an empty file cannot be an entry (a stored size of 0 ends the installer's "
           "catalogue)");
    }
    return addBytes(std::move(bytes));
  };
  add(*args.saver);
  if (args.companion) {
    add(*args.companion);
  } else {
    addBytes(Bytes(kNoCompanion.begin(), kNoCompanion.end()));
  }
  add(*args.uninstaller);
  for (const MediaArgument& media : args.media) {
    InstallerEntry& entry = add(media.file);
    entry.name = MediaName(media);
    entry.kind = media.kind;
  }
  return layout;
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

  void Write(const Bytes& bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) Fail(path_.string() + ": cannot write the file");
    // mkstemp made it private; an installer is an ordinary readable program.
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

}  // namespace

int BuildCommand(const BuildArguments& parsed) {
  warningsAreErrors = parsed.warningsAreErrors;
  const Bytes stub = ReadFile(*parsed.stub);
  const InstallerLayout layout = MakeLayout(parsed);

  Bytes installer;
  try {
    installer = PackIntoStub(stub, layout);
  } catch (const std::invalid_argument& error) {
    Fail(parsed.stub->string() + ": " + error.what());
  }

  TemporaryOutput output(*parsed.output);
  Step("writing " + output.path().string() + ": " + std::to_string(installer.size()) + " bytes");
  output.Write(installer);
  {
    // What the installer itself will find in the file.
    Step("checking " + output.path().string() + " with the installer's reader");
    const InstallerFile written(output.path());
    const auto& entries = written.contents().entries;
    bool same = entries.size() == layout.entries.size();
    for (std::size_t i = 0; same && i < entries.size(); ++i) {
      same = InstalledSize(entries[i]) == layout.entries[i].bytes.size();
      Step("entry " + std::to_string(i) + " (" + EntryRole(i) +
           "): " + std::to_string(InstalledSize(entries[i])) + " bytes, " +
           (entries[i].decodedSize != 0
                ? "compressed to " + std::to_string(entries[i].storedSize) + " bytes"
                : std::string("stored")));
    }
    if (!same) Fail("the installer's reader does not find the entries just written (a packer bug)");
  }
  Step("renaming " + output.path().string() + " to " + parsed.output->string());
  output.RenameTo(*parsed.output);

  if (verbosity != Verbosity::Quiet) {
    std::printf("built %s: %zu bytes\n\n", parsed.output->string().c_str(), installer.size());
    PrintContents(InstallerFile(*parsed.output));
  }
  return 0;
}

}  // namespace pack
