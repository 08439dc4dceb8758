// Reads and writes of a whole span at a file offset, for the packer's own
// files (the installer being written, the cache's streams): the system's
// calls may move fewer bytes than asked, or be interrupted, and these go on
// until all have moved. False when a call fails (errno says why) or, for a
// read, when the file ends first (errno EIO) or, for a write, when the disk
// takes nothing more (errno ENOSPC).
#pragma once

#include <cstdint>
#include <span>

namespace pack {

bool ReadWholeAt(int fd, std::span<std::uint8_t> into, std::uint64_t at);
bool WriteWholeAt(int fd, std::span<const std::uint8_t> bytes, std::uint64_t at);

}  // namespace pack
