// The lists a person is shown: items appended whole or not at all, and the
// line after them for those left out.
#include "naming/item_lists.h"

#include <cstring>

#include "naming/bounded_text.h"
#include "naming/number_text.h"

bool AppendListItem(char* list, std::size_t capacity, const char* item) {
  const std::size_t used = std::strlen(list);
  const std::size_t length = std::strlen(item);
  const std::size_t separator = std::strlen(LineSeparator);
  if (used + length + separator >= capacity) return false;
  std::memcpy(list + used, item, length);
  std::memcpy(list + used + length, LineSeparator, separator + 1);
  return true;
}

void FormatMoreItems(DWORD more, char* text, std::size_t capacity) {
  text[0] = '\0';
  if (more == 0) return;
  char number[ThousandsTextSize];
  FormatText(text, capacity, MoreItemsFormat, {FormatThousands(more, number)});
}
