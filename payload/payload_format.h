// The payload's layout in numbers, in one place for both directions: the
// installer's payload reader and its check of its own file (payload/), and
// the packer's payload writer (packer/lib/). Plain fixed-width constants, no
// platform types, so that the installer and the host tools include the same
// header.
//
// Payload, from its first byte (little-endian, no gaps); the payload header
// is everything before the catalogue:
//   0                 textLength      u16, bytes of text; 0: no text
//   2                 text            textLength bytes, no terminating NUL
//   2 + textLength    title           260 bytes, up to the first NUL
//   262 + textLength  numberingBase   u16, base of the media file numbers
//   264 + textLength  catalogue       28-byte records, ended by the first
//                                     record whose storedSize is 0
// The entries' bytes lie elsewhere in the installer file, each at its record's
// absolute dataOffset.
#pragma once

#include <cstdint>

// The payload header.
inline constexpr std::uint32_t TextLengthSize = 2;
inline constexpr std::uint32_t TitleFieldSize = 260;
inline constexpr std::uint32_t NumberingBaseSize = 2;

// A catalogue record: its size and its fields' offsets from its start.
inline constexpr std::uint32_t CatalogueEntrySize = 28;
inline constexpr std::uint32_t EntryDataOffsetField = 0;   // u32
inline constexpr std::uint32_t EntryStoredSizeField = 4;   // u32
inline constexpr std::uint32_t EntryDecodedSizeField = 8;  // u32
inline constexpr std::uint32_t EntryNameField = 12;        // EntryNameSize bytes, NUL-padded
inline constexpr std::uint32_t EntryNameSize = 15;
inline constexpr std::uint32_t EntryKindField = 27;  // u8
static_assert(EntryNameField + EntryNameSize == EntryKindField &&
              EntryKindField + 1 == CatalogueEntrySize);

// The installer's reach in its own file. It seeks with signed 32-bit offsets
// and decodes with a signed 32-bit count, so every byte it reads lies below
// EntryReach, and no entry is that large (2 GiB); it adds the installed
// sizes up in 32 bits, so all of them together come to less than TotalReach
// (4 GiB). The installer's check of its file, its readers and the packer all
// hold files to these two.
inline constexpr std::uint32_t EntryReach = 0x80000000;
inline constexpr std::uint64_t TotalReach = 0x100000000;
static_assert(EntryReach == std::uint64_t{1} << 31 && TotalReach == std::uint64_t{1} << 32);

// The name of the resource type under which the packer stores the payload.
// A named type sorts before every numbered one, so the payload comes first.
// The installer looks at no type: whatever resource comes first is read as
// its payload (the bare stub's first is its icon, which reads as none).
inline constexpr char PayloadTypeName[] = "PAYLOAD";
