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

#include "payload/installer_integrity.h"
#include "payload/payload.h"

namespace pack {

struct InstallerContents {
  std::string title;
  WORD textLength = 0;
  WORD numberingBase = 0;
  std::vector<CatalogueEntry> entries;
};

// A folder of its own in the system's temporary folder, removed with
// everything in it when the object goes, also when a constructor that holds
// it throws.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class InstallerFile {
 public:
  // Throws std::runtime_error when the file cannot be read, holds no payload,
  // or holds one whose catalogue cannot be read (then with the fault that the
  // installer's own check finds).
  explicit InstallerFile(const std::filesystem::path& path);
  InstallerFile(const InstallerFile&) = delete;
  InstallerFile& operator=(const InstallerFile&) = delete;

  const InstallerContents& contents() const { return contents_; }
  // The installer's own check of the file, as it makes it before it asks
  // anything.
  InstallerFileState State() const { return state_; }

  // Writes entry `index`'s installed bytes to `target` (a host path whose
  // folder exists). Throws std::runtime_error when they cannot be written
  // whole (a damaged entry, a full disk); the target is then removed.
  void Extract(std::size_t index, const std::filesystem::path& target) const;

 private:
  TemporaryFolder machineFolder_;
  std::filesystem::path path_;
  InstallerContents contents_;
  InstallerFileState state_ = InstallerSound;
};

// What the installer's own check found, in words: the fault of a damaged
// file.
const char* FaultText(InstallerFileState state);

// Bytes from outside (a title, a name) as they are shown, so that they cannot
// steer the terminal: anything but printable ASCII as \xNN.
std::string Printable(const std::string& text);

// The role of a catalogue entry, which follows from its index.
std::string EntryRole(std::size_t index);

// The entry's name as stored: up to 15 bytes, up to its first NUL.
std::string EntryName(const CatalogueEntry& entry);

}  // namespace pack
