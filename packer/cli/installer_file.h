// An installer file on the Linux host, opened for the packer's reading
// commands through the installer's own payload reader and decoder.
//
// The file is put on a private simulated machine as the running program
// (C:\SETUP.EXE, a link to the real file), so OpenPayload, the catalogue walk
// and DecodeEntryToFile read it exactly as the installer reads itself.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "payload/payload.h"

namespace pack {

struct InstallerContents {
  std::string title;
  WORD textLength = 0;
  WORD numberingBase = 0;
  std::vector<CatalogueEntry> entries;
};

class InstallerFile {
 public:
  // Throws std::runtime_error when the file cannot be read or holds no payload.
  explicit InstallerFile(const std::filesystem::path& path);
  ~InstallerFile();
  InstallerFile(const InstallerFile&) = delete;
  InstallerFile& operator=(const InstallerFile&) = delete;

  const InstallerContents& contents() const { return contents_; }

  // Writes entry `index`'s installed bytes to `target` (a host path whose
  // folder exists). Throws std::runtime_error when they cannot be written.
  void Extract(std::size_t index, const std::filesystem::path& target) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path machineFolder_;
  InstallerContents contents_;
};

// The role of a catalogue entry, which follows from its index.
std::string EntryRole(std::size_t index);

// The entry's name as stored: up to 15 bytes, up to its first NUL.
std::string EntryName(const CatalogueEntry& entry);

}  // namespace pack
