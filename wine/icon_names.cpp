// The names of the system's message box icons: each drawn here as an icon
// control draws it, and compared with what the control shows.
#include "wine/icon_names.h"

#include <vector>

#include "wine/screenshots.h"

namespace {

// `icon` drawn over width x height on a background of one colour
// (0x00RRGGBB), as an icon control draws it.
std::vector<DWORD> DrawnIcon(HICON icon, int width, int height, DWORD background) {
  Canvas canvas(width, height);
  if (canvas.dc() == nullptr) return {};
  const RECT all = {0, 0, width, height};
  const HBRUSH brush =
      CreateSolidBrush(RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF));
  FillRect(canvas.dc(), &all, brush);
  DeleteObject(brush);
  if (DrawIconEx(canvas.dc(), 0, 0, icon, width, height, 0, nullptr, DI_NORMAL) == 0) return {};
  return canvas.Pixels();
}

}  // namespace

std::string StandardIconName(HWND control) {
  RECT place;
  if (!GetWindowRect(control, &place)) return "";
  const int width = place.right - place.left;
  const int height = place.bottom - place.top;
  const std::vector<DWORD> shown = ScreenPixels(place);
  if (shown.empty()) return "";
  static const struct {
    LPCSTR icon;
    const char* name;
  } Candidates[] = {{IDI_HAND, "error"},
                    {IDI_EXCLAMATION, "warning"},
                    {IDI_ASTERISK, "information"},
                    {IDI_QUESTION, "question"}};
  for (const auto& candidate : Candidates) {
    const std::vector<DWORD> drawn =
        DrawnIcon(LoadIconA(nullptr, candidate.icon), width, height, shown[0]);
    if (drawn.size() != shown.size()) continue;
    std::size_t same = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) same += drawn[i] == shown[i] ? 1u : 0u;
    // Under Wine the right one matches every pixel, the nearest other one
    // (question for information) about four in five.
    if (same * 50 >= shown.size() * 49) return candidate.name;
  }
  return "";
}
