// Names that come from the payload and become file, folder or registry key
// names: they must name something in the place meant for it, nothing else,
// and be the names that end up on the disk, so that the log tells the truth.
#pragma once

#include <cstddef>

// Replaces, in place, every path separator, drive colon, wildcard, quote,
// angle bracket, bar and control character with '_': for a name that is
// appended to others (a media file's name after its number).
void ReplaceUnsafeCharacters(char* name);

// The same, and also the dots of a name made of dots alone (which would name
// the folder itself or its parent), and an underscore before a name that
// Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9,
// with or without an extension): for a name that stands alone as a file or
// folder name (the title) in a buffer of `capacity` bytes. False when the
// underscore does not fit.
bool MakeFileNameSafe(char* name, std::size_t capacity);

// Windows drops the dots and spaces at the end of a file or folder name: they
// become underscores, so that the name written is the name on the disk.
void ReplaceTrailingDotsAndSpaces(char* name);
