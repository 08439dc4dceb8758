// The texts of the transcript: escapes and UTF-8.
#include "wine/transcript.h"

#include <windows.h>

std::string Escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Utf8(const wchar_t* wide, int count) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, count, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return "";
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, count, &text[0], bytes, nullptr, nullptr);
  // A count of -1 takes the terminator along.
  if (count < 0) text.pop_back();
  return text;
}
