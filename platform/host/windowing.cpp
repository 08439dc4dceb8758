// The process on the simulated machine: window classes, main windows and
// the thread's message queue, cursors, icons, the stock brush, the start-up
// information, the module handle and the command line.
//
// CreateWindowExA runs the class's procedure at once with WM_CREATE, as the
// platform does; a procedure that answers -1 refuses the creation, and the
// window is destroyed again (WM_DESTROY) before the call returns null. The
// thread's queue holds what was posted to its main windows; the quit message
// of PostQuitMessage comes when nothing else is waiting. A loop that would
// wait on an empty queue gets FALSE instead, recorded as a problem: there is
// nobody to send it anything.
#include "platform/windowing.h"

#include "platform/host/machine_state.h"

namespace {

// Handles of the machine's own, distinct from every other kind.
const HINSTANCE ProgramInstance = reinterpret_cast<HINSTANCE>(UINT_PTR{0x00400000});
// An icon's handle is its number in this block.
constexpr UINT_PTR FirstIconHandle = 0x610000;
const HCURSOR ArrowCursor = reinterpret_cast<HCURSOR>(UINT_PTR{0x6201});
const HCURSOR WaitCursor = reinterpret_cast<HCURSOR>(UINT_PTR{0x6202});
const HGDIOBJ WhiteBrush = reinterpret_cast<HGDIOBJ>(UINT_PTR{0x6301});

// What WM_CREATE's lParam points to: the arguments of CreateWindowExA, in
// the order the platform lays them out. The installer does not read it.
struct CreationArguments {
  LPVOID parameter;
  HINSTANCE instance;
  HMENU menu;
  HWND parent;
  int height;
  int width;
  int y;
  int x;
  LONG style;
  LPCSTR windowName;
  LPCSTR className;
  DWORD exStyle;
};

UINT_PTR Value(const void* handle) {
  return reinterpret_cast<UINT_PTR>(handle);
}

// The class named by `className`: a name, or the atom RegisterClassA gave.
sim::WindowClass* FindClass(LPCSTR className) {
  auto& classes = sim::Machine().windowClasses;
  if (Value(className) <= 0xFFFF) {
    for (auto& [name, windowClass] : classes) {
      if (windowClass.atom == Value(className)) return &windowClass;
    }
    return nullptr;
  }
  const auto found = classes.find(sim::UpperCase(className));
  return found == classes.end() ? nullptr : &found->second;
}

sim::MainWindow* FindMainWindow(HWND window) {
  auto& windows = sim::Machine().mainWindows;
  const auto found = windows.find(Value(window));
  return found == windows.end() ? nullptr : &found->second;
}

std::string ClassText(LPCSTR className) {
  if (className == nullptr) return "(none)";
  if (Value(className) > 0xFFFF) return className;
  std::string atom(1, '#');
  atom += std::to_string(Value(className));
  return atom;
}

// An event or problem: `text` and then `number`.
std::string WithNumber(const char* text, long long number) {
  std::string line = text;
  line += std::to_string(number);
  return line;
}

}  // namespace

namespace sim {

bool PostToMainWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (FindMainWindow(window) == nullptr) return false;
  Machine().threadMessages.push_back({window, message, wParam, lParam, 0, {0, 0}});
  return true;
}

void SetStartupShowCommand(std::optional<int> showCommand) {
  Machine().startupShowCommand = showCommand;
}

std::size_t WindowsShown() {
  return Machine().windowsShown;
}

void AddIconResource(int id) {
  Machine().icons.insert(id);
}

}  // namespace sim

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
      Value(windowClass->lpszClassName) <= 0xFFFF) {
    return 0;
  }
  sim::MachineState& machine = sim::Machine();
  const std::string key = sim::UpperCase(windowClass->lpszClassName);
  // A class of the process is registered once.
  if (machine.windowClasses.count(key) != 0) return 0;
  const ATOM atom = machine.nextAtom++;
  machine.windowClasses[key] = {windowClass->lpszClassName, atom, windowClass->lpfnWndProc};
  sim::RecordEvent(std::string("window class ") + windowClass->lpszClassName + " registered");
  return atom;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) {
  sim::MachineState& machine = sim::Machine();
  const sim::WindowClass* windowClass = className == nullptr ? nullptr : FindClass(className);
  if (windowClass == nullptr) {
    std::string problem = "CreateWindowExA of the class ";
    problem += ClassText(className);
    problem += ", which is not registered";
    sim::RecordProblem(std::move(problem));
    return nullptr;
  }
  const WNDPROC procedure = windowClass->procedure;
  const UINT_PTR value = machine.nextMainWindow;
  machine.nextMainWindow += 4;
  machine.mainWindows[value] = {procedure, false, false};
  const HWND window = reinterpret_cast<HWND>(value);

  CreationArguments arguments{
      parameter,  instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
      windowName, className, exStyle};
  // WM_NCCREATE comes first; a procedure that does not leave it to
  // DefWindowProcA (which allows it) refuses the window before WM_CREATE.
  if (procedure == nullptr ||
      procedure(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&arguments)) == 0) {
    machine.mainWindows.erase(value);
    sim::RecordEvent("main window creation refused at WM_NCCREATE");
    return nullptr;
  }
  const LRESULT created = procedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&arguments));
  if (created == -1) {
    if (procedure != nullptr) procedure(window, WM_DESTROY, 0, 0);
    machine.mainWindows.erase(value);
    sim::RecordEvent("main window creation refused");
    return nullptr;
  }
  sim::RecordEvent("main window created");
  return window;
}

