// saverpack list: the title, the text's length, the numbering base and every
// catalogue entry with its index, storage, sizes, name and kind, then the
// totals. The build command prints the same for the file it wrote.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "commands.h"
#include "installer_file.h"

namespace pack {

namespace {

std::string KindText(BYTE kind) {
  if (kind == 0) return "0";
  return Printable(std::string(1, static_cast<char>(kind)));
}

}  // namespace

void PrintContents(const InstallerFile& file) {
  const InstallerContents& contents = file.contents();
  std::printf("title:          %s\n", Printable(contents.title).c_str());
  std::printf("text:           %u bytes\n", contents.textLength);
  std::printf("numbering base: %u\n", contents.numberingBase);
  std::printf("entries:        %zu\n\n", contents.entries.size());
  std::printf("%5s  %-10s  %10s  %10s  %10s  %-12s  %-15s  %s\n", "index", "storage", "offset",
              "stored", "installed", "role", "name", "kind");
  std::uint64_t stored = 0;
  std::uint64_t installed = 0;
  for (std::size_t i = 0; i < contents.entries.size(); ++i) {
    const CatalogueEntry& entry = contents.entries[i];
    std::printf("%5zu  %-10s  %10u  %10u  %10u  %-12s  %-15s  %s\n", i,
                entry.decodedSize != 0 ? "compressed" : "stored", entry.dataOffset,
                entry.storedSize, InstalledSize(entry), EntryRole(i).c_str(),
                Printable(EntryName(entry)).c_str(), KindText(entry.kind).c_str());
    stored += entry.storedSize;
    installed += InstalledSize(entry);
  }
  std::printf("%5s  %-10s  %10s  %10llu  %10llu\n", "total", "", "",
              static_cast<unsigned long long>(stored), static_cast<unsigned long long>(installed));
}

int ListCommand(const std::filesystem::path& installer) {
  PrintContents(InstallerFile(installer));
  return 0;
}

}  // namespace pack
