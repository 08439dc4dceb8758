// Names that come from the payload and become file, folder or registry key
// names: they must name something in the place meant for it, nothing else.
#pragma once

// Replaces, in place, every path separator, drive colon, wildcard, quote,
// angle bracket, bar and control character with '_', and the dots of a name
// made of dots alone (which would name the folder itself or its parent).
void MakeFileNameSafe(char* name);
