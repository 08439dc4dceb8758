// The author's UTF-8 made into the installer's bytes: characters measured and
// placed by line and column for the messages, line breaks made CR LF, names
// cut by whole characters, all converted through code_page.h.
#include "packer/lib/author_text.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdio>

#include "packer/lib/code_page.h"

namespace pack {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool Continuation(std::string_view text, std::size_t at, unsigned char low, unsigned char high) {
  if (at >= text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte >= low && byte <= high;
}

// The code point of the UTF-8 character of `length` bytes at `at`.
char32_t CodePoint(std::string_view text, std::size_t at, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (length == 1) return lead;
  char32_t point = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    point = point << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
  }
  return point;
}

// Where byte `offset` of `text` is, as a person counts: lines end at LF,
// columns are characters (a byte that is not UTF-8 counts as one).
void Place(std::string_view text, std::size_t offset, std::size_t* line, std::size_t* column) {
  *line = 1;
  *column = 1;
  for (std::size_t at = 0; at < offset;) {
    if (text[at] == '\n') {
      ++*line;
      *column = 1;
      ++at;
      continue;
    }
    const std::size_t length = Utf8CharacterLength(text, at);
    at += length == 0 ? 1 : length;
    ++*column;
  }
}

// `text` in the code page; a character that cannot be converted is reported
// where it stands.
std::string Convert(std::string_view text, unsigned codePage) {
  try {
    return ToCodePage(text, codePage);
  } catch (const CodePageError& error) {
    std::size_t line = 0;
    std::size_t column = 0;
    Place(text, error.offset, &line, &column);
    const std::size_t length = Utf8CharacterLength(text, error.offset);
    char why[96];
    if (length == 0) {
      std::snprintf(why, sizeof why, "byte 0x%02X is not UTF-8",
                    static_cast<unsigned char>(text[error.offset]));
      throw AuthorTextError(why, line, column);
    }
    std::snprintf(why, sizeof why, " (U+%04X) is not in code page %u",
                  static_cast<unsigned>(CodePoint(text, error.offset, length)), codePage);
    throw AuthorTextError("\"" + std::string(text.substr(error.offset, length)) + "\"" + why, line,
                          column);
  }
}

// The first characters of `utf8` whose bytes in the code page take at most
// `room` bytes, in UTF-8. The ANSI code pages have no shift states, so a
// character takes the same bytes alone as in a name.
std::string FirstCharacters(std::string_view utf8, unsigned codePage, std::size_t room) {
  std::size_t used = 0;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::size_t length = Utf8CharacterLength(utf8, at);
    const std::size_t bytes = Convert(utf8.substr(at, length), codePage).size();
    if (used + bytes > room) break;
    used += bytes;
    at += length;
  }
  return std::string(utf8.substr(0, at));
}

}  // namespace

std::size_t Utf8CharacterLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return Continuation(text, at + 1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // Not overlong (E0 A0 on), not a surrogate (ED up to 9F).
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return Continuation(text, at + 1, low, high) && Continuation(text, at + 2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // Not overlong (F0 90 on), not past U+10FFFF (F4 up to 8F).
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return Continuation(text, at + 1, low, high) && Continuation(text, at + 2, 0x80, 0xBF) &&
                   Continuation(text, at + 3, 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;
}

std::string InstallerText(std::string_view utf8, unsigned codePage) {
  if (utf8.starts_with(kByteOrderMark)) utf8.remove_prefix(kByteOrderMark.size());
  std::string lines;
  lines.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    const char c = utf8[at];
    if (c == '\r' || c == '\n') {
      lines += "\r\n";
      if (c == '\r' && at + 1 < utf8.size() && utf8[at + 1] == '\n') ++at;
      continue;
    }
    lines += c;
  }
  // Line breaks keep their lines: the place of a byte is the same in both.
  if (const std::size_t nul = lines.find('\0'); nul != std::string::npos) {
    std::size_t line = 0;
    std::size_t column = 0;
    Place(lines, nul, &line, &column);
    throw AuthorTextError("a NUL byte, which would end the text there", line, column);
  }
  return Convert(lines, codePage);
}

std::string TextFromCodePage(std::string_view text, unsigned codePage) {
  try {
    return FromCodePage(text, codePage);
  } catch (const CodePageError& error) {
    // The line's bytes before the fault convert, so its column is counted
    // in their characters; LF is no byte of a double-byte character.
    const std::size_t lastBreak =
        error.offset == 0 ? std::string_view::npos : text.rfind('\n', error.offset - 1);
    const std::size_t lineStart = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + lineStart, '\n'));
    std::size_t column = 0;
    std::size_t ignored = 0;
    const std::string before =
        FromCodePage(text.substr(lineStart, error.offset - lineStart), codePage);
    Place(before, before.size(), &ignored, &column);
    char why[80];
    std::snprintf(why, sizeof why, "byte 0x%02X is no character of code page %u",
                  static_cast<unsigned char>(text[error.offset]), codePage);
    throw AuthorTextError(why, line, column);
  }
}

std::string InstallerName(std::string_view utf8, unsigned codePage) {
  return Convert(utf8, codePage);
}

FittedName FitName(std::string_view utf8, unsigned codePage, std::size_t size) {
  FittedName fitted{InstallerName(utf8, codePage), std::string(utf8), false};
  if (fitted.bytes.size() <= size) return fitted;
  fitted.cut = true;
  const std::size_t dot = utf8.rfind('.');
  const std::string extension =
      dot == std::string_view::npos ? "" : InstallerName(utf8.substr(dot), codePage);
  if (dot != 0 && extension.size() > 1 && extension.size() < size / 2) {
    fitted.utf8 = FirstCharacters(utf8.substr(0, dot), codePage, size - extension.size()) +
                  std::string(utf8.substr(dot));
  } else {
    fitted.utf8 = FirstCharacters(utf8, codePage, size);
  }
  fitted.bytes = InstallerName(fitted.utf8, codePage);
  return fitted;
}

std::u32string FileNameKey(std::string_view utf8) {
  // The C library's Unicode case mapping; without it, the ASCII letters'.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  std::u32string key;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length = Utf8CharacterLength(utf8, at);
    char32_t point =
        length == 0 ? static_cast<unsigned char>(utf8[at]) : CodePoint(utf8, at, length);
    if (unicode != locale_t{}) {
      point = static_cast<char32_t>(towupper_l(static_cast<wint_t>(point), unicode));
    } else if (point >= 'a' && point <= 'z') {
      point -= 'a' - 'A';
    }
    key += point;
    at += length == 0 ? 1 : length;
  }
  return key;
}

}  // namespace pack
