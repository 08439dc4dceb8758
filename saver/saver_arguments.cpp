// Reading the screen saver's switch and window number. Plain C++, no
// Windows calls, so that the rules can be tried anywhere.
#include "saver/saver_arguments.h"

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

char LowerCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A decimal window number; digits that would overflow end it at 0, which
// names no window.
std::uintptr_t ReadWindowNumber(const char* text) {
  std::uintptr_t number = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const auto digit = static_cast<std::uintptr_t>(*text - '0');
    if (number > (UINTPTR_MAX - digit) / 10) return 0;
    number = number * 10 + digit;
  }
  return number;
}

}  // namespace

SaverArguments ParseSaverArguments(const char* commandLine) {
  SaverArguments arguments;
  if (commandLine == nullptr) return arguments;
  const char* at = commandLine;
  while (IsSpace(*at)) ++at;
  if (*at == '/' || *at == '-') ++at;
  const char letter = LowerCase(*at);
  if (letter == '\0') return arguments;
  ++at;
  while (IsSpace(*at) || *at == ':') ++at;
  arguments.window = ReadWindowNumber(at);
  switch (letter) {
    case 's':
      arguments.mode = SaverMode::Show;
      arguments.window = 0;
      break;
    case 'p':
      arguments.mode = arguments.window != 0 ? SaverMode::Preview : SaverMode::Nothing;
      break;
    case 'a':
      arguments.mode = SaverMode::Nothing;
      arguments.window = 0;
      break;
    default:
      arguments.mode = SaverMode::Configure;
      break;
  }
  return arguments;
}
