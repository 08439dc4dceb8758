// Reading the payload: its title and its catalogue records.
#include "payload/payload.h"

#include <cstring>

#include "payload/little_endian.h"
#include "payload/payload_locator.h"

bool ReadTextLength(HFILE payload, WORD* textLength) {
  BYTE field[TextLengthSize];
  if (_lread(payload, field, sizeof field) != sizeof field) return false;
  *textLength = LittleEndian16(field);
  return true;
}

void ReadTitle(char* titleBuffer) {
  const HFILE payload = OpenPayload();
  if (payload == HFILE_ERROR) return;
  WORD textLength = 0;
  if (ReadTextLength(payload, &textLength)) {
    _llseek(payload, textLength, FILE_CURRENT);
    // A payload that ends inside the title leaves the rest of the buffer as
    // it was.
    _lread(payload, titleBuffer, TitleFieldSize);
  }
  _lclose(payload);
}

HFILE OpenCatalogue(WORD* numberingBase) {
  const HFILE payload = OpenPayload();
  if (payload == HFILE_ERROR) return HFILE_ERROR;
  if (!SkipToCatalogue(payload, numberingBase)) {
    _lclose(payload);
    return HFILE_ERROR;
  }
  return payload;
}

bool SkipToCatalogue(HFILE payload, WORD* numberingBase) {
  WORD textLength = 0;
  BYTE field[NumberingBaseSize];
  if (!ReadTextLength(payload, &textLength) ||
      _llseek(payload, textLength, FILE_CURRENT) == HFILE_ERROR ||
      _llseek(payload, TitleFieldSize, FILE_CURRENT) == HFILE_ERROR ||
      _lread(payload, field, sizeof field) != sizeof field) {
    return false;
  }
  *numberingBase = LittleEndian16(field);
  return true;
}

bool NextCatalogueEntry(HFILE payload, CatalogueEntry* entry) {
  BYTE record[CatalogueEntrySize];
  if (_lread(payload, record, CatalogueEntrySize) != CatalogueEntrySize) {
    std::memset(entry, 0, sizeof *entry);
    return false;
  }
  entry->dataOffset = LittleEndian32(record + EntryDataOffsetField);
  entry->storedSize = LittleEndian32(record + EntryStoredSizeField);
  entry->decodedSize = LittleEndian32(record + EntryDecodedSizeField);
  std::memcpy(entry->name, record + EntryNameField, EntryNameSize);
  entry->kind = record[EntryKindField];
  return entry->storedSize != 0;
}
