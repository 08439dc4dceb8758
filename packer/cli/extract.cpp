// saverpack extract: every entry's installed bytes into a folder, and a
// project file (saverkit.toml) with the text beside it, from which build
// gives back the same installer file from the same stub.
//
// By default the entries go where the installer puts them, relative to the
// Windows directory (C:\WINDOWS), its backslashes made folders and its names
// in UTF-8; with --flat, one file per entry, named by index and role (media
// files by their stored name, made safe for any file system). Nothing that is
// there already is overwritten: the whole command is refused first.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "packer/cli/build_options.h"
#include "packer/cli/commands.h"
#include "packer/cli/installer_file.h"
#include "packer/cli/verbosity.h"
#include "packer/lib/code_page.h"
#include "packer/lib/lzhuf_encoder.h"

namespace pack {

namespace {

constexpr const char* kProjectFileName = "saverkit.toml";
constexpr const char* kTextFileName = "text.txt";

void Warn(const std::string& message) {
  std::fprintf(stderr, "saverpack: warning: %s\n", message.c_str());
}

std::string FlatName(std::size_t index, const CatalogueEntry& entry) {
  char number[32];
  std::snprintf(number, sizeof number, "%03zu-", index);
  std::string name = index < 3 ? EntryRole(index) : EntryName(entry);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) c = c == ' ' ? '-' : '_';
  }
  // Windows drops the dots at the end of a name (and a name of dots alone
  // would name a folder): they become underscores.
  for (auto c = name.rbegin(); c != name.rend() && *c == '.'; ++c) *c = '_';
  return number + name;
}

// An installed path below the Windows directory (`relative`, bytes in the
// code page, levels separated by backslashes) as a host path: a folder a
// level, each name in UTF-8, a byte that does not convert written %XX. The
// installer's naming leaves no level empty or made of dots alone.
std::filesystem::path HostPath(std::string_view relative, unsigned codePage) {
  std::filesystem::path path;
  while (true) {
    const std::size_t separator = relative.find('\\');
    path /= FromCodePageShowing(relative.substr(0, separator), codePage, [](unsigned char byte) {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      return std::string(escape);
    });
    if (separator == std::string_view::npos) return path;
    relative.remove_prefix(separator + 1);
  }
}

// Where each entry goes, relative to the folder.
std::vector<std::filesystem::path> Placement(const InstallerFile& file,
                                             const ExtractOptions& options) {
  const auto& entries = file.contents().entries;
  std::vector<std::filesystem::path> names;
  // C:\WINDOWS and the backslash after it.
  const std::size_t windows = std::string_view(kUsualWindowsDirectory).size() + 1;
  const std::vector<std::string> installed =
      options.flat ? std::vector<std::string>(entries.size())
                   : file.InstalledPaths(kUsualWindowsDirectory).entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (options.flat) {
      names.emplace_back(FlatName(i, entries[i]));
    } else if (installed[i].empty()) {
      names.emplace_back(FlatName(i, entries[i]));
      Warn("entry " + std::to_string(i) + " (" + EntryRole(i) + ") has no installed path under " +
           kUsualWindowsDirectory + "; it is written as " + names.back().string());
    } else {
      names.push_back(HostPath(std::string_view(installed[i]).substr(windows), options.codePage));
    }
  }
  return names;
}

bool Converts(std::string_view text, unsigned codePage) {
  try {
    FromCodePage(text, codePage);
    return true;
  } catch (const CodePageError&) {
    return false;
  }
}

// A TOML basic string: the text (UTF-8) between quotes, its quotes,
// backslashes and control characters escaped.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// The bytes of an extracted file, front to back, as the encoder takes them.
class ExtractedBytes {
 public:
  explicit ExtractedBytes(const std::filesystem::path& path)
      : path_(path), in_(path, std::ios::binary) {
    if (!in_) throw std::runtime_error(path.string() + ": cannot read it back");
  }

  std::size_t Read(std::uint8_t* into, std::size_t most) {
    in_.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(most));
    if (in_.bad()) throw std::runtime_error(path_.string() + ": cannot read it back");
    return static_cast<std::size_t>(in_.gcount());
  }

 private:
  std::filesystem::path path_;
  std::ifstream in_;
};

// How much of a compressed entry's stream tells the parse that made it: its
// first blocks, the first of the smallest parse's and more, whose choices
// differ from the fast parse's from the first on (they agree only where there
// is nothing to choose, and then on the whole of a short entry).
constexpr std::size_t kTellingStream = 4 * 1024;

