// The numbers of the PE32 format that the packer's writers and the stub
// packer share: header and entry sizes, the data directories it touches, and
// the resource tree's records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pack::pe {

inline constexpr std::size_t kFileHeaderSize = 20;
// The PE32 optional header with its 16 data directories; the installer's
// locator skips exactly this many bytes.
inline constexpr std::uint16_t kOptionalHeaderSize = 224;
inline constexpr std::size_t kSectionHeaderSize = 40;
inline constexpr std::size_t kSectionNameSize = 8;
inline constexpr std::uint32_t kDataDirectoryCount = 16;
inline constexpr std::size_t kResourceDirectoryIndex = 2;
inline constexpr std::size_t kCertificateDirectoryIndex = 4;
inline constexpr std::uint16_t kMachineI386 = 0x014C;
inline constexpr std::uint16_t kPe32Magic = 0x010B;
// The optional header's CheckSum field, from the header's start.
inline constexpr std::size_t kCheckSumField = 64;

// Resource tree: a directory's 16-byte header, its 8-byte entries, the
// 16-byte data entries; the high bit of an entry's field marks a name (in
// its first half) or a subdirectory (in its second).
inline constexpr std::uint32_t kResourceDirectorySize = 16;
inline constexpr std::uint32_t kResourceEntrySize = 8;
inline constexpr std::uint32_t kResourceDataEntrySize = 16;
inline constexpr std::uint32_t kHighBit = 0x80000000;

}  // namespace pack::pe
