// A number with its groups of three digits set apart.
#include "naming/number_text.h"

char* FormatThousands(DWORD value, char* text) {
  // Digits from the lowest up with a comma after every third, then turned
  // around.
  std::size_t length = 0;
  int inGroup = 0;
  do {
    if (inGroup == 3) {
      text[length++] = ',';
      inGroup = 0;
    }
    text[length++] = static_cast<char>('0' + value % 10);
    ++inGroup;
    value /= 10;
  } while (value != 0);
  text[length] = '\0';
  for (std::size_t i = 0; i < length / 2; ++i) {
    const char c = text[i];
    text[i] = text[length - 1 - i];
    text[length - 1 - i] = c;
  }
  return text;
}
