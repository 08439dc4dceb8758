// The numbers of the PE32 format that the installer file is built on, in one
// place for both directions: the installer's payload locator and its check of
// its own file (payload/), and the packer's PE writers, its reader of stubs
// and the packing into a stub (packer/lib/). Plain fixed-width constants, no
// platform types, so that the installer and the host tools include the same
// header.
//
// Every structure's fields are given as offsets from the structure's start
// (the suffix Field), all little-endian; 16 or 32 bits as noted.
//
//   DOS header        at 0; LfanewField gives the file offset of the signature
//   PE signature      "PE\0\0", followed at once by
//   file header       FileHeaderSize bytes
//   optional header   OptionalHeaderSize bytes for a PE32 image, its data
//                     directories last
//   section table     SectionHeaderSize bytes a section
//   resource tree     at the start of the resource section: directories
//                     (a header and its entries) and data entries
#pragma once

#include <cstdint>

namespace pe {

// DOS header.
inline constexpr std::uint32_t DosHeaderSize = 64;
inline constexpr char DosSignature[2] = {'M', 'Z'};  // at 0
inline constexpr std::uint32_t LfanewField = 60;     // u32 e_lfanew

inline constexpr std::uint32_t SignatureSize = 4;
inline constexpr char Signature[SignatureSize] = {'P', 'E', '\0', '\0'};

// File header.
inline constexpr std::uint32_t FileHeaderSize = 20;
inline constexpr std::uint32_t MachineField = 0;                // u16
inline constexpr std::uint32_t NumberOfSectionsField = 2;       // u16
inline constexpr std::uint32_t PointerToSymbolTableField = 8;   // u32 file offset; 0: none
inline constexpr std::uint32_t NumberOfSymbolsField = 12;       // u32
inline constexpr std::uint32_t SizeOfOptionalHeaderField = 16;  // u16
inline constexpr std::uint32_t FileCharacteristicsField = 18;   // u16

inline constexpr std::uint16_t MachineI386 = 0x014C;
// File characteristics.
inline constexpr std::uint16_t RelocationsStripped = 0x0001;
inline constexpr std::uint16_t ExecutableImage = 0x0002;
inline constexpr std::uint16_t Machine32Bit = 0x0100;
inline constexpr std::uint16_t DllImage = 0x2000;

// One record of the COFF symbol table, which PointerToSymbolTableField names;
// the string table follows the last record, its u32 size first.
inline constexpr std::uint32_t CoffSymbolSize = 18;

// Optional header of a PE32 image, with its 16 data directories.
inline constexpr std::uint32_t OptionalHeaderSize = 224;
inline constexpr std::uint32_t MagicField = 0;                         // u16
inline constexpr std::uint32_t SizeOfCodeField = 4;                    // u32
inline constexpr std::uint32_t SizeOfInitializedDataField = 8;         // u32
inline constexpr std::uint32_t AddressOfEntryPointField = 16;          // u32
inline constexpr std::uint32_t BaseOfCodeField = 20;                   // u32
inline constexpr std::uint32_t BaseOfDataField = 24;                   // u32
inline constexpr std::uint32_t ImageBaseField = 28;                    // u32
inline constexpr std::uint32_t SectionAlignmentField = 32;             // u32
inline constexpr std::uint32_t FileAlignmentField = 36;                // u32
inline constexpr std::uint32_t MajorOperatingSystemVersionField = 40;  // u16
inline constexpr std::uint32_t MajorSubsystemVersionField = 48;        // u16
inline constexpr std::uint32_t SizeOfImageField = 56;                  // u32
inline constexpr std::uint32_t SizeOfHeadersField = 60;                // u32
inline constexpr std::uint32_t CheckSumField = 64;                     // u32
inline constexpr std::uint32_t CheckSumSize = 4;
inline constexpr std::uint32_t SubsystemField = 68;            // u16
inline constexpr std::uint32_t SizeOfStackReserveField = 72;   // u32
inline constexpr std::uint32_t SizeOfStackCommitField = 76;    // u32
inline constexpr std::uint32_t SizeOfHeapReserveField = 80;    // u32
inline constexpr std::uint32_t SizeOfHeapCommitField = 84;     // u32
inline constexpr std::uint32_t NumberOfRvaAndSizesField = 92;  // u32
// The data directories: DataDirectoryCount of them, each an address (a
// relative virtual address; a file offset for the certificate table) and a
// size.
inline constexpr std::uint32_t DataDirectoriesField = 96;
inline constexpr std::uint32_t DataDirectorySize = 8;
inline constexpr std::uint32_t DataDirectoryAddressField = 0;  // u32
inline constexpr std::uint32_t DataDirectorySizeField = 4;     // u32
inline constexpr std::uint32_t DataDirectoryCount = 16;
inline constexpr std::uint32_t ResourceDirectoryIndex = 2;
inline constexpr std::uint32_t CertificateDirectoryIndex = 4;

inline constexpr std::uint16_t Pe32Magic = 0x010B;
inline constexpr std::uint16_t Pe32PlusMagic = 0x020B;  // a 64-bit image
inline constexpr std::uint16_t SubsystemWindowsGui = 2;
inline constexpr std::uint16_t SubsystemWindowsCui = 3;  // a console program

// Section header. Its Name, at 0, is NUL-padded, with no NUL when it is full.
inline constexpr std::uint32_t SectionHeaderSize = 40;
inline constexpr std::uint32_t SectionNameSize = 8;
inline constexpr std::uint32_t VirtualSizeField = 8;              // u32
inline constexpr std::uint32_t VirtualAddressField = 12;          // u32
inline constexpr std::uint32_t SizeOfRawDataField = 16;           // u32
inline constexpr std::uint32_t PointerToRawDataField = 20;        // u32
inline constexpr std::uint32_t SectionCharacteristicsField = 36;  // u32

// Section characteristics.
inline constexpr std::uint32_t ContainsCode = 0x00000020;
inline constexpr std::uint32_t ContainsInitializedData = 0x00000040;
inline constexpr std::uint32_t MemoryExecute = 0x20000000;
inline constexpr std::uint32_t MemoryRead = 0x40000000;

// The section that holds the resource tree, and the bytes of its name that
// tell it from every other (the NUL included).
inline constexpr const char* ResourceSectionName = ".rsrc";
inline constexpr std::uint32_t ResourceSectionNameBytes = 6;
static_assert(ResourceSectionName[ResourceSectionNameBytes - 1] == '\0' &&
              ResourceSectionName[ResourceSectionNameBytes - 2] != '\0' &&
              ResourceSectionNameBytes <= SectionNameSize);

// Resource tree. Offsets within it count from the resource section's start.
// A directory: its header, then its entries, those with names first.
inline constexpr std::uint32_t ResourceDirectorySize = 16;
inline constexpr std::uint32_t NumberOfNamedEntriesField = 12;  // u16
inline constexpr std::uint32_t NumberOfIdEntriesField = 14;     // u16
// A directory entry.
inline constexpr std::uint32_t ResourceEntrySize = 8;
inline constexpr std::uint32_t ResourceEntryNameField = 0;          // u32 name or number
inline constexpr std::uint32_t ResourceEntryOffsetToDataField = 4;  // u32 offset in the tree
// The high bit of an entry's fields: in its name, that the rest is the offset
// of a name (a u16 count, then that many UTF-16 units); in its OffsetToData,
// that the rest is the offset of a subdirectory rather than a data entry.
inline constexpr std::uint32_t ResourceHighBit = 0x80000000;
// A data entry: where a resource's bytes are and how many.
inline constexpr std::uint32_t ResourceDataEntrySize = 16;
inline constexpr std::uint32_t DataEntryAddressField = 0;   // u32 relative virtual address
inline constexpr std::uint32_t DataEntrySizeField = 4;      // u32
inline constexpr std::uint32_t DataEntryCodePageField = 8;  // u32

}  // namespace pe
