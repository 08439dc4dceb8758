// Fuzz target: the installer's payload reader on any program file.
//
// The input is the running program's whole file. The installer finds its
// payload (OpenPayload), reads the text length, the title (ReadTitle) and
// walks the catalogue (OpenCatalogue, NextCatalogueEntry) as it does before
// every installation, and checks the whole file first (ExamineInstallerFile).
// Whatever the file holds: nothing crashes or reads outside its buffers, the
// title stays terminated, the walk ends, and every handle is closed again;
// and a file that the check finds sound has every entry's bytes inside it,
// sizes that add up below 4 GiB, and a catalogue walk that ends at its
// terminating record.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "payload/installer_integrity.h"
#include "payload/payload.h"
#include "payload/payload_locator.h"
#include "platform/host/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::StartMachineWithProgram(data, size);

  const HFILE payload = OpenPayload();
  if (payload != HFILE_ERROR) {
    WORD textLength = 0;
    ReadTextLength(payload, &textLength);
    _lclose(payload);
  }

  // A sentinel in the buffer shows that only the 260-byte field is written.
  char title[TitleBufferSize];
  std::memset(title, 0x5A, sizeof title);
  title[TitleFieldSize] = '\0';
  ReadTitle(title);
  FUZZ_CHECK(title[TitleFieldSize] == '\0');
  for (UINT i = TitleFieldSize + 1; i < TitleBufferSize; ++i) FUZZ_CHECK(title[i] == 0x5A);

  const bool sound = ExamineInstallerFile() == InstallerSound;
  WORD numberingBase = 0;
  const HFILE catalogue = OpenCatalogue(&numberingBase);
  FUZZ_CHECK(!sound || catalogue != HFILE_ERROR);
  if (catalogue != HFILE_ERROR) {
    // Every record that the walk takes is 28 bytes of the file, and the one
    // that ends it may be cut short: no more calls than that can be needed.
    const std::size_t mostCalls = size / CatalogueEntrySize + 1;
    std::size_t calls = 0;
    CatalogueEntry entry;
    bool more = true;
    std::uint64_t total = 0;
    while (more) {
      FUZZ_CHECK(calls < mostCalls);
      std::memset(&entry, 0xA5, sizeof entry);
      const LONG at = _llseek(catalogue, 0, FILE_CURRENT);
      more = NextCatalogueEntry(catalogue, &entry);
      ++calls;
      FUZZ_CHECK(more == (entry.storedSize != 0));
      total += InstalledSize(entry);
      if (sound) {
        FUZZ_CHECK(static_cast<std::uint64_t>(at) + CatalogueEntrySize <= size);
        // The terminating record's other fields name nothing.
        FUZZ_CHECK(!more || std::uint64_t{entry.dataOffset} + entry.storedSize <= size);
        FUZZ_CHECK(!more || entry.decodedSize <= 0x7FFFFFFF);
      }
    }
    FUZZ_CHECK(!sound || total <= 0xFFFFFFFF);
    _lclose(catalogue);
  }

  FUZZ_CHECK(sim::OpenFileCount() == 0);
  return 0;
}
