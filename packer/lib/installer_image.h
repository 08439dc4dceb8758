// Writers of payloads and of small PE32 installer files.
//
// The tests and the packer's commands make their installer files here. A
// payload is the installer's first resource: a text, a 260-byte title, the
// numbering base and the catalogue of 28-byte records; each record names its
// entry's bytes by an absolute offset in the installer file, behind the image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "payload/payload_format.h"
#include "payload/pe_format.h"

namespace pack {

using Bytes = std::vector<std::uint8_t>;

// One 28-byte catalogue record as it is stored.
struct CatalogueRecord {
  std::uint32_t dataOffset = 0;
  std::uint32_t storedSize = 0;
  std::uint32_t decodedSize = 0;  // 0: stored as is; otherwise the LZHUF stream's decoded size
  std::string name;               // up to 15 bytes; a shorter name is NUL-padded
  std::uint8_t kind = 0;
};

struct PayloadLayout {
  std::string text;   // at most 65,535 bytes, stored without a NUL
  std::string title;  // at most 260 bytes; a shorter title is NUL-padded
  std::uint16_t numberingBase = 1;
  std::vector<CatalogueRecord> records;  // every storedSize not 0
  // The record that ends the catalogue. Its storedSize is forced to 0; its
  // other fields are written as given. Without one the payload simply ends
  // after the last record (a damaged payload, for tests).
  std::optional<CatalogueRecord> terminator = CatalogueRecord{};
};

// The payload's bytes. Throws std::invalid_argument for a text, title or name
// that does not fit its field, or a record with storedSize 0.
Bytes WritePayload(const PayloadLayout& layout);

// A resource's type or name: a number, or a name (written as UTF-16 in the
// resource section's string area).
using ResourceId = std::variant<std::uint16_t, std::string>;

struct Resource {
  ResourceId type;
  ResourceId name;
  std::uint16_t language = 0x0409;
  Bytes data;
  std::uint32_t codePage = 0;  // the data entry's CodePage, kept as the resource compiler wrote it
  bool operator==(const Resource&) const = default;
};

// The bytes of a resource section whose first byte will lie at the relative
// virtual address `sectionRva`: the tree of `resources` in tree order (named
// before numbered, names by case-insensitive text, numbers ascending, as the
// platform's resource compiler sorts them), each subdirectory's offset naming
// its 16-byte header, then the name strings, the data entries and the data
// (8-aligned). Throws std::invalid_argument for a resource given twice, two
// names that differ only in case, an empty or invalid name, or a section that
// would not fit below 2 GiB.
Bytes WriteResourceSection(const std::vector<Resource>& resources, std::uint32_t sectionRva);

struct PeLayout {
  // Sections written before and after the resource section, each with its raw
  // bytes. A section named ".text" is marked as code (and is the entry point),
  // every other one as read-only initialised data.
  struct Section {
    std::string name;  // at most 8 bytes
    Bytes data;
  };
  std::vector<Section> sectionsBefore;
  std::vector<Section> sectionsAfter;  // such as the ".reloc" that a linker puts last
  std::string resourceSectionName = pe::ResourceSectionName;  // at most 8 bytes
  // Addresses of the resource section. 0 means "next free, aligned"; a given
  // address must be aligned (0x1000 in memory, 0x200 in the file) and lie past
  // the earlier sections; the file is padded with zeros up to the raw offset.
  std::uint32_t resourceVirtualAddress = 0;
  std::uint32_t resourceRawOffset = 0;
  // What the optional header's resource data directory says; unset means the
  // resource section's own address and size.
  std::optional<std::uint32_t> resourceDirectoryAddress;
  // Resources in any order: the writer sorts them into tree order (named
  // before numbered, names by case-insensitive text, numbers ascending), as
  // the platform's resource compiler does.
  std::vector<Resource> resources;
  // A signature's certificate table: written behind the last section (8-aligned)
  // and named by the certificate data directory (a file offset, not an address).
  Bytes certificate;
};

// A PE32 image (DOS header with e_lfanew, signature, file header, 224-byte
// optional header, section table, section data). Throws std::invalid_argument
// for a layout that cannot be written (overlapping addresses, a long name).
Bytes WritePeImage(const PeLayout& layout);

// An entry of an installer file to build.
struct InstallerEntry {
  enum class Storage { Stored, Compressed, Smaller };
  Bytes bytes;                         // the file's own bytes
  Storage storage = Storage::Smaller;  // Smaller: compressed when that is smaller
  std::string name;                    // media file name, up to 15 bytes
  std::uint8_t kind = '_';
};

struct InstallerLayout {
  std::string text;
  std::string title;
  std::uint16_t numberingBase = 1;
  std::vector<InstallerEntry> entries;
  // Resources that follow the payload (icon, dialogs ...). The payload itself
  // is always the first resource in tree order, under the named type below.
  std::vector<Resource> otherResources;
  std::string payloadType = PayloadTypeName;
};

// A complete installer file: a PE32 image whose first resource is the payload,
// followed by every entry's bytes (stored or compressed) at the absolute
// offsets its record gives, with the checksum of the whole file set.
Bytes WriteInstallerFile(const InstallerLayout& layout);

// The pieces that every installer file is made of, shared by the writer above
// and by the packing into a real stub (stub_packer.h).

// An installer's payload and each entry's bytes as the file stores them. The
// records' dataOffset stay 0 until PlaceEntries gives them their place.
struct PreparedEntries {
  PayloadLayout payload;
  std::vector<Bytes> stored;  // one per record, in catalogue order
};

// Decides each entry's storage (compressing it where its Storage asks) and
// makes its record. Throws std::invalid_argument for an entry without bytes
// (its storedSize 0 would end the catalogue) or one that does not fit 32 bits.
PreparedEntries PrepareEntries(const InstallerLayout& layout);

// Gives every record the offset of its bytes when the entries follow one
// another, in catalogue order, from the file offset `first`; returns the file
// size after the last. The payload's size does not depend on the offsets, so
// an image written before the entries are placed has the size of the final one.
// Throws std::invalid_argument when the file would pass 4 GiB.
std::uint64_t PlaceEntries(PreparedEntries& entries, std::uint64_t first);

// Appends every entry's stored bytes, in catalogue order.
void AppendEntries(Bytes& file, const PreparedEntries& entries);

// Writes the PE checksum of the whole file, entries included, into the
// optional header's CheckSum field at `field`; the installer checks itself
// against it. Throws std::invalid_argument for a file of 4 GiB or more.
void SetPeChecksum(Bytes& file, std::size_t field);

// The payload as the installer's first resource: the layout's named type, name
// 1, language 0x0409.
Resource PayloadResource(const InstallerLayout& layout, Bytes payload);

// Throws std::invalid_argument when one of `resources` has a named type that
// sorts at or before `payloadType`: the installer takes the first resource in
// tree order, so the payload's type must come first.
void CheckPayloadComesFirst(const std::string& payloadType, const std::vector<Resource>& resources);

}  // namespace pack
