// Names that come from the payload and become file, folder or registry key
// names: they must name something in the place meant for it, nothing else.
#pragma once

// Replaces, in place, every path separator, drive colon, wildcard, quote,
// angle bracket, bar and control character with '_': for a name that is
// appended to others (a media file's name after its number).
void ReplaceUnsafeCharacters(char* name);

// The same, and also the dots of a name made of dots alone (which would name
// the folder itself or its parent): for a name that stands alone as a file or
// folder name (the title).
void MakeFileNameSafe(char* name);
