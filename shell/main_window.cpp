// The process's start-up: WinMain, the hidden main window whose creation
// runs the whole setup sequence, and the message loop that ends the program.
#include "shell/main_window.h"

#include "platform/library_search.h"
#include "setup/setup_sequence.h"
#include "shell/program_instance.h"
#include "shell/resources/resource_numbers.h"

namespace {

constexpr const char* MainClassName = "SaverSetup";

}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      RunSetupSequence();
      return -1;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      // Some systems destroy a window whose creation was refused without
      // WM_DESTROY; the quit message must come all the same (a second one
      // changes nothing).
      PostQuitMessage(0);
      return DefWindowProcA(window, message, wParam, lParam);
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int showCommand) {
  NarrowLibrarySearch();
  if (previous == nullptr) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon =
        LoadIconA(instance, reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(ProgramIcon)));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = MainClassName;
    RegisterClassA(&windowClass);
  }
  ProgramInstance = instance;
  const HWND window =
      CreateWindowExA(0, MainClassName, "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  MSG message = {};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}
