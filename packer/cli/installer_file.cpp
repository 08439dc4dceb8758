// An installer file read for the packer's commands, on a private simulated
// machine, with the installer's own reader, copy and decoder.
#include "packer/cli/installer_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "decode/entry_extraction.h"
#include "packer/cli/unreadable_file.h"
#include "packer/lib/code_page.h"
#include "packer/lib/installed_paths.h"
#include "packer/lib/installer_program.h"
#include "packer/lib/pe_reader.h"
#include "payload/installer_integrity.h"
#include "payload/payload_locator.h"
#include "platform/files.h"
#include "platform/host/machine.h"
#include "platform/program_file.h"

namespace pack {

namespace {

constexpr const char* kProgramPath = "C:\\SETUP.EXE";
// The drive that the extraction's targets lie on.
constexpr char kTargetDrive = 'T';
// Stored entries are copied in pieces of this size.
constexpr UINT kCopyBufferSize = 64 * 1024;

// Makes `folder` the simulated machine, with `file` as its running program.
void PutOnPrivateMachine(const std::filesystem::path& folder, const std::filesystem::path& file) {
  sim::ResetMachine(folder);
  std::filesystem::create_symlink(file, *sim::HostPath(kProgramPath));
  sim::SetModuleFileName(kProgramPath);
}

}  // namespace

bool HoldsPayload(const std::filesystem::path& file) {
  const TemporaryFolder folder;
  PutOnPrivateMachine(folder.path(), std::filesystem::absolute(file));
  return ExamineInstallerFile() != InstallerWithoutPayload;
}

std::string FaultText(InstallerFileState state) {
  switch (state) {
    case InstallerSound:
      return "sound";
    case InstallerWithoutPayload:
      return "not an installer (no payload found in the file)";
    // The payload is whatever resource comes first: a program that has no
    // payload (the bare stub) offers another resource in its place, which
    // reads as a catalogue no sound file has, as a file cut short does.
    case InstallerCatalogueCut:
      return "not an installer, or one cut short: its first resource holds no catalogue that "
             "ends inside the file";
    case InstallerEntryOutside:
      return "not an installer, or one cut short: an entry's stored bytes run past the end of "
             "the file";
    case InstallerSizesTooLarge:
      return "not an installer, or a damaged one: the installed sizes pass " + GibText(TotalReach) +
             ", or an entry is too large to decode";
    case InstallerChecksumWrong:
      return "damaged: the file does not match its PE checksum (changed or damaged on its way)";
  }
  return "unknown fault";
}

namespace {

void Escape(unsigned value, std::string& shown) {
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02X", value);
  shown += escape;
}

}  // namespace

std::string Printable(const std::string& text, unsigned codePage) {
  const std::string utf8 = FromCodePageShowing(text, codePage, [](unsigned char byte) {
    std::string shown;
    Escape(byte, shown);
    return shown;
  });
  std::string shown;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0u;
    if (byte < 0x20 || byte == 0x7F) {
      Escape(byte, shown);
    } else if (byte == 0xC2 && next >= 0x80 && next < 0xA0) {
      Escape(next, shown);
      ++i;
    } else {
      shown += utf8[i];
    }
  }
  return shown;
}

Bytes ImageOfFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const auto readUpTo = [&](std::uint64_t size) {
    Bytes bytes(static_cast<std::size_t>(size));
    in.clear();
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
  };
  std::error_code error;
  const std::uint64_t fileSize = std::filesystem::file_size(file, error);
  if (error) return {};
  // A linker writes an image's headers and section table in its first page.
  const std::optional<std::uint64_t> end =
      ImageEnd(readUpTo(std::min<std::uint64_t>(fileSize, 4096)));
  return readUpTo(std::min(end.value_or(fileSize), fileSize));
}

std::string ProgramProblemOfFile(const std::filesystem::path& file) {
  return InstallerProgramProblem(ReadPeResources(ImageOfFile(file)));
}

std::string EntryRole(std::size_t index) {
  switch (index) {
    case 0:
      return "screen saver";
    case 1:
      return "companion";
    case 2:
      return "uninstaller";
    default:
      return "media";
  }
}

std::string TextInUtf8(std::string_view text, unsigned codePage) {
  return FromCodePageShowing(text, codePage, [](unsigned char byte) {
    // U+0080 to U+00FF in two bytes of UTF-8.
    return std::string{static_cast<char>(0xC0 | byte >> 6),
                       static_cast<char>(0x80 | (byte & 0x3F))};
  });
}

std::string KindText(BYTE kind, unsigned codePage) {
  return kind == 0 ? "0" : TextInUtf8(std::string(1, static_cast<char>(kind)), codePage);
}

std::string EntryName(const CatalogueEntry& entry) {
  return std::string(entry.name, strnlen(entry.name, EntryNameSize));
}

