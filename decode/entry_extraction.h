// Writes one catalogue entry to its target file: a stored entry copied as it
// lies in the installer file, a compressed one decoded. The installation run
// and the packer's extract both write entries with these two calls.
#pragma once

#include "platform/win32_types.h"

// Copies the storedSize bytes at dataOffset of the open installer file
// `installer` (any handle of the simple file interface on it; it is moved) to
// targetPath, which is created or emptied, through `buffer` of `bufferSize`
// bytes. True when all of them reached the target; otherwise (an offset the
// file cannot reach, a file that ends before them, a failed read, a target
// that cannot be created, a write that comes up short) false, and a target
// that was made is removed again.
bool CopyStoredEntry(HFILE installer, DWORD dataOffset, DWORD storedSize, const char* targetPath,
                     char* buffer, UINT bufferSize);

// Opens the program's own file anew (not through any handle the caller
// holds), decodes the entry at dataOffset into targetPath, which is created or
// emptied, and closes both. 1 when the target holds all decodedSize bytes; 0
// when the program file or the target cannot be opened, when the entry's
// bytes cannot be reached or run short, when decodedSize is one that cannot be
// decoded (2 GiB or more), or when a write comes up short. A target that was
// created but not written whole is removed again.
int DecodeEntryToFile(HINSTANCE instance, DWORD dataOffset, DWORD decodedSize, DWORD storedSize,
                      const char* targetPath);
