// saverpack extract: every entry's installed bytes into a folder, one file
// per entry, named by index and role (media files by their stored name, made
// safe for any file system).
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

#include "commands.h"
#include "installer_file.h"
#include "verbosity.h"

namespace pack {

namespace {

std::string FileNameFor(std::size_t index, const CatalogueEntry& entry) {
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

}  // namespace

int ExtractCommand(const std::filesystem::path& installer, const std::filesystem::path& folder) {
  const InstallerFile file(installer);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::runtime_error(folder.string() + ": cannot create the folder");
  const auto& entries = file.contents().entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto target = folder / FileNameFor(i, entries[i]);
    file.Extract(i, target);
    if (verbosity != Verbosity::Quiet) std::printf("%s\n", target.string().c_str());
  }
  return 0;
}

}  // namespace pack