TemporaryFolder::TemporaryFolder() {
  std::string folder = (std::filesystem::temp_directory_path() / "saverpack-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = folder;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

InstallerFile::InstallerFile(const std::filesystem::path& given)
    : name_(given == kStandardInput ? "standard input" : given.string()) {
  // Standard input is read whole into a file of the private machine's, so
  // that it can be read as the installer reads itself: at any offset.
  std::filesystem::path path = given;
  if (given == kStandardInput) {
    path = machineFolder_.path() / "standard-input.exe";
    std::ofstream out(path, std::ios::binary);
    out << std::cin.rdbuf();
    out.close();
    if (!out || std::cin.bad()) throw std::runtime_error("cannot read the installer from " + name_);
  }
  RequireReadableFile(path);
  std::error_code error;
  const auto real = std::filesystem::canonical(path, error);
  if (error || !std::filesystem::is_regular_file(real))
    throw std::runtime_error(CannotReadFile(path));
  path_ = real;
  PutOnPrivateMachine(machineFolder_.path(), real);

  // What the installer's own check does not read as a payload (the bare
  // stub's icon, a file cut short) has no catalogue to read; a file that is
  // only not the one its CheckSum was written for is read as it is.
  state_ = ExamineInstallerFile();
  const HFILE payload = state_ == InstallerSound || state_ == InstallerChecksumWrong
                            ? OpenCatalogue(&contents_.numberingBase)
                            : HFILE_ERROR;
  if (payload == HFILE_ERROR) throw std::runtime_error(name_ + ": " + FaultText(state_));
  CatalogueEntry entry;
  while (NextCatalogueEntry(payload, &entry)) contents_.entries.push_back(entry);
  _lclose(payload);

  // The text as the installer's text dialog reads it.
  const HFILE text = OpenPayload();
  WORD textLength = 0;
  if (ReadTextLength(text, &textLength)) {
    contents_.text.resize(textLength);
    // A text that cannot be read whole is not shown at all.
    if (_lread(text, contents_.text.data(), textLength) != textLength) contents_.text.clear();
  }
  _lclose(text);
  char title[TitleBufferSize] = {};
  ReadTitle(title);
  contents_.title = title;
}

void InstallerFile::Extract(std::size_t index, const std::filesystem::path& target) const {
  const CatalogueEntry& entry = contents_.entries.at(index);
  // The entry is written through the machine, as the installer writes it:
  // the target's folder becomes a drive of its own.
  sim::MapDrive(kTargetDrive, std::filesystem::absolute(target).parent_path());
  const std::string windowsTarget =
      std::string(1, kTargetDrive) + ":\\" + target.filename().string();
  bool written = false;
  if (entry.decodedSize == 0) {
    const HFILE installer = OpenProgramFile();
    std::vector<char> buffer(kCopyBufferSize);
    written = installer != HFILE_ERROR &&
              CopyStoredEntry(installer, entry.dataOffset, entry.storedSize, windowsTarget.c_str(),
                              buffer.data(), kCopyBufferSize);
    if (installer != HFILE_ERROR) _lclose(installer);
  } else {
    written = DecodeEntryToFile(nullptr, entry.dataOffset, entry.decodedSize, entry.storedSize,
                                windowsTarget.c_str()) == 1;
  }
  if (!written) {
    std::error_code error;
    std::filesystem::remove(target, error);
    throw std::runtime_error(
        target.string() + ": cannot be written whole (the entry is damaged, or the disk is full)");
  }
}

InstalledPlaces InstallerFile::InstalledPaths(const std::string& windowsDirectory) const {
  std::vector<EntryPlace> entries;
  for (const CatalogueEntry& entry : contents_.entries)
    entries.push_back({EntryName(entry), entry.kind});
  InstalledPlaces places =
      pack::InstalledPaths(contents_.title, windowsDirectory, contents_.numberingBase, entries);
  // What does not fit the installer's buffers, it does not install.
  for (std::string& path : places.entries) {
    if (!PathFits(path)) path.clear();
  }
  if (!PathFits(places.log)) places.log.clear();
  return places;
}

std::string InstallerFile::ProgramProblem() const {
  return ProgramProblemOfFile(path_);
}

std::string InstallerFile::StoredBytes(std::size_t index, std::size_t most) const {
  const CatalogueEntry& entry = contents_.entries.at(index);
  std::ifstream in(path_, std::ios::binary);
  std::string bytes(std::min<std::size_t>(entry.storedSize, most), '\0');
  in.seekg(entry.dataOffset);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!in) {
    throw std::runtime_error(path_.string() + ": entry " + std::to_string(index) +
                             " runs past the end of the file");
  }
  return bytes;
}

}  // namespace pack
