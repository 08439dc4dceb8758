// What the driver writes down of a window: its caption, class and place,
// and a line for every child that shows with it, read by handle from the
// program's process. A window whose thread answers is asked by message; one
// that is busy is read from what the system holds of it, without one. The
// loop (driver_loop.cpp) writes these lines as window blocks, and the hook's
// notes (hook_notes.cpp) take a look at a window as it is about to be
// destroyed.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// The longest wait for a window to answer a message, in milliseconds.
constexpr DWORD MessageTimeout = 5000;

std::string ClassOf(HWND window);

// A window's text, in UTF-8: the characters the window holds and draws,
// which for a program of the ANSI code page are its bytes as that code page
// reads them. A window whose thread answers is asked (WM_GETTEXT, which edit
// controls need); for one that is busy, such as the installation dialog while
// it installs, the system's copy of the text is read without a message.
std::string TextOf(HWND window, bool answers);

// A button's text without the '&' that marks its access key.
std::string ButtonText(HWND button);

// The children that show when their window does: those with the WS_VISIBLE
// style (IsWindowVisible says no to every child of a window not yet shown).
std::vector<HWND> VisibleChildren(HWND window);

// One look at a window: the first lines of its block (caption and class,
// without the window's number; its place), whether it is shown, and a line
// for every child that shows with it, by the child's handle.
struct Look {
  std::vector<std::string> head;
  std::string windowClass;
  bool shown = false;
  std::vector<std::pair<HWND, std::string>> children;
};

// The window as it is now. `answers`: its thread runs its message loop, so
// it can be asked (edit texts, icons).
Look LookAt(HWND window, bool answers);

// The window's block, up to the screenshot line. `answers`: its thread runs
// its message loop, so it can be asked (edit texts, focus, selection).
std::vector<std::string> Describe(HWND window, bool answers, int number);

// What a window that closes by itself last showed, from every look taken
// while it was there. It is built, then set up by its program (the caption
// and texts set, the window placed), then works and is torn down: hidden,
// its children destroyed one by one before the window itself. So the
// window's own lines are those of the last look, every child's line the one
// it had when it was last seen, and the window counts as shown when any look
// found it so. A busy machine may give many looks of the window while it is
// still being built and only one or two after: what it showed the longest
// by the clock is not what it showed once it was ready. The hook's look, as
// the window was about to be destroyed, comes last.
class LastState {
 public:
  // `polled`: a look of the driver's own, not the hook's.
  void Add(Look look, bool polled);
  bool Empty() const { return head_.empty(); }
  // The hook's look alone cannot say whether the window was ever shown.
  std::vector<std::string> Lines(int number) const;

 private:
  std::vector<std::string> head_;
  std::vector<std::pair<HWND, std::string>> children_;  // in the order they were first seen
  bool shown_ = false;
  bool polled_ = false;
};
