// The payload writer: the payload's bytes, as the installer's payload reader
// (payload/payload.h) reads them.
//
// A payload is the installer's first resource: a text, a 260-byte title, the
// numbering base and the catalogue of 28-byte records; each record names its
// entry's bytes by an absolute offset in the installer file, behind the image.
// Used by the installer writer (installer_writer.h), by the stub packer, and
// by the tests that make damaged payloads. Relies on bytes.h and on the
// numbers of payload/payload_format.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packer/lib/bytes.h"

namespace pack {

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

}  // namespace pack
