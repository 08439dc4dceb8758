// The reader of PE32 images from outside: the headers and section table of a
// stub, and the resources of its resource tree; and, leniently, where any
// program's headers lie.
//
// Used by the stub packer (stub_packer.h), which packs into what it reads
// here and patches the fields it found, by the check of the programs an
// installer carries (program_check.h), by the reading commands, which read
// an installer file's image without its entries, and by the tests and the
// stub_packer fuzz target, which read packed files back. Relies on bytes.h and on the
// numbers of payload/pe_format.h. The bytes come from outside: every field is
// tested before it is used, and every refusal is a std::invalid_argument
// whose message says, for the person who gave the file, what is wrong with
// it.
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

// Refuses the file being read: throws std::invalid_argument with `why`.
[[noreturn]] void Refuse(const std::string& why);

// `value` as the messages write numbers of the file: 0x and upper-case hex.
std::string Hex(std::uint64_t value);

// UTF-16 text of the file (resource names, dialog texts) as UTF-8; refuses,
// naming `what`, a lone surrogate.
std::string Utf8FromUtf16(const std::u16string& units, const std::string& what);

// Reads of little-endian fields whose place has been checked already; the
// bound test, a refusal of a file cut short, is a last guard, never the first.
std::uint16_t U16(const Bytes& b, std::uint64_t at);
std::uint32_t U32(const Bytes& b, std::uint64_t at);

// A section as its header gives it.
struct PeSection {
  std::size_t headerAt = 0;  // file offset of its 40-byte header
  std::string name;          // up to the first NUL; 8 bytes when there is none
  std::uint32_t virtualSize = 0;
  std::uint32_t virtualAddress = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawOffset = 0;
  std::uint32_t characteristics = 0;
  std::uint64_t virtualEnd = 0;  // first address past it, SectionAlignment-aligned
};

// What ParsePeImage found in the headers; every offset is one into the file.
struct PeImage {
  std::size_t fileHeader = 0;
  std::size_t optionalHeader = 0;
  std::size_t sectionTable = 0;
  std::uint32_t sectionAlignment = 0;
  std::uint32_t fileAlignment = 0;
  std::uint32_t sizeOfHeaders = 0;
  std::vector<PeSection> sections;  // in the table's order, which is address order
  std::size_t resource = 0;         // index of the first section named ".rsrc"
  std::uint64_t rawEnd = 0;         // end of the headers and of every section's raw data

  const PeSection& rsrc() const { return sections[resource]; }
  std::size_t directory(std::size_t index) const {
    return optionalHeader + pe::DataDirectoriesField + pe::DataDirectorySize * index;
  }
};

// Where a program's headers lie, as its first bytes give them, before
// anything is judged of them: the file header after the PE signature that
// e_lfanew points at, and the optional header after it.
enum class PeStart {
  Found,
  NoMzHeader,     // the file does not begin with an MZ header
  NoPeSignature,  // e_lfanew points at no PE signature inside the file
};
struct PeHeaderPlaces {
  PeStart start = PeStart::NoMzHeader;
  std::uint64_t fileHeader = 0;
  std::uint64_t optionalHeader = 0;
};
PeHeaderPlaces FindPeHeaders(const Bytes& file);

// How far a PE image reaches in its file (its headers and every section's
// raw data), as `head`, the file's first bytes, gives it; nothing when they
// do not hold its headers and section table. What lies further is not part
// of the image: an installer's entries.
std::optional<std::uint64_t> ImageEnd(const Bytes& head);

// The headers and section table of a PE32 image for i386. Refuses a file that
// is not one, or whose headers or section table are damaged: alignments that
// cannot be, sections out of address order or sharing file data, data past
// the end of the file; and one without a section named ".rsrc", or with two.
PeImage ParsePeImage(const Bytes& file);

// Every resource of the tree in `section` of `file`, in the order of the tree.
// Refuses a tree that is damaged: offsets outside the section, a directory or
// data entry reached twice, a level that is not what it must be.
std::vector<Resource> ReadResourceTree(const Bytes& file, const PeSection& section);

// Every resource of a PE32 image's .rsrc section (the first section of that
// name, as the installer finds it), in the order of its tree: ParsePeImage,
// then ReadResourceTree.
std::vector<Resource> ReadPeResources(const Bytes& image);

}  // namespace pack
