// The rules that turn names from the payload into names Windows keeps as
// they are; used for the title and for media file names.
#include "naming/safe_names.h"

#include <cstring>

#include "naming/letter_case.h"

namespace {

// The device names, compared without regard to case; the part of a file name
// before its first dot counts, spaces at its end left out.
bool IsDeviceName(const char* name) {
  std::size_t length = std::strcspn(name, ".");
  while (length > 0 && name[length - 1] == ' ') --length;
  char base[5] = "";
  if (length < 3 || length > 4) return false;
  for (std::size_t i = 0; i < length; ++i) base[i] = UpperCaseLetter(name[i]);
  base[length] = '\0';
  if (length == 3) {
    return std::strcmp(base, "CON") == 0 || std::strcmp(base, "PRN") == 0 ||
           std::strcmp(base, "AUX") == 0 || std::strcmp(base, "NUL") == 0;
  }
  return (std::strncmp(base, "COM", 3) == 0 || std::strncmp(base, "LPT", 3) == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

void ReplaceUnsafeCharacters(char* name) {
  for (char* c = name; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || std::strchr("\\/:*?\"<>|", *c) != nullptr) {
      *c = '_';
    }
  }
}

bool MakeFileNameSafe(char* name, std::size_t capacity) {
  ReplaceUnsafeCharacters(name);
  if (name[0] != '\0' && name[std::strspn(name, ".")] == '\0') {
    for (char* c = name; *c != '\0'; ++c) *c = '_';
  }
  if (!IsDeviceName(name)) return true;
  const std::size_t length = std::strlen(name);
  if (length + 2 > capacity) return false;
  std::memmove(name + 1, name, length + 1);
  name[0] = '_';
  return true;
}

void ReplaceTrailingDotsAndSpaces(char* name) {
  for (std::size_t end = std::strlen(name); end > 0; --end) {
    if (name[end - 1] != '.' && name[end - 1] != ' ') break;
    name[end - 1] = '_';
  }
}