// Whether `effort` makes the first bytes of entry `index`'s stream (all of
// it, when it is shorter) from its extracted bytes. The encoder stops at the
// first piece that differs, or once that much agrees.
bool MakesTheStream(const InstallerFile& file, std::size_t index,
                    const std::filesystem::path& extracted, LzhufEffort effort) {
  const CatalogueEntry& entry = file.contents().entries[index];
  const std::string storedText = file.StoredBytes(index, kTellingStream);
  const Bytes stored(storedText.begin(), storedText.end());
  ExtractedBytes bytes(extracted);
  // Only so much of a longer stream is compared.
  const bool cut = stored.size() < entry.storedSize;
  std::size_t compared = 0;
  bool same = true;
  const bool whole = EncodeLzhuf(
      entry.decodedSize,
      [&](std::uint8_t* into, std::size_t most) { return bytes.Read(into, most); },
      [&](std::span<const std::uint8_t> piece) {
        const std::size_t count = std::min(piece.size(), stored.size() - compared);
        same = same && (count == piece.size() || cut) &&
               std::equal(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count),
                          stored.begin() + static_cast<std::ptrdiff_t>(compared));
        compared += count;
        return same && !(cut && compared == stored.size());
      },
      effort);
  return same && compared == stored.size() && (cut || whole);
}

// Whether a stored entry would have been compressed where smaller: its
// stream comes out smaller than its bytes (the encoder stops once it does
// not).
bool Shrinks(const std::filesystem::path& extracted, std::uint64_t size, LzhufEffort effort) {
  ExtractedBytes bytes(extracted);
  std::uint64_t written = 0;
  return EncodeLzhuf(
      size, [&](std::uint8_t* into, std::size_t most) { return bytes.Read(into, most); },
      [&](std::span<const std::uint8_t> piece) {
        written += piece.size();
        return written < size;
      },
      effort);
}

// How build stores every entry as `file` does, as the encoder compresses
// today: the storage value ("stored" for a file with nothing compressed,
// "compressed" when an entry is compressed that does not shrink, else
// "smaller", the default) and whether the quicker parse made the streams.
// Encoding is what a build spends its time on, so extract encodes little:
// the first blocks of the compressed entries, smallest first, with both
// parses, until an entry is made by one of them and not the other (the rest
// are taken to be made alike), and the small stored entries of a file that
// mixes the two, which the rule would have compressed if they shrink (a
// large stored entry is taken to be one that does not). Nothing when no
// choice gives the stored bytes back.
struct Storing {
  std::string storage;
  bool fast = false;
};

std::optional<Storing> StoringOf(const InstallerFile& file,
                                 const std::vector<std::filesystem::path>& extracted) {
  constexpr std::size_t kLargestChecked = 64 * 1024;
  const auto& entries = file.contents().entries;
  const auto compressed = [&](std::size_t i) { return entries[i].decodedSize != 0; };
  bool anyCompressed = false;
  bool allCompressed = true;
  bool unshrunk = false;  // a compressed entry no smaller than its bytes
  for (std::size_t i = 0; i < entries.size(); ++i) {
    anyCompressed = anyCompressed || compressed(i);
    allCompressed = allCompressed && compressed(i);
    unshrunk = unshrunk || (compressed(i) && entries[i].storedSize >= entries[i].decodedSize);
  }
  if (!anyCompressed) return Storing{"stored"};
  if (!allCompressed && unshrunk) return std::nullopt;

  std::vector<std::size_t> bySize;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (compressed(i)) bySize.push_back(i);
  }
  std::stable_sort(bySize.begin(), bySize.end(), [&](std::size_t a, std::size_t b) {
    return entries[a].decodedSize < entries[b].decodedSize;
  });
  // The parses that may have made the entries looked at.
  bool smallest = true;
  bool fast = true;
  for (auto i = bySize.begin(); i != bySize.end() && smallest && fast; ++i) {
    smallest = MakesTheStream(file, *i, extracted[*i], LzhufEffort::Smallest);
    fast = MakesTheStream(file, *i, extracted[*i], LzhufEffort::Fast);
  }
  if (!smallest && !fast) return std::nullopt;
  Storing storing{allCompressed && unshrunk ? "compressed" : "smaller", !smallest};
  const LzhufEffort effort = storing.fast ? LzhufEffort::Fast : LzhufEffort::Smallest;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (compressed(i) || entries[i].storedSize > kLargestChecked) continue;
    if (Shrinks(extracted[i], entries[i].storedSize, effort)) return std::nullopt;
  }
  return storing;
}

