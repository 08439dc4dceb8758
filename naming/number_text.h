// Numbers as the programs write them for a person: the sizes of the
// installer's questions, the counts of the lists both programs show.
#pragma once

#include <cstddef>

#include "platform/win32_types.h"

// Room for the longest number FormatThousands writes, 4,294,967,295, and
// its terminator.
inline constexpr std::size_t ThousandsTextSize = 16;

// `value` in decimal with a comma before every group of three digits, as an
// unsigned number. `text` holds ThousandsTextSize bytes; it is returned.
char* FormatThousands(DWORD value, char* text);
