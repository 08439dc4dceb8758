// The simulated Windows machine that the installer's code runs on in host
// builds: what a test or the packer sets up before the installer's code runs,
// and what it reads back afterwards.
//
// Drive-letter paths map to folders on the host ("C:\WINDOWS\x" lies in the
// folder of drive C); names are matched without regard to case, as on
// Windows. Nothing here is part of the installer: the installer's code sees
// only the Windows and C-library calls declared in platform/.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Starts a fresh machine in `folder`: drive C is folder/c, the Windows
// directory C:\WINDOWS exists, no module file is set, every record and
// injected failure is cleared. Handles still open are closed.
void ResetMachine(const std::filesystem::path& folder);

// Maps a drive letter to a host folder (which must exist).
void MapDrive(char letter, const std::filesystem::path& hostFolder);

// The host path of a Windows path, or nothing for a path the machine cannot
// name (no drive letter, an unmapped drive). `..` never leaves the drive.
std::optional<std::filesystem::path> HostPath(std::string_view windowsPath);

// What GetModuleFileNameA reports as the program's own file.
void SetModuleFileName(std::string windowsPath);

// One fread or fwrite through the C streams, in bytes.
struct StreamTransfer {
  enum class Kind { Read, Write };
  Kind kind;
  std::size_t requested;
  std::size_t moved;
};
const std::vector<StreamTransfer>& StreamTransfers();
void ClearStreamTransfers();

// From now on fwrite moves at most `bytes` bytes in all; the write that
// crosses the limit comes up short.
void LimitStreamWrites(std::size_t bytes);

// Handles of the simple file interface and C streams still open.
std::size_t OpenFileCount();

}  // namespace sim
