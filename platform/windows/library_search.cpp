// The library search narrowed on Windows: SetDefaultDllDirectories where the
// system has it (found by name, so that older systems still start), and the
// current folder out of the search in every case.
#include "platform/library_search.h"

#include <windows.h>

void NarrowLibrarySearch() {
  using SetDefaultDllDirectoriesProc = BOOL(WINAPI*)(DWORD);
  const HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
  const auto narrow = reinterpret_cast<SetDefaultDllDirectoriesProc>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (narrow != nullptr) narrow(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetDllDirectoryA("");
}
