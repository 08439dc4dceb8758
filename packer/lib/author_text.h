// What the author writes, in UTF-8, made into what the installer shows and
// names: the text shown before installing, the title and the media file
// names, each in the installer's ANSI code page (code_page.h).
//
// The installer's text control shows bytes as they are: a line ends only
// where CR LF stand, and a NUL would end the text there. So a text loses its
// byte order mark, every line break becomes CR LF, and a NUL is refused. A
// name is cut to its field by whole characters, never inside one.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pack {

// A text or name that cannot be made into the installer's: where, counted in
// the UTF-8 given (its byte order mark left out), from 1; the column counts
// characters. The message says what is there and why it cannot be.
struct AuthorTextError : std::runtime_error {
  AuthorTextError(const std::string& message, std::size_t atLine, std::size_t atColumn)
      : std::runtime_error(message), line(atLine), column(atColumn) {}
  std::size_t line;
  std::size_t column;
};

// The bytes of the UTF-8 character that starts at `at` of `text`; 0 when no
// UTF-8 character starts there (a stray byte, a sequence cut off, an overlong
// or surrogate form).
std::size_t Utf8CharacterLength(std::string_view text, std::size_t at);

// `utf8` as the installer's text: no byte order mark, CR LF between lines,
// in code page `codePage`. Throws AuthorTextError for a NUL, a character the
// code page lacks and bytes that are not UTF-8; std::invalid_argument for a
// code page that is not an ANSI one.
std::string InstallerText(std::string_view utf8, unsigned codePage);

// `text`, written in code page `codePage` (a text from before UTF-8), in
// UTF-8. Throws AuthorTextError for a byte the code page leaves undefined,
// its column counted in characters as in UTF-8.
std::string TextFromCodePage(std::string_view text, unsigned codePage);

// `utf8`, a one-line name, in code page `codePage`; throws as above (line 1).
std::string InstallerName(std::string_view utf8, unsigned codePage);

// A name cut to a field: its bytes in the code page and the UTF-8 they come
// from, for messages.
struct FittedName {
  std::string bytes;
  std::string utf8;
  bool cut = false;
};

// `utf8` in code page `codePage`, cut by whole characters so that it takes
// at most `size` bytes. A name with an extension keeps it, its dot included,
// when the extension takes less than half the field: what is cut is the part
// before it. Throws as InstallerName.
FittedName FitName(std::string_view utf8, unsigned codePage, std::size_t size);

// `utf8` as Windows compares file names, without regard to case: two names
// with the same key name the same file.
std::u32string FileNameKey(std::string_view utf8);

}  // namespace pack
