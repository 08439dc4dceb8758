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
};

struct PeLayout {
  // Sections written before the resource section, each with its raw bytes. A
  // section named ".text" is marked as code (and is the entry point), every
  // other one as read-only initialised data.
  struct Section {
    std::string name;  // at most 8 bytes
    Bytes data;
  };
  std::vector<Section> sectionsBefore;
  std::string resourceSectionName = ".rsrc";  // at most 8 bytes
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
  std::string payloadType = "PAYLOAD";
};

// A complete installer file: a PE32 image whose first resource is the payload,
// followed by every entry's bytes (stored or compressed) at the absolute
// offsets its record gives.
Bytes WriteInstallerFile(const InstallerLayout& layout);

}  // namespace pack
