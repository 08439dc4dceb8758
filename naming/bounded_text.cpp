// The bounded text calls of bounded_text.h: every write checked against the
// buffer's capacity before it is made.
#include "naming/bounded_text.h"

#include <cstring>

bool AppendChars(char* buffer, std::size_t capacity, const char* text, std::size_t count) {
  const std::size_t length = std::strlen(buffer);
  std::size_t added = 0;
  while (added < count && text[added] != '\0') ++added;
  if (length + added + 1 > capacity) return false;
  std::memcpy(buffer + length, text, added);
  buffer[length + added] = '\0';
  return true;
}

bool AppendText(char* buffer, std::size_t capacity, const char* text) {
  return AppendChars(buffer, capacity, text, std::strlen(text));
}

bool CopyText(char* buffer, std::size_t capacity, const char* text) {
  buffer[0] = '\0';
  return AppendText(buffer, capacity, text);
}

bool FormatText(char* buffer, std::size_t capacity, const char* format,
                std::initializer_list<const char*> args) {
  const char* const* next = args.begin();
  std::size_t length = 0;
  bool whole = true;
  auto put = [&](char c) {
    if (length + 1 < capacity) {
      buffer[length++] = c;
    } else {
      whole = false;
    }
  };
  for (const char* f = format; *f != '\0'; ++f) {
    if (f[0] == '%' && f[1] == 's') {
      const char* argument = next != args.end() ? *next++ : "";
      for (const char* a = argument; *a != '\0'; ++a) put(*a);
      ++f;
    } else if (f[0] == '%' && f[1] == '%') {
      put('%');
      ++f;
    } else {
      put(*f);
    }
  }
  buffer[length] = '\0';
  return whole;
}
