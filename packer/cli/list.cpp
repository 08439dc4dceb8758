// saverpack list: the title, the text's length, the numbering base and every
// catalogue entry with its index, storage, sizes, role, name, kind and the
// path the installer writes it to, then the totals; or all of it, the text
// too, as one JSON object. The build command prints the same table for the
// file it wrote.
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "packer/cli/commands.h"
#include "packer/cli/installer_file.h"
#include "packer/lib/code_page.h"
#include "runner/machine_options.h"

namespace pack {

namespace {

// A decoded size of zero is a flag here, not a length: it marks an entry whose bytes are kept
// uncompressed.
const char* StorageText(const CatalogueEntry& entry) {
  return entry.decodedSize != 0 ? "compressed" : "stored";
}

// The Windows directory given in UTF-8, in the code page, as
// GetWindowsDirectoryA would give it: a drive path.
std::string WindowsDirectory(const ListOptions& options) {
  const std::string& given = options.windowsDirectory;
  if (!run::IsDrivePath(given))
    throw UsageError("--windows-dir " + given + ": not a path such as C:\\WINDOWS");
  try {
    return ToCodePage(given, options.codePage);
  } catch (const CodePageError&) {
    throw UsageError("--windows-dir " + given + ": holds a character that code page " +
                     std::to_string(options.codePage) + " does not have");
  }
}

// The version of the listing's fields (share/saverkit/schemas/
// saverpack-list.schema.json): a new one only when a field changes its
// meaning or goes.
constexpr int kListingFormat = 1;

void PrintJson(const InstallerFile& file, const std::vector<std::string>& paths,
               unsigned codePage) {
  const InstallerContents& contents = file.contents();
  nlohmann::json entries = nlohmann::json::array();
  for (std::size_t i = 0; i < contents.entries.size(); ++i) {
    const CatalogueEntry& entry = contents.entries[i];
    entries.push_back({
        {"index", i},
        {"role", EntryRole(i)},
        {"kind", KindText(entry.kind, codePage)},
        {"storage", StorageText(entry)},
        {"offset", entry.dataOffset},
        {"stored_size", entry.storedSize},
        {"installed_size", InstalledSize(entry)},
        {"name", TextInUtf8(EntryName(entry), codePage)},
        {"installed_path", paths[i].empty() ? nlohmann::json(nullptr)
                                            : nlohmann::json(TextInUtf8(paths[i], codePage))},
    });
  }
  const nlohmann::json listing = {
      {"format", kListingFormat},
      {"title", TextInUtf8(contents.title, codePage)},
      {"text", TextInUtf8(contents.text, codePage)},
      {"numbering_base", contents.numberingBase},
      {"codepage", codePage},
      {"entries", entries},
  };
  std::printf("%s\n", listing.dump(2).c_str());
}

}  // namespace

void PrintContents(const InstallerFile& file, const ListOptions& options) {
  const InstallerContents& contents = file.contents();
  const unsigned codePage = options.codePage;
  const std::vector<std::string> paths = file.InstalledPaths(WindowsDirectory(options)).entries;
  if (options.json) {
    PrintJson(file, paths, codePage);
    return;
  }
  std::printf("title:          %s\n", Printable(contents.title, codePage).c_str());
  std::printf("text:           %zu bytes\n", contents.text.size());
  std::printf("numbering base: %u\n", contents.numberingBase);
  std::printf("entries:        %zu\n\n", contents.entries.size());
  std::printf("%5s  %-10s  %10s  %10s  %10s  %-12s  %-15s  %-4s  %s\n", "index", "storage",
              "offset", "stored", "installed", "role", "name", "kind", "installed as");
  std::uint64_t stored = 0;
  std::uint64_t installed = 0;
  for (std::size_t i = 0; i < contents.entries.size(); ++i) {
    const CatalogueEntry& entry = contents.entries[i];
    const std::string path =
        paths[i].empty() ? "(not installed: no name that fits)" : Printable(paths[i], codePage);
    std::printf(
        "%5zu  %-10s  %10u  %10u  %10u  %-12s  %-15s  %-4s  %s\n", i, StorageText(entry),
        entry.dataOffset, entry.storedSize, InstalledSize(entry), EntryRole(i).c_str(),
        Printable(EntryName(entry), codePage).c_str(),
        Printable(entry.kind == 0 ? "0" : std::string(1, static_cast<char>(entry.kind)), codePage)
            .c_str(),
        path.c_str());
    stored += entry.storedSize;
    installed += InstalledSize(entry);
  }
  std::printf("%5s  %-10s  %10s  %10llu  %10llu\n", "total", "", "",
              static_cast<unsigned long long>(stored), static_cast<unsigned long long>(installed));
}

int ListCommand(const std::filesystem::path& installer, const ListOptions& options) {
  PrintContents(InstallerFile(installer), options);
  return 0;
}

}  // namespace pack
