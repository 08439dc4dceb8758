// The lists of items a person is shown, one item a line: the unplayable
// extensions and the files not installed (the installer), the files removed
// and left (the uninstaller). A list keeps as many items as its buffer holds,
// and the message that shows it tells how many more there were.
#pragma once

#include <cstddef>

#include "platform/win32_types.h"

// Ends every item of such a list and every line of the install log: two
// characters.
inline constexpr const char* LineSeparator = "\r\n";

// Follows a list of items that could not all be shown; its %s takes how many
// more there are.
inline constexpr const char* MoreItemsFormat = "and %s more\r\n";

// Appends `item` and LineSeparator to the list of items in `list`, which holds
// `capacity` bytes: the two go in together, or, when they do not fit, not at
// all (false).
bool AppendListItem(char* list, std::size_t capacity, const char* item);

// The line that tells of `more` items a list could not hold, into `text` of
// `capacity` bytes; empty when there are none.
void FormatMoreItems(DWORD more, char* text, std::size_t capacity);
