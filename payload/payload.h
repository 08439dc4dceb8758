// The one walk over the payload's catalogue, and the reading of its title.
//
// The payload's layout is in payload_format.h; it begins at the byte where
// OpenPayload leaves the handle. Every reader moves through the payload with
// relative moves only, so none needs to know where the payload itself lies.
#pragma once

#include "payload/payload_format.h"
#include "platform/files.h"

// The title buffer holds the 260-byte field and stays terminated after it.
inline constexpr UINT TitleBufferSize = 264;

// One catalogue record. A record's role follows from its index: 0 the screen
// saver, 1 its companion file, 2 the uninstaller, 3 and on media files, whose
// name and kind are the only ones read.
struct CatalogueEntry {
  DWORD dataOffset;          // absolute offset of the entry's bytes in the installer file
  DWORD storedSize;          // bytes at dataOffset; 0 marks the terminating record
  DWORD decodedSize;         // 0: stored as is; else an LZHUF stream of this many bytes
  char name[EntryNameSize];  // media file name; NUL-terminated only when shorter than 15
  BYTE kind;                 // chooses the media file's prefix
};

// Bytes the entry occupies once installed.
inline DWORD InstalledSize(const CatalogueEntry& entry) {
  return entry.decodedSize != 0 ? entry.decodedSize : entry.storedSize;
}

// Reads the 2-byte textLength at the handle; false when it cannot be read whole.
bool ReadTextLength(HFILE payload, WORD* textLength);

// Puts the payload's title field into the first 260 bytes of the title buffer
// (TitleBufferSize bytes, zero-initialised, so always terminated). Without a
// payload the buffer is left as it is.
void ReadTitle(char* titleBuffer);

// Opens the payload and moves to its first catalogue record, giving the
// numbering base. HFILE_ERROR when there is no payload or its header cannot be
// read whole. The caller closes the handle.
HFILE OpenCatalogue(WORD* numberingBase);

// The same from a handle at the payload's first byte: false, the handle
// still open, when the header cannot be read whole.
bool SkipToCatalogue(HFILE payload, WORD* numberingBase);

// Reads the record at the handle into *entry. True for an entry to install;
// false where the catalogue ends: at the terminating record, which is read
// whole into *entry, or at a record that cannot be read whole, which leaves
// *entry all zero. Every reader walks the catalogue with this call, so a
// damaged payload ends every walk at the same place.
bool NextCatalogueEntry(HFILE payload, CatalogueEntry* entry);
