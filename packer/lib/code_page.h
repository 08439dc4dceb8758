// Texts between UTF-8, in which authors write, and the Windows ANSI code page
// the installer shows them in. The installer's text control, its message
// boxes and the file names it makes take bytes in the ANSI code page of the
// machine it runs on, so the packer converts once, at build time, and the
// reading commands convert back for the terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pack {

// A text that cannot be converted: `offset` is the byte offset, in the text
// given, of the first character that the other side lacks (or of the first
// byte that is not UTF-8).
struct CodePageError : std::runtime_error {
  CodePageError(const std::string& message, std::size_t at)
      : std::runtime_error(message), offset(at) {}
  std::size_t offset;
};

// The ANSI code page of Western European Windows, which the packer takes
// for the installer's texts unless told otherwise.
inline constexpr unsigned kUsualCodePage = 1252;

// Whether `codePage` is one of the ANSI code pages Windows runs with (874,
// 932, 936, 949, 950, 1250 to 1258).
bool IsAnsiCodePage(unsigned codePage);

// Windows' ANSI code pages, in increasing order.
std::vector<unsigned> AnsiCodePages();

// The same as messages name them, a run of three or more numbers in a row
// by its ends: "874, 932, 936, 949, 950, 1250 to 1258".
std::string AnsiCodePagesText();

// The writing that ANSI code page `codePage` is for ("Western European" for
// 1252), as Windows' regional settings name it; "" for any other number.
const char* CodePageRegion(unsigned codePage);

// `utf8` in code page `codePage`. Throws CodePageError for a character the
// code page lacks or bytes that are not UTF-8, std::invalid_argument for a
// code page that is not an ANSI one.
std::string ToCodePage(std::string_view utf8, unsigned codePage);

// `text`, bytes in code page `codePage`, in UTF-8. Throws CodePageError for a
// byte the code page leaves undefined (such as 0x81 in 1252).
std::string FromCodePage(std::string_view text, unsigned codePage);

// `text` in UTF-8 as FromCodePage gives it, except that each byte that does
// not convert (a byte the code page leaves undefined, or a lead byte without
// its trail) is replaced by what `shown` gives for it, and the conversion
// goes on at the byte after it: for showing texts from outside, which may
// hold anything. Throws std::invalid_argument as ToCodePage does.
std::string FromCodePageShowing(std::string_view text, unsigned codePage,
                                const std::function<std::string(unsigned char)>& shown);

}  // namespace pack
