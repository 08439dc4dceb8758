// Asks the media control interface to open every media file once it is
// written; the extensions that no device opens are listed for the user, and a
// non-empty list keeps the new screen saver from being made active.
#pragma once

#include <cstddef>

inline constexpr std::size_t UnplayableExtensionsSize = 256;

// Each extension (dot included, case as written) followed by LineSeparator,
// in the order met, none twice; empty when every media file opened. What
// does not fit in its 255 characters is left out.
extern char UnplayableExtensions[UnplayableExtensionsSize];

// Opens the file on the device the platform chooses, then on the named device
// type; closes whatever opened. When neither opens it, its extension joins
// the list unless the list already holds that text anywhere.
void ProbeMediaFile(const char* path);