LRESULT DefWindowProcA(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_NCCREATE ? TRUE : 0;
}

void PostQuitMessage(int exitCode) {
  sim::Machine().quitCode = exitCode;
}

BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  if (message == nullptr) return -1;
  sim::MachineState& machine = sim::Machine();
  auto& queue = machine.threadMessages;
  const auto wanted = [&](const MSG& posted) {
    const bool inRange = (filterMin == 0 && filterMax == 0) ||
                         (posted.message >= filterMin && posted.message <= filterMax);
    return inRange && (window == nullptr || posted.hwnd == window);
  };
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (wanted(*it)) {
      *message = *it;
      queue.erase(it);
      return TRUE;
    }
  }
  *message = MSG{};
  if (machine.quitCode) {
    message->message = WM_QUIT;
    message->wParam = static_cast<WPARAM>(*machine.quitCode);
    machine.quitCode.reset();
    return FALSE;
  }
  sim::RecordProblem("message loop would wait forever: no message and no quit message");
  return FALSE;
}

BOOL TranslateMessage(const MSG*) {
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* message) {
  if (message == nullptr) return 0;
  const sim::MainWindow* window = FindMainWindow(message->hwnd);
  if (window == nullptr || window->procedure == nullptr) return 0;
  return window->procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

// The result is whether the window was visible before.
BOOL ShowWindow(HWND window, int showCommand) {
  if (window == nullptr) {
    sim::RecordEvent(WithNumber("ShowWindow on no window, show command ", showCommand));
    return FALSE;
  }
  sim::MainWindow* found = FindMainWindow(window);
  if (found == nullptr) return FALSE;
  const BOOL wasVisible = found->visible ? TRUE : FALSE;
  found->visible = showCommand != SW_HIDE;
  if (found->visible) {
    if (!found->everShown) ++sim::Machine().windowsShown;
    found->everShown = true;
    sim::RecordEvent(WithNumber("main window shown, show command ", showCommand));
  }
  return wasVisible;
}

BOOL UpdateWindow(HWND window) {
  return FindMainWindow(window) != nullptr ? TRUE : FALSE;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (instance != ProgramInstance || Value(name) > 0xFFFF) return nullptr;
  const int id = static_cast<int>(Value(name));
  if (sim::Machine().icons.count(id) == 0) return nullptr;
  return reinterpret_cast<HICON>(FirstIconHandle + static_cast<UINT_PTR>(id));
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (instance != nullptr) return nullptr;  // the program has no cursors of its own
  if (name == IDC_ARROW) return ArrowCursor;
  if (name == IDC_WAIT) return WaitCursor;
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  sim::MachineState& machine = sim::Machine();
  const char* name = nullptr;
  if (cursor == ArrowCursor) {
    name = "cursor arrow";
  } else if (cursor == WaitCursor) {
    name = "cursor wait";
  } else if (cursor == nullptr) {
    name = "cursor none";
  } else {
    sim::RecordProblem("SetCursor with a cursor the machine never gave");
    return nullptr;
  }
  const HCURSOR previous = machine.cursor.value_or(ArrowCursor);
  machine.cursor = cursor;
  sim::RecordEvent(name);
  return previous;
}

HGDIOBJ GetStockObject(int object) {
  return object == WHITE_BRUSH ? WhiteBrush : nullptr;
}

void GetStartupInfoA(STARTUPINFOA* info) {
  if (info == nullptr) return;
  *info = STARTUPINFOA{};
  info->cb = sizeof(STARTUPINFOA);
  const std::optional<int>& show = sim::Machine().startupShowCommand;
  if (show) {
    info->dwFlags = STARTF_USESHOWWINDOW;
    info->wShowWindow = static_cast<WORD>(*show);
  }
}

// The program's own module; the platform's modules are not asked for.
HMODULE GetModuleHandleA(LPCSTR moduleName) {
  return moduleName == nullptr ? ProgramInstance : nullptr;
}

LPSTR GetCommandLineA() {
  sim::MachineState& machine = sim::Machine();
  // Before the start-up has set one: the program's name alone.
  if (!machine.commandLineSet) {
    std::string line(1, '"');
    line += machine.moduleFileName;
    line += '"';
    machine.commandLine = std::move(line);
  }
  return machine.commandLine.data();
}
