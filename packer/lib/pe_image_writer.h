// The PE image writer: small PE32 images for i386 made whole from a layout,
// the installer files of WriteInstallerFile and the stand-in stubs of the
// tests among them.
//
// Used by the installer writer (installer_writer.h), by the tests and by the
// fuzz corpus. Relies on the resource section writer for the image's
// resources, on bytes.h, and on payload/pe_format.h for every field's place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packer/lib/bytes.h"
#include "packer/lib/resource_section.h"
#include "payload/pe_format.h"

namespace pack {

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

// Where every image that WritePeImage writes has its NT headers (right behind
// the bare DOS header) and its optional header's CheckSum, as file offsets.
inline constexpr std::uint32_t kPeImageNtHeadersOffset = pe::DosHeaderSize;
inline constexpr std::size_t kPeImageCheckSumOffset =
    kPeImageNtHeadersOffset + pe::SignatureSize + pe::FileHeaderSize + pe::CheckSumField;

}  // namespace pack
