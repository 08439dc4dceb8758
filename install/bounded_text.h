// Texts built in fixed buffers without ever writing past them.
//
// A path that would not fit is refused (AppendText leaves the buffer as it
// was and says so), never cut into another path. A text meant for a person is
// cut to its buffer instead (FormatText).
#pragma once

#include <cstddef>
#include <initializer_list>

// Appends the first `count` characters of `text` (or fewer, up to its first
// NUL) to the NUL-terminated `buffer` of `capacity` bytes. False, with the
// buffer unchanged, when they do not all fit.
bool AppendChars(char* buffer, std::size_t capacity, const char* text, std::size_t count);

// Appends the whole NUL-terminated `text`; false, buffer unchanged, when it
// does not fit.
bool AppendText(char* buffer, std::size_t capacity, const char* text);

// Copies `text` into `buffer`; false, and the buffer empty, when it does not fit.
bool CopyText(char* buffer, std::size_t capacity, const char* text);

// Appends `item` and LineSeparator to the list of items in `list`, which holds
// `capacity` bytes: the two go in together, or, when they do not fit, not at
// all (false). For the lists a person is shown: unplayable extensions, files
// not installed or not removed.
bool AppendListItem(char* list, std::size_t capacity, const char* item);

// Writes `format` into `buffer` with each %s replaced by the next of `args`
// (the formats of this program take nothing else; "%%" gives "%"). A result
// that does not fit is cut at the buffer's end and the function gives false.
bool FormatText(char* buffer, std::size_t capacity, const char* format,
                std::initializer_list<const char*> args);
