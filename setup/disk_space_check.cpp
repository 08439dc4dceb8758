// The disk space check: the one catalogue walk that sums the installed
// sizes, the free space of the Windows directory's drive, and the warning.
#include "setup/disk_space_check.h"

#include <cstring>

#include "install/shared_state.h"
#include "naming/bounded_text.h"
#include "naming/number_text.h"
#include "payload/payload.h"
#include "platform/dialogs.h"
#include "platform/disk_space.h"
#include "platform/files.h"
#include "platform/message_box.h"

namespace {

constexpr const char* DiskSpaceFormat =
    "The screen saver needs %s KB of disk space, but only %s KB are free on the drive of the "
    "Windows folder.\n\nChoose OK to install it anyway, or Cancel to stop.";
constexpr const char* DiskSpaceCaption = "Disk space";
constexpr const char* KernelLibrary = "KERNEL32.DLL";
constexpr std::size_t TextSize = 512;
constexpr std::size_t RootTextSize = 32;

}  // namespace

DWORD QueryFreeKilobytes(const char* path) {
  char root[RootTextSize] = "";
  AppendChars(root, sizeof root, path, RootTextSize - 1);
  char* lastBackslash = std::strrchr(root, '\\');
  if (lastBackslash != nullptr) lastBackslash[1] = '\0';

  bool known = false;
  DWORD kilobytes = 0;
  const HMODULE kernel = LoadLibraryA(KernelLibrary);
  if (kernel != nullptr) {
    const auto query = reinterpret_cast<GetDiskFreeSpaceExProc>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")));
    ULARGE_INTEGER freeToCaller, total, totalFree;
    if (query != nullptr && query(root, &freeToCaller, &total, &totalFree)) {
      kilobytes = static_cast<DWORD>(freeToCaller.QuadPart >> 10);
      known = true;
    }
    FreeLibrary(kernel);
  }
  if (known) return kilobytes;

  DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
  if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters,
                         &totalClusters)) {
    return 0xFFFFFFFF;
  }
  const std::uint64_t bytes =
      static_cast<std::uint64_t>(sectorsPerCluster) * bytesPerSector * freeClusters;
  return static_cast<DWORD>(bytes >> 10);
}

int CheckDiskSpace() {
  WORD numberingBase = 0;
  const HFILE payload = OpenCatalogue(&numberingBase);
  if (payload == HFILE_ERROR) return 1;
  // The terminating record counts too: its decodedSize, if it has one. The
  // installer's check of its file keeps the entries' own sizes below 4 GiB,
  // but not the terminator's, which names no file: a total it would carry
  // past 32 bits stays at the largest, never wraps to a small one.
  CatalogueEntry entry;
  bool more = true;
  while (more) {
    more = NextCatalogueEntry(payload, &entry);
    const DWORD size = InstalledSize(entry);
    TotalInstalledBytes =
        size > 0xFFFFFFFF - TotalInstalledBytes ? 0xFFFFFFFF : TotalInstalledBytes + size;
  }
  _lclose(payload);

  char directory[TextSize];
  if (GetWindowsDirectoryA(directory, sizeof directory) == 0) return 1;
  const DWORD freeKilobytes = QueryFreeKilobytes(directory);
  const DWORD neededKilobytes = TotalInstalledBytes >> 10;
  if (freeKilobytes > neededKilobytes) return 1;

  char needed[ThousandsTextSize], free[ThousandsTextSize], warning[TextSize];
  FormatText(warning, sizeof warning, DiskSpaceFormat,
             {FormatThousands(neededKilobytes, needed), FormatThousands(freeKilobytes, free)});
  return MessageBoxA(nullptr, warning, DiskSpaceCaption, MB_OKCANCEL | MB_ICONINFORMATION) ==
                 IDCANCEL
             ? 0
             : 1;
}
