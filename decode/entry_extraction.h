// Writes one compressed catalogue entry to its target file.
#pragma once

#include "platform/win32_types.h"

// Opens the program's own file anew (not through any handle the caller
// holds), decodes the entry at dataOffset into targetPath, which is created or
// emptied, and closes both. 1 when the target holds all decodedSize bytes; 0
// when the program file or the target cannot be opened, when the entry's
// bytes cannot be reached or run short, when decodedSize is one that cannot be
// decoded (2 GiB or more), or when a write comes up short. A target that was
// created but not written whole is removed again.
int DecodeEntryToFile(HINSTANCE instance, DWORD dataOffset, DWORD decodedSize, DWORD storedSize,
                      const char* targetPath);
