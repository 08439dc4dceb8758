// Names compared as Windows compares the names of files, folders, keys and
// settings, with letters folded the programs' one way (letter_case.h): for
// the host tools that read what a run left on the simulated machine (the
// packer's try, the runners' report), which hold their names as strings.
#pragma once

#include <algorithm>
#include <string_view>

#include "naming/letter_case.h"

// Whether `a` and `b` are the same name but for the case of ASCII letters.
inline bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](char x, char y) { return UpperCaseLetter(x) == UpperCaseLetter(y); });
}
