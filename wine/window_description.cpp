// What the driver writes down of a window, and of a window that closes by
// itself what it last showed.
#include "wine/window_description.h"

#include <algorithm>

#include "wine/icon_names.h"
#include "wine/transcript.h"

namespace {

// The control of `window` that has the keyboard focus, or null.
HWND FocusIn(HWND window) {
  GUITHREADINFO thread = {};
  thread.cbSize = sizeof thread;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread)) return nullptr;
  if (thread.hwndFocus == nullptr || !IsChild(window, thread.hwndFocus)) return nullptr;
  return thread.hwndFocus;
}

// The lines of a look as window `number`'s, with `shown` (a line on whether
// it was shown, or none) after its place.
std::vector<std::string> LinesOf(const Look& look, int number, const char* shown) {
  std::vector<std::string> lines = look.head;
  if (!lines.empty()) lines[0] = "window " + std::to_string(number) + ": " + lines[0];
  if (shown != nullptr) lines.push_back(shown);
  for (const auto& child : look.children) lines.push_back(child.second);
  return lines;
}

}  // namespace

std::string ClassOf(HWND window) {
  char name[256] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::string TextOf(HWND window, bool answers) {
  if (answers) {
    DWORD_PTR length = 0;
    if (SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, MessageTimeout,
                            &length) != 0) {
      std::wstring text(length + 1, L'\0');
      DWORD_PTR copied = 0;
      if (SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]),
                              SMTO_ABORTIFHUNG, MessageTimeout, &copied) != 0) {
        return Utf8(text.data(), static_cast<int>(copied));
      }
    }
  }
  wchar_t text[4096] = L"";
  const int length = GetWindowTextW(window, text, 4096);
  return Utf8(text, length);
}

std::string ButtonText(HWND button) {
  std::string text;
  for (const char c : TextOf(button, false)) {
    if (c != '&') text += c;
  }
  return text;
}

std::vector<HWND> VisibleChildren(HWND window) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if ((GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE) != 0) children.push_back(child);
  }
  return children;
}

Look LookAt(HWND window, bool answers) {
  Look look;
  RECT place = {};
  GetWindowRect(window, &place);
  look.windowClass = ClassOf(window);
  look.head.push_back("\"" + Escape(TextOf(window, false)) + "\" (" + look.windowClass + ")");
  look.head.push_back("  place: " + std::to_string(place.left) + "," + std::to_string(place.top) +
                      " " + std::to_string(place.right - place.left) + "x" +
                      std::to_string(place.bottom - place.top));
  look.shown = IsWindowVisible(window) != FALSE;
  for (HWND child : VisibleChildren(window)) {
    const std::string childClass = ClassOf(child);
    // An icon's window text is its resource number, not a text anyone sees;
    // what counts is whether it holds an icon (a message box keeps its icon
    // control when it has no icon to show).
    const bool icon = lstrcmpiA(childClass.c_str(), "Static") == 0 &&
                      (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
    std::string shown;
    if (icon) {
      DWORD_PTR handle = 1;
      if (answers) {
        SendMessageTimeoutA(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, MessageTimeout, &handle);
      }
      if (handle == 0) {
        shown = "(no icon)";
      } else {
        const std::string name = answers ? StandardIconName(child) : "";
        shown = name.empty() ? "(icon)" : "(icon: " + name + ")";
      }
    } else {
      shown = "\"" + Escape(TextOf(child, answers)) + "\"";
    }
    std::string line = "  " + childClass + " " + std::to_string(GetDlgCtrlID(child)) + ": " + shown;
    if (!IsWindowEnabled(child)) line += " (disabled)";
    // A child destroyed while it was read (its window torn down) gave
    // nothing true.
    if (childClass.empty() || !IsWindow(child)) continue;
    look.children.emplace_back(child, line);
  }
  return look;
}

std::vector<std::string> Describe(HWND window, bool answers, int number) {
  const Look look = LookAt(window, answers);
  std::vector<std::string> lines = LinesOf(look, number, look.shown ? nullptr : "  not shown");
  if (!answers) return lines;
  const HWND focus = FocusIn(window);
  lines.push_back("  focus: " +
                  (focus != nullptr ? std::to_string(GetDlgCtrlID(focus)) : std::string("none")));
  if (focus != nullptr && lstrcmpiA(ClassOf(focus).c_str(), "Edit") == 0) {
    // Pointers of this process mean nothing to the other: the packed result
    // (start low, end high) is enough for texts below 64 KB.
    DWORD_PTR packed = 0;
    SendMessageTimeoutA(focus, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, MessageTimeout, &packed);
    lines.push_back("  selection: " + std::to_string(LOWORD(packed)) + "-" +
                    std::to_string(HIWORD(packed)));
  }
  return lines;
}

void LastState::Add(Look look, bool polled) {
  polled_ = polled_ || polled;
  shown_ = shown_ || look.shown;
  for (const auto& [child, line] : look.children) {
    const auto known = std::find_if(children_.begin(), children_.end(),
                                    [&](const auto& seen) { return seen.first == child; });
    if (known == children_.end()) {
      children_.emplace_back(child, line);
    } else {
      known->second = line;
    }
  }
  head_ = std::move(look.head);
}

std::vector<std::string> LastState::Lines(int number) const {
  return LinesOf({head_, "", shown_, children_}, number,
                 shown_    ? nullptr
                 : polled_ ? "  not shown"
                           : "  gone before the driver could look");
}
