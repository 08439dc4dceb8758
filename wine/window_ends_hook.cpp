// The driver's hooks in the program it runs: a library the system loads into
// that program's thread (SetWindowsHookExW), so that the driver sees every
// top-level window of the program as it last was, however short its life. A
// dialog that does its work and ends (the installation dialog) can come and
// go between two looks of a driver that a busy machine keeps waiting. So
// each top-level window, as it is about to be hidden while shown
// (WH_CALLWNDPROC, WM_WINDOWPOSCHANGING with SWP_HIDEWINDOW), and as it is
// about to be destroyed (WH_CBT, HCBT_DESTROYWND), with its caption, place
// and controls still there, is handed to the driver's notes window, and the
// program waits until the driver has taken its picture or read it.
//
// The notes window is a message-only window of the class
// SaverkitDriverNotes named by the hooked thread's identifier in decimal (so
// that two drivers on one display keep apart); the messages are WM_APP (it
// is destroyed) and WM_APP + 1 (it is hidden) with the window in wParam.
// Without that window the hooks do nothing.
#include <windows.h>

namespace {

void Tell(UINT message, HWND window) {
  if (GetAncestor(window, GA_PARENT) != GetDesktopWindow()) return;
  wchar_t thread[16];
  wsprintfW(thread, L"%lu", GetCurrentThreadId());
  const HWND notes = FindWindowExW(HWND_MESSAGE, nullptr, L"SaverkitDriverNotes", thread);
  DWORD_PTR ignored = 0;
  // Long enough for any reading, short enough that a driver that hangs does
  // not hold the program for ever.
  if (notes != nullptr) {
    SendMessageTimeoutW(notes, message, reinterpret_cast<WPARAM>(window), 0, SMTO_NORMAL, 5000,
                        &ignored);
  }
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    WindowEnds(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_DESTROYWND) Tell(WM_APP, reinterpret_cast<HWND>(wParam));
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK
    WindowHides(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && call->message == WM_WINDOWPOSCHANGING &&
      (reinterpret_cast<const WINDOWPOS*>(call->lParam)->flags & SWP_HIDEWINDOW) != 0 &&
      IsWindowVisible(call->hwnd)) {
    Tell(WM_APP + 1, call->hwnd);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
