// The notes window the driver's hooks hand the program's windows to, what it
// keeps of them, and the hooks set in the program's thread from the library
// beside the driver (saverkit-wine-hook.dll).
#include "wine/hook_notes.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// What the hooks (window_ends_hook.cpp) handed over: each top-level window
// of the program as it was about to be destroyed, in the order they went,
// and its picture as it was about to be hidden.
std::vector<std::pair<HWND, Look>> EndLooks;
std::vector<std::pair<HWND, Picture>> HidePictures;

LRESULT CALLBACK NotesProc(HWND notes, UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND window = reinterpret_cast<HWND>(wParam);
  if (message == WM_APP) {
    EndLooks.emplace_back(window, LookAt(window, false));
  } else if (message == WM_APP + 1) {
    HidePictures.emplace_back(window, Grab(window));
  } else {
    return DefWindowProcW(notes, message, wParam, lParam);
  }
  return 0;
}

}  // namespace

const Look* EndLookOf(HWND window) {
  for (const auto& [ended, look] : EndLooks) {
    if (ended == window) return &look;
  }
  return nullptr;
}

const Picture* HidePictureOf(HWND window) {
  for (const auto& [hidden, picture] : HidePictures) {
    if (hidden == window) return &picture;
  }
  return nullptr;
}

HWND EndedDialogNotIn(const std::vector<HWND>& handled) {
  for (const auto& [window, look] : EndLooks) {
    if (look.windowClass == "#32770" &&
        std::find(handled.begin(), handled.end(), window) == handled.end()) {
      return window;
    }
  }
  return nullptr;
}

bool HookProgram(DWORD thread) {
  WNDCLASSW notesClass = {};
  notesClass.lpfnWndProc = NotesProc;
  notesClass.hInstance = GetModuleHandleW(nullptr);
  notesClass.lpszClassName = L"SaverkitDriverNotes";
  // Named by the thread, which is how the hook finds it.
  const std::wstring name = std::to_wstring(thread);
  if (RegisterClassW(&notesClass) == 0 ||
      CreateWindowExW(0, notesClass.lpszClassName, name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                      nullptr, notesClass.hInstance, nullptr) == nullptr) {
    return false;
  }
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return false;
  std::wstring library(path, length);
  library = library.substr(0, library.find_last_of(L"\\/") + 1) + L"saverkit-wine-hook.dll";
  const HMODULE hook = LoadLibraryW(library.c_str());
  if (hook == nullptr) return false;
  const auto procedure = [&](const char* routine) {
    return reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(hook, routine)));
  };
  const HOOKPROC ends = procedure("WindowEnds");
  const HOOKPROC hides = procedure("WindowHides");
  return ends != nullptr && hides != nullptr &&
         SetWindowsHookExW(WH_CBT, ends, hook, thread) != nullptr &&
         SetWindowsHookExW(WH_CALLWNDPROC, hides, hook, thread) != nullptr;
}

void Pause(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    const DWORD waited = GetTickCount() - start;
    if (waited >= milliseconds) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - waited, QS_ALLINPUT);
  }
  if (milliseconds == 0) Sleep(0);
}
