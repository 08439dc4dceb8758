// The payload writer: the payload header, then the records one after
// another, every field at its offset from payload/payload_format.h.
#include "packer/lib/payload_writer.h"

#include <limits>
#include <stdexcept>
#include <string_view>

#include "payload/payload_format.h"

namespace pack {
namespace {

// Writes `text` into the field of `size` bytes at `at`, which holds zeros, so
// that it is NUL-padded; a text that fills the field has no NUL.
void PutField(Bytes& out, std::size_t at, std::string_view text, std::size_t size,
              const char* what) {
  if (text.size() > size) {
    throw std::invalid_argument(std::string(what) + " of " + std::to_string(text.size()) +
                                " bytes does not fit its " + std::to_string(size) + "-byte field");
  }
  PutText(out, at, text);
}

void AppendField(Bytes& out, std::string_view text, std::size_t size, const char* what) {
  const std::size_t at = out.size();
  out.resize(at + size, 0);
  PutField(out, at, text, size, what);
}

// A record's fields, each at its offset in the record.
void AppendRecord(Bytes& out, const CatalogueRecord& record, std::uint32_t storedSize) {
  const std::size_t at = out.size();
  out.resize(at + CatalogueEntrySize, 0);
  PutU32(out, at + EntryDataOffsetField, record.dataOffset);
  PutU32(out, at + EntryStoredSizeField, storedSize);
  PutU32(out, at + EntryDecodedSizeField, record.decodedSize);
  PutField(out, at + EntryNameField, record.name, EntryNameSize, "record name");
  out[at + EntryKindField] = record.kind;
}

}  // namespace

Bytes WritePayload(const PayloadLayout& layout) {
  if (layout.text.size() > std::numeric_limits<std::uint16_t>::max()) {
    throw std::invalid_argument("payload text of " + std::to_string(layout.text.size()) +
                                " bytes is longer than 65535 bytes");
  }
  Bytes out;
  out.reserve(TextLengthSize + layout.text.size() + TitleFieldSize + NumberingBaseSize +
              CatalogueEntrySize * (layout.records.size() + 1));
  AppendU16(out, static_cast<std::uint16_t>(layout.text.size()));
  AppendText(out, layout.text);
  AppendField(out, layout.title, TitleFieldSize, "title");
  AppendU16(out, layout.numberingBase);
  for (std::size_t i = 0; i < layout.records.size(); ++i) {
    const CatalogueRecord& record = layout.records[i];
    if (record.storedSize == 0) {
      // A reader would take this record for the end of the catalogue.
      throw std::invalid_argument("catalogue record " + std::to_string(i) + " has storedSize 0");
    }
    AppendRecord(out, record, record.storedSize);
  }
  if (layout.terminator) AppendRecord(out, *layout.terminator, 0);
  return out;
}

}  // namespace pack
