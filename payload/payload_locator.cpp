// The walk from the DOS header to the payload's first byte.
//
//   offset 60            e_lfanew: where the PE signature is
//   e_lfanew             signature (4), file header (20), optional header (224,
//                        the PE32 size; SizeOfOptionalHeader is not consulted)
//   e_lfanew + 248       section headers, 40 bytes each; the one named ".rsrc"
//                        gives the resource base (its PointerToRawData)
//   resource base        root directory (16) and its entries (8 each); every
//                        level's first entry is taken, whatever it names
//   data entry           the payload's address, turned into a file offset
//
// Each read must come back whole: a file cut inside its headers is not an
// installer, and its missing bytes are never taken for offsets.
#include "payload/payload_locator.h"

#include <cstring>

#include "payload/little_endian.h"
#include "payload/payload_format.h"
#include "payload/pe_format.h"
#include "platform/program_file.h"

namespace {

// The PE headers as the walk reads them, in one piece from the signature;
// their fields' offsets within that piece.
constexpr UINT PeHeadersSize = pe::SignatureSize + pe::FileHeaderSize + pe::OptionalHeaderSize;
constexpr UINT NumberOfSectionsOffset = pe::SignatureSize + pe::NumberOfSectionsField;
constexpr UINT CheckSumOffset = pe::SignatureSize + pe::FileHeaderSize + pe::CheckSumField;

bool ReadWhole(HFILE file, void* buffer, UINT size) {
  return _lread(file, buffer, size) == size;
}

bool SeekTo(HFILE file, DWORD offset) {
  if (offset >= EntryReach) return false;
  return _llseek(file, static_cast<LONG>(offset), FILE_BEGIN) != HFILE_ERROR;
}

// Reads the 8-byte directory entry at the handle and gives its OffsetToData.
bool ReadEntryOffset(HFILE file, DWORD* offsetToData) {
  BYTE entry[pe::ResourceEntrySize];
  if (!ReadWhole(file, entry, sizeof entry)) return false;
  *offsetToData = LittleEndian32(entry + pe::ResourceEntryOffsetToDataField);
  return true;
}

// The section header's 8-byte Name, compared as a NUL-terminated text: a name
// that fills all 8 bytes has no terminator and never matches.
bool IsResourceSection(const BYTE* header) {
  return std::memcmp(header, pe::ResourceSectionName, pe::ResourceSectionNameBytes) == 0;
}

// Walks from the open program file to the payload; false when the file does
// not lead there.
bool WalkToPayload(HFILE file, PayloadPlace* place) {
  BYTE lfanew[4];
  if (!SeekTo(file, pe::LfanewField) || !ReadWhole(file, lfanew, sizeof lfanew)) return false;

  BYTE peHeaders[PeHeadersSize];
  if (!SeekTo(file, LittleEndian32(lfanew)) || !ReadWhole(file, peHeaders, sizeof peHeaders)) {
    return false;
  }
  const WORD numberOfSections = LittleEndian16(peHeaders + NumberOfSectionsOffset);
  place->checksumOffset = LittleEndian32(lfanew) + CheckSumOffset;
  place->checksum = LittleEndian32(peHeaders + CheckSumOffset);

  BYTE section[pe::SectionHeaderSize];
  WORD searched = 0;
  for (;;) {
    if (searched == numberOfSections || !ReadWhole(file, section, sizeof section)) return false;
    ++searched;
    if (IsResourceSection(section)) break;
  }
  const DWORD virtualAddress = LittleEndian32(section + pe::VirtualAddressField);
  const DWORD rawData = LittleEndian32(section + pe::PointerToRawDataField);

  if (!SeekTo(file, rawData)) return false;
  const LONG resourceBase = _llseek(file, 0, FILE_CURRENT);
  BYTE rootHeader[pe::ResourceDirectorySize];
  if (!ReadWhole(file, rootHeader, sizeof rootHeader)) return false;
  const LONG entryBase = _llseek(file, 0, FILE_CURRENT);

  // Type level, then name level, then language level. A subdirectory's offset
  // names its 16-byte header; counted from the entry base, which is 16 bytes
  // past the resource base, it lands on the subdirectory's first entry.
  DWORD offsetToData = 0;
  if (!ReadEntryOffset(file, &offsetToData)) return false;
  for (int level = 0; level < 2; ++level) {
    const DWORD subdirectory = offsetToData & ~pe::ResourceHighBit;
    if (!SeekTo(file, static_cast<DWORD>(entryBase) + subdirectory) ||
        !ReadEntryOffset(file, &offsetToData)) {
      return false;
    }
  }

  BYTE dataEntry[pe::ResourceDataEntrySize];
  if (!SeekTo(file, static_cast<DWORD>(resourceBase) + offsetToData) ||
      !ReadWhole(file, dataEntry, sizeof dataEntry)) {
    return false;
  }
  // The payload's relative virtual address, as a file offset.
  place->offset = LittleEndian32(dataEntry + pe::DataEntryAddressField) - virtualAddress + rawData;
  return SeekTo(file, place->offset);
}

}  // namespace

HFILE OpenPayload() {
  PayloadPlace place;
  return LocatePayload(&place);
}

HFILE LocatePayload(PayloadPlace* place) {
  const HFILE file = OpenProgramFile();
  if (file == HFILE_ERROR) return HFILE_ERROR;
  if (!WalkToPayload(file, place)) {
    _lclose(file);
    return HFILE_ERROR;
  }
  return file;
}
