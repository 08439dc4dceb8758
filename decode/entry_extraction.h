// Writes one compressed catalogue entry to its target file.
#pragma once

#include "platform/win32_types.h"

// Opens the program's own file anew (not through any handle the caller
// holds), decodes the entry at dataOffset into targetPath, which is created or
// emptied, and closes both. 1 when the entry was decoded, 0 when the program
// file or the target could not be opened.
int DecodeEntryToFile(HINSTANCE instance, DWORD dataOffset, DWORD decodedSize, DWORD storedSize,
                      const char* targetPath);
