#include "install/safe_names.h"

#include <cstring>

void ReplaceUnsafeCharacters(char* name) {
  for (char* c = name; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || std::strchr("\\/:*?\"<>|", *c) != nullptr) {
      *c = '_';
    }
  }
}

void MakeFileNameSafe(char* name) {
  ReplaceUnsafeCharacters(name);
  if (name[0] == '\0' || name[std::strspn(name, ".")] != '\0') return;
  for (char* c = name; *c != '\0'; ++c) *c = '_';
}
