// The installer's check of its own file: one walk over the payload's header
// and records (payload.h), then one pass over the whole file for the CheckSum.
#include "payload/installer_integrity.h"

#include "payload/payload.h"
#include "payload/payload_locator.h"
#include "payload/pe_checksum.h"
#include "payload/pe_format.h"

namespace {

constexpr DWORD ChecksumPiece = 16384;

// The CheckSum of the whole file of `fileSize` bytes, its own field read as 0.
DWORD FileChecksum(HFILE file, DWORD fieldOffset, DWORD fileSize) {
  if (_llseek(file, 0, FILE_BEGIN) != 0) return 0;
  BYTE piece[ChecksumPiece];
  DWORD sum = 0;
  for (DWORD at = 0; at < fileSize;) {
    const UINT wanted = fileSize - at < ChecksumPiece ? fileSize - at : ChecksumPiece;
    if (_lread(file, piece, wanted) != wanted) return 0;
    for (DWORD i = 0; i < pe::CheckSumSize; ++i) {
      const unsigned long long byte = static_cast<unsigned long long>(fieldOffset) + i;
      if (byte >= at && byte < at + wanted) piece[byte - at] = 0;
    }
    sum = AddToPeChecksum(sum, piece, wanted);
    at += wanted;
  }
  return FinishPeChecksum(sum, fileSize);
}

InstallerFileState Examine(HFILE file, const PayloadPlace& place) {
  const LONG end = _llseek(file, 0, FILE_END);
  if (end == HFILE_ERROR ||
      _llseek(file, static_cast<LONG>(place.offset), FILE_BEGIN) == HFILE_ERROR) {
    return InstallerCatalogueCut;
  }
  const auto fileSize = static_cast<unsigned long long>(end);

  WORD numberingBase = 0;
  if (!SkipToCatalogue(file, &numberingBase)) return InstallerCatalogueCut;
  unsigned long long total = 0;
  for (;;) {
    // Every record, the terminating one too, must lie whole inside the file.
    const LONG at = _llseek(file, 0, FILE_CURRENT);
    if (at == HFILE_ERROR || static_cast<unsigned long long>(at) + CatalogueEntrySize > fileSize) {
      return InstallerCatalogueCut;
    }
    CatalogueEntry entry;
    if (!NextCatalogueEntry(file, &entry)) break;
    if (static_cast<unsigned long long>(entry.dataOffset) + entry.storedSize > fileSize) {
      return InstallerEntryOutside;
    }
    total += InstalledSize(entry);
    if (total >= TotalReach || entry.decodedSize >= EntryReach) {
      return InstallerSizesTooLarge;
    }
  }
  if (place.checksum != 0 &&
      FileChecksum(file, place.checksumOffset, static_cast<DWORD>(fileSize)) != place.checksum) {
    return InstallerChecksumWrong;
  }
  return InstallerSound;
}

}  // namespace

InstallerFileState ExamineInstallerFile() {
  PayloadPlace place;
  const HFILE file = LocatePayload(&place);
  if (file == HFILE_ERROR) return InstallerWithoutPayload;
  const InstallerFileState state = Examine(file, place);
  _lclose(file);
  return state;
}
