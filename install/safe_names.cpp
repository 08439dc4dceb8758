#include "install/safe_names.h"

#include <cstring>

void MakeFileNameSafe(char* name) {
  bool onlyDots = name[0] != '\0';
  for (char* c = name; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || std::strchr("\\/:*?\"<>|", *c) != nullptr) {
      *c = '_';
    }
    onlyDots = onlyDots && *c == '.';
  }
  if (onlyDots) {
    for (char* c = name; *c != '\0'; ++c) *c = '_';
  }
}
