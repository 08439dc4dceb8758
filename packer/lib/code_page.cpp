// The conversions between UTF-8 and Windows' ANSI code pages through the C
// library's iconv, over the one table of the code pages and their writings.
#include "packer/lib/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

namespace pack {

namespace {

// Windows' ANSI code pages, each with the writing it is for.
struct AnsiCodePage {
  unsigned number;
  const char* region;
};
constexpr std::array<AnsiCodePage, 14> kAnsiCodePages = {{
    {874, "Thai"},
    {932, "Japanese"},
    {936, "Simplified Chinese"},
    {949, "Korean"},
    {950, "Traditional Chinese"},
    {1250, "Central European"},
    {1251, "Cyrillic"},
    {1252, "Western European"},
    {1253, "Greek"},
    {1254, "Turkish"},
    {1255, "Hebrew"},
    {1256, "Arabic"},
    {1257, "Baltic"},
    {1258, "Vietnamese"},
}};

// The C library's converter, closed when it goes.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : handle_(iconv_open(to.c_str(), from.c_str())) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::invalid_argument("the C library cannot convert from " + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(handle_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Throws CodePageError at the first input byte that cannot be converted.
  std::string Convert(std::string_view text, const std::string& what) const {
    std::string out;
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[4096];
    while (true) {
      char* next = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t done = iconv(handle_, &in, &inLeft, &next, &outLeft);
      const int error = errno;
      out.append(buffer, static_cast<std::size_t>(next - buffer));
      if (done != static_cast<std::size_t>(-1)) break;
      if (error == E2BIG) continue;
      // EILSEQ, or EINVAL for a sequence cut off at the end.
      throw CodePageError(what, text.size() - inLeft);
    }
    // Code pages with shift states would end in their initial state here;
    // the ANSI ones have none, but the call costs nothing.
    char* next = buffer;
    std::size_t outLeft = sizeof buffer;
    iconv(handle_, nullptr, nullptr, &next, &outLeft);
    out.append(buffer, static_cast<std::size_t>(next - buffer));
    return out;
  }

 private:
  iconv_t handle_;
};

std::string IconvName(unsigned codePage) {
  if (!IsAnsiCodePage(codePage)) {
    throw std::invalid_argument("code page " + std::to_string(codePage) +
                                " is not one of Windows' ANSI code pages (" + AnsiCodePagesText() +
                                ")");
  }
  return "CP" + std::to_string(codePage);
}

}  // namespace

bool IsAnsiCodePage(unsigned codePage) {
  return *CodePageRegion(codePage) != '\0';
}

std::vector<unsigned> AnsiCodePages() {
  std::vector<unsigned> numbers;
  for (const AnsiCodePage& known : kAnsiCodePages) numbers.push_back(known.number);
  return numbers;
}

std::string AnsiCodePagesText() {
  std::string text;
  for (std::size_t i = 0; i < kAnsiCodePages.size();) {
    std::size_t last = i;
    while (last + 1 < kAnsiCodePages.size() &&
           kAnsiCodePages[last + 1].number == kAnsiCodePages[last].number + 1) {
      ++last;
    }
    if (!text.empty()) text += ", ";
    if (last - i >= 2) {
      text += std::to_string(kAnsiCodePages[i].number) + " to " +
              std::to_string(kAnsiCodePages[last].number);
      i = last + 1;
    } else {
      text += std::to_string(kAnsiCodePages[i++].number);
    }
  }
  return text;
}

const char* CodePageRegion(unsigned codePage) {
  const auto* found =
      std::find_if(kAnsiCodePages.begin(), kAnsiCodePages.end(),
                   [&](const AnsiCodePage& known) { return known.number == codePage; });
  return found != kAnsiCodePages.end() ? found->region : "";
}

std::string ToCodePage(std::string_view utf8, unsigned codePage) {
  const std::string name = IconvName(codePage);
  return Converter(name, "UTF-8")
      .Convert(utf8, "a character that code page " + std::to_string(codePage) +
                         " does not have, or bytes that are not UTF-8");
}

std::string FromCodePage(std::string_view text, unsigned codePage) {
  const std::string name = IconvName(codePage);
  return Converter("UTF-8", name)
      .Convert(text, "a byte that code page " + std::to_string(codePage) + " does not define");
}

std::string FromCodePageShowing(std::string_view text, unsigned codePage,
                                const std::function<std::string(unsigned char)>& shown) {
  std::string out;
  while (true) {
    try {
      return out + FromCodePage(text, codePage);
    } catch (const CodePageError& error) {
      // Everything before the byte converts.
      out += FromCodePage(text.substr(0, error.offset), codePage);
      out += shown(static_cast<unsigned char>(text[error.offset]));
      text.remove_prefix(error.offset + 1);
    }
  }
}

}  // namespace pack