// The project file's text. Every text of the payload is written in UTF-8;
// one that does not convert from the code page is named in a warning, since
// build cannot give it back.
std::string ProjectText(const InstallerFile& file, const std::string& installer,
                        const std::vector<std::filesystem::path>& names, const Storing& storing,
                        const std::string& output, unsigned codePage) {
  const InstallerContents& contents = file.contents();
  const auto check = [&](std::string_view text, const std::string& what) {
    if (!Converts(text, codePage)) {
      Warn(what + " holds a byte that code page " + std::to_string(codePage) +
           " does not define; a build from " + kProjectFileName + " cannot give it back");
    }
  };
  check(contents.title, "the title");
  check(contents.text, "the text");
  if (contents.title.empty()) Warn("the title is empty, and build takes no empty title");
  if (contents.entries.size() < 3) {
    Warn("the installer has " + std::to_string(contents.entries.size()) +
         " entries; build always writes the screen saver, the companion file and the "
         "uninstaller");
  }
  std::string text = "# Written by saverpack extract from " + installer +
                     ".\n"
                     "# `saverpack build " +
                     kProjectFileName +
                     " --stub STUB.exe` builds it again, byte for byte,\n"
                     "# from the stub it was built with: the installer file does not keep the "
                     "stub\n"
                     "# apart, so give that one here (stub = \"...\") or with --stub.\n";
  text += "title = " + Quoted(TextInUtf8(contents.title, codePage)) + "\n";
  if (!contents.text.empty()) text += "text = " + Quoted(kTextFileName) + "\n";
  text += "numbering-base = " + std::to_string(contents.numberingBase) + "\n";
  text += "codepage = " + std::to_string(codePage) + "\n";
  text += "storage = " + Quoted(storing.storage) + "\n";
  if (storing.fast) text += "fast = true\n";
  const char* const roles[] = {"saver", "companion", "uninstaller"};
  for (std::size_t i = 0; i < 3 && i < names.size(); ++i) {
    text += std::string(roles[i]) + " = " + Quoted(names[i].generic_string()) + "\n";
  }
  text += "output = " + Quoted(output) + "\n";
  for (std::size_t i = 3; i < names.size(); ++i) {
    const CatalogueEntry& entry = contents.entries[i];
    check(EntryName(entry), "entry " + std::to_string(i) + "'s name");
    if (!BuildTakesKind(entry.kind)) {
      Warn("entry " + std::to_string(i) + "'s kind is the byte " + std::to_string(entry.kind) +
           ", which build does not take (only _, 0 or a letter)");
    }
    text += "\n[[media]]\nfile = " + Quoted(names[i].generic_string()) + "\n";
    text += "name = " + Quoted(TextInUtf8(EntryName(entry), codePage)) + "\n";
    text += "kind = " + Quoted(KindText(entry.kind, codePage)) + "\n";
  }
  return text;
}

void WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

int ExtractCommand(const std::filesystem::path& installer, const std::filesystem::path& folder,
                   const ExtractOptions& options) {
  const InstallerFile file(installer);
  const InstallerContents& contents = file.contents();
  const std::vector<std::filesystem::path> names = Placement(file, options);

  std::vector<std::filesystem::path> targets;
  for (const auto& name : names) targets.push_back(folder / name);
  const auto project = folder / kProjectFileName;
  const auto textFile = folder / kTextFileName;
  std::vector<std::filesystem::path> written = targets;
  written.push_back(project);
  if (!contents.text.empty()) written.push_back(textFile);
  for (const auto& path : written) {
    if (Exists(path)) {
      throw std::runtime_error(path.string() + ": is there already; extract overwrites nothing");
    }
  }
  // The rebuilt installer goes beside the project file, under the original's
  // name unless that is taken there.
  const std::string original =
      installer == kStandardInput ? "installer.exe" : installer.filename().string();
  std::string output = original;
  bool taken = Exists(folder / output);
  for (const auto& name : names) taken = taken || *name.begin() == output;
  if (taken || output == kProjectFileName || output == kTextFileName) output = "rebuilt-" + output;

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::runtime_error(folder.string() + ": cannot create the folder");
  for (std::size_t i = 0; i < targets.size(); ++i) {
    std::filesystem::create_directories(targets[i].parent_path(), error);
    if (error) throw std::runtime_error(targets[i].parent_path().string() + ": cannot be made");
    file.Extract(i, targets[i]);
    if (verbosity != Verbosity::Quiet) std::printf("%s\n", targets[i].string().c_str());
  }
  std::optional<Storing> storing = StoringOf(file, targets);
  if (!storing) {
    Warn(
        "no storage value gives back every entry's stored bytes (they were compressed by "
        "another encoder, or some but not all were compressed against the rule); a build "
        "stores them as \"smaller\" says");
    storing = Storing{"smaller"};
  }
  if (!contents.text.empty()) {
    WriteWhole(textFile, TextInUtf8(contents.text, options.codePage));
    if (verbosity != Verbosity::Quiet) std::printf("%s\n", textFile.string().c_str());
  }
  WriteWhole(project, ProjectText(file, original, names, *storing, output, options.codePage));
  if (verbosity != Verbosity::Quiet) std::printf("%s\n", project.string().c_str());
  return 0;
}

}  // namespace pack
