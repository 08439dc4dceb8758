// Texts built in fixed buffers without ever writing past them, for every
// program of the kit: the installer, the uninstaller and the packer, which
// names paths as the installer does.
//
// A path that would not fit is refused (AppendText leaves the buffer as it
// was and says so), never cut into another path. A text meant for a person is
// cut to its buffer instead (FormatText).
#pragma once

#include <cstddef>
#include <initializer_list>

// The buffer every caption is formatted into, by the installer and the
// uninstaller alike.
inline constexpr std::size_t CaptionSize = 256;

// Appends the first `count` characters of `text` (or fewer, up to its first
// NUL) to the NUL-terminated `buffer` of `capacity` bytes. False, with the
// buffer unchanged, when they do not all fit.
bool AppendChars(char* buffer, std::size_t capacity, const char* text, std::size_t count);

// Appends the whole NUL-terminated `text`; false, buffer unchanged, when it
// does not fit.
bool AppendText(char* buffer, std::size_t capacity, const char* text);

// Copies `text` into `buffer`; false, and the buffer empty, when it does not fit.
bool CopyText(char* buffer, std::size_t capacity, const char* text);

// Writes `format` into `buffer` with each %s replaced by the next of `args`
// (the formats of these programs take nothing else; "%%" gives "%"). A
// result that does not fit is cut at the buffer's end and the function gives
// false.
bool FormatText(char* buffer, std::size_t capacity, const char* format,
                std::initializer_list<const char*> args);
