// The resource section writer: the tree of a PE32 image's resources, laid out
// as the platform's resource compiler lays it out.
//
// Used by the PE image writer (pe_image_writer.h), which puts it into an
// image of its own, and by the stub packer (stub_packer.h), which rebuilds a
// stub's tree with the payload first; the installer writer and the stub
// packer both check with CheckPayloadComesFirst that the payload's type is
// the first in the tree. Relies on bytes.h and the numbers of
// payload/pe_format.h. The installer's locator takes the first entry at each
// of the tree's three levels, so the order written here decides which
// resource it finds.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "packer/lib/bytes.h"

namespace pack {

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

// Throws std::invalid_argument when one of `resources` has a named type that
// sorts at or before `payloadType`: the installer takes the first resource in
// tree order, so the payload's type must come first.
void CheckPayloadComesFirst(const std::string& payloadType, const std::vector<Resource>& resources);

}  // namespace pack
