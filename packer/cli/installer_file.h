// An installer file on the Linux host, opened for the packer's reading
// commands through the installer's own payload reader and decoder.
//
// The file is put on a private simulated machine as the running program
// (C:\SETUP.EXE, a link to the real file), so OpenPayload, the catalogue walk
// and DecodeEntryToFile read it exactly as the installer reads itself.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "packer/lib/bytes.h"
#include "packer/lib/code_page.h"
#include "packer/lib/installed_paths.h"
#include "payload/installer_integrity.h"
#include "payload/payload.h"

namespace pack {

// The payload's texts (the title, the text, the entries' names) are bytes in
// the ANSI code page of the machine that installs it, as the installer reads
// them.
struct InstallerContents {
  std::string title;
  std::string text;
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

// The reading commands' name for standard input.
inline const std::filesystem::path kStandardInput = "-";

class InstallerFile {
 public:
  // Throws std::runtime_error when the file cannot be read, or when the
  // installer's own check does not read its first resource as a payload
  // (the bare stub, a file cut short), with the fault that check finds. A
  // file whose CheckSum does not match is read as it is. `path`
  // kStandardInput reads the file from standard input.
  explicit InstallerFile(const std::filesystem::path& path);
  InstallerFile(const InstallerFile&) = delete;
  InstallerFile& operator=(const InstallerFile&) = delete;

  const InstallerContents& contents() const { return contents_; }
  // The file as messages name it: as it was given, or "standard input".
  const std::string& name() const { return name_; }
  // The installer's own check of the file, as it makes it before it asks
  // anything.
  InstallerFileState State() const { return state_; }

  // Writes entry `index`'s installed bytes to `target` (a host path whose
  // folder exists). Throws std::runtime_error when they cannot be written
  // whole (a damaged entry, a full disk); the target is then removed.
  void Extract(std::size_t index, const std::filesystem::path& target) const;

  // The full path every entry and the log are installed to on a machine
  // whose Windows directory is `windowsDirectory` (bytes in its code page),
  // named by the installer's rules from the title; an empty path for one
  // that the installer would not write, its name being empty or too long.
  InstalledPlaces InstalledPaths(const std::string& windowsDirectory) const;

  // What its program lacks of the installer program's resources, as
  // ProgramProblemOfFile says (below), and throwing as it does.
  std::string ProgramProblem() const;

  // The first `most` of entry `index`'s bytes as the file stores them
  // (compressed or not), all of them when there are fewer. Throws
  // std::runtime_error when those cannot be read whole.
  std::string StoredBytes(std::size_t index, std::size_t most) const;

 private:
  TemporaryFolder machineFolder_;
  std::string name_;
  std::filesystem::path path_;
  InstallerContents contents_;
  InstallerFileState state_ = InstallerSound;
};

// Whether `file` holds a payload at all, as the installer finds it (a
// first resource to read as one); looked at on a private machine, which is
// gone again when this returns.
bool HoldsPayload(const std::filesystem::path& file);

// The bytes of `file` up to the end of its PE image: its headers and its
// sections' data, not the payload's entries behind them, which may be large.
// The whole file when its headers cannot tell (ParsePeImage then says why).
Bytes ImageOfFile(const std::filesystem::path& file);

// What the program of installer file `file` lacks of the installer
// program's resources (installer_program.h); empty when it is the installer
// program. Throws std::invalid_argument, saying why, when its resources
// cannot be read.
std::string ProgramProblemOfFile(const std::filesystem::path& file);

// What the installer's own check found, in words: why a file is not a
// sound installer, beginning with what it is taken for ("not an installer",
// "damaged").
std::string FaultText(InstallerFileState state);

// Bytes from outside (a title, a name) as they are shown, so that they cannot
// steer the terminal: in UTF-8 from `codePage`, with a byte that does not
// convert and every control character (C0, DEL and C1) as \xNN.
std::string Printable(const std::string& text, unsigned codePage);

// A payload text (bytes in `codePage`) in UTF-8 that stays valid UTF-8 and
// gives every byte back: a byte that does not convert becomes the character
// of the same number, U+0080 to U+00FF, as if it were read as Latin-1.
std::string TextInUtf8(std::string_view text, unsigned codePage);

// An entry's kind byte as build takes it: "0" for the byte 0, else the
// character (in UTF-8 as above).
std::string KindText(BYTE kind, unsigned codePage);

// The role of a catalogue entry, which follows from its index.
std::string EntryRole(std::size_t index);

// The entry's name as stored: up to 15 bytes, up to its first NUL.
std::string EntryName(const CatalogueEntry& entry);

}  // namespace pack
