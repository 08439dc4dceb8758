// Libraries of the system that the programs load when first needed, by their
// full path in the system directory, never by a search (Windows only).
#pragma once

#include <windows.h>

// The library `fileName` (such as "winmm.dll") from the system directory, or
// null when it cannot be loaded. It stays loaded.
HMODULE LoadSystemLibrary(const char* fileName);

// The routine `name` of `library` as a pointer of type `Routine`, or null.
template <typename Routine>
Routine SystemRoutine(HMODULE library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<Routine>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}
