// Windows compares the names of files, folders and keys without regard to
// the case of ASCII letters; the programs fold letters one way, here. Other
// bytes stay as they are, which at worst keeps two unusual names apart.
#pragma once

// `c` in upper case when it is an ASCII letter; as it is otherwise.
inline char UpperCaseLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Every ASCII letter of `text` in upper case, in place.
inline void UpperCase(char* text) {
  for (char* c = text; *c != '\0'; ++c) *c = UpperCaseLetter(*c);
}
