// Starting things with the rights of the user signed in to the shell, on
// Windows (see shell_launch.h).
//
// A program is started with a copy of the token of the shell's own process,
// the one whose window is the shell's (GetShellWindow), by
// CreateProcessWithTokenW: the command line is taken as WinExec takes it, and
// the program runs as that user, not elevated. The call needs the right to
// impersonate, which an elevated administrator has; it is looked up by name,
// as systems before Windows Vista lack it.
//
// A document or web address is handed to the shell's own process, which opens
// it as ShellExecute does: the desktop's folder view in the shell's window
// list gives the shell's automation object, whose ShellExecute runs in the
// shell. The libraries of the component model are loaded from the system
// directory at that one use, like the media control interface, so that the
// installer imports nothing more and loads nothing it does not use.
#include "platform/shell_launch.h"
// The shell's interfaces, after <windows.h>.
#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include "platform/windows/system_library.h"

namespace {

using CreateProcessWithTokenProc = BOOL(WINAPI*)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID,
                                                 LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
using CoInitializeExProc = HRESULT(WINAPI*)(LPVOID, DWORD);
using CoUninitializeProc = void(WINAPI*)();
using CoCreateInstanceProc = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
using SysAllocStringProc = BSTR(WINAPI*)(const OLECHAR*);
using SysFreeStringProc = void(WINAPI*)(BSTR);

// The longest text handed on: a command line (a path, quoted) or the page's
// address.
constexpr int WideTextSize = MAX_PATH + 8;

// `text` in the ANSI code page as UTF-16 into `wide`; false when it does not
// fit.
bool Widen(LPCSTR text, wchar_t* wide) {
  return MultiByteToWideChar(CP_ACP, 0, text, -1, wide, WideTextSize) != 0;
}

// A primary token of the shell's own process's user, or null.
HANDLE ShellUserToken() {
  const HWND shell = GetShellWindow();
  DWORD id = 0;
  if (shell == nullptr || GetWindowThreadProcessId(shell, &id) == 0 || id == 0) return nullptr;
  const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, id);
  if (process == nullptr) return nullptr;
  HANDLE token = nullptr;
  HANDLE primary = nullptr;
  if (OpenProcessToken(process, TOKEN_DUPLICATE, &token)) {
    constexpr DWORD Access = TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY |
                             TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID;
    if (!DuplicateTokenEx(token, Access, nullptr, SecurityImpersonation, TokenPrimary, &primary)) {
      primary = nullptr;
    }
    CloseHandle(token);
  }
  CloseHandle(process);
  return primary;
}

// Asks `object` for the interface `id` into `result` and releases `object`;
// false, with `result` null, when it has none (or `object` is null).
template <typename Interface>
bool Become(IUnknown* object, REFIID id, Interface** result) {
  *result = nullptr;
  if (object == nullptr) return false;
  const HRESULT found = object->QueryInterface(id, reinterpret_cast<void**>(result));
  object->Release();
  if (FAILED(found)) *result = nullptr;
  return *result != nullptr;
}

// The shell's automation object, from the desktop's folder view in the
// shell's list of windows; null when any step is missing.
IShellDispatch2* ShellAutomation(CoCreateInstanceProc create) {
  IShellWindows* windows = nullptr;
  if (FAILED(create(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                    reinterpret_cast<void**>(&windows)))) {
    return nullptr;
  }
  VARIANT desktop = {};
  desktop.vt = VT_I4;
  desktop.lVal = CSIDL_DESKTOP;
  VARIANT root = {};
  long window = 0;
  IDispatch* found = nullptr;
  const HRESULT looked =
      windows->FindWindowSW(&desktop, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, &found);
  windows->Release();
  if (looked != S_OK) found = nullptr;

  IServiceProvider* services = nullptr;
  IShellBrowser* browser = nullptr;
  if (!Become(found, IID_IServiceProvider, &services)) return nullptr;
  const HRESULT served = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                                reinterpret_cast<void**>(&browser));
  services->Release();
  if (FAILED(served) || browser == nullptr) return nullptr;
  IShellView* view = nullptr;
  const HRESULT active = browser->QueryActiveShellView(&view);
  browser->Release();
  if (FAILED(active) || view == nullptr) return nullptr;
  IDispatch* background = nullptr;
  const HRESULT got =
      view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, reinterpret_cast<void**>(&background));
  view->Release();
  if (FAILED(got)) background = nullptr;

  IShellFolderViewDual* folderView = nullptr;
  if (!Become(background, IID_IShellFolderViewDual, &folderView)) return nullptr;
  IDispatch* application = nullptr;
  if (FAILED(folderView->get_Application(&application))) application = nullptr;
  folderView->Release();
  IShellDispatch2* automation = nullptr;
  Become(application, IID_IShellDispatch2, &automation);
  return automation;
}

}  // namespace

bool StartAsShellUser(LPCSTR commandLine, UINT showCommand) {
  const auto create = SystemRoutine<CreateProcessWithTokenProc>(GetModuleHandleA("ADVAPI32.DLL"),
                                                                "CreateProcessWithTokenW");
  wchar_t wide[WideTextSize];
  if (create == nullptr || !Widen(commandLine, wide)) return false;
  const HANDLE token = ShellUserToken();
  if (token == nullptr) return false;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showCommand);
  PROCESS_INFORMATION process = {};
  const bool started =
      create(token, 0, nullptr, wide, 0, nullptr, nullptr, &startup, &process) != FALSE;
  CloseHandle(token);
  if (started) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  return started;
}

bool OpenAsShellUser(LPCSTR verb, LPCSTR file, int showCommand) {
  const HMODULE components = LoadSystemLibrary("ole32.dll");
  const HMODULE automationLibrary = LoadSystemLibrary("oleaut32.dll");
  const auto initialise = SystemRoutine<CoInitializeExProc>(components, "CoInitializeEx");
  const auto uninitialise = SystemRoutine<CoUninitializeProc>(components, "CoUninitialize");
  const auto create = SystemRoutine<CoCreateInstanceProc>(components, "CoCreateInstance");
  const auto allocate = SystemRoutine<SysAllocStringProc>(automationLibrary, "SysAllocString");
  const auto release = SystemRoutine<SysFreeStringProc>(automationLibrary, "SysFreeString");
  wchar_t wideVerb[WideTextSize];
  wchar_t wideFile[WideTextSize];
  if (initialise == nullptr || uninitialise == nullptr || create == nullptr ||
      allocate == nullptr || release == nullptr || !Widen(verb, wideVerb) ||
      !Widen(file, wideFile) || FAILED(initialise(nullptr, COINIT_APARTMENTTHREADED))) {
    return false;
  }
  bool opened = false;
  IShellDispatch2* shell = ShellAutomation(create);
  if (shell != nullptr) {
    VARIANT none = {};
    VARIANT operation = {};
    operation.vt = VT_BSTR;
    operation.bstrVal = allocate(wideVerb);
    VARIANT show = {};
    show.vt = VT_I4;
    show.lVal = showCommand;
    const BSTR target = allocate(wideFile);
    opened = target != nullptr && operation.bstrVal != nullptr &&
             SUCCEEDED(shell->ShellExecute(target, none, none, operation, show));
    release(target);
    release(operation.bstrVal);
    shell->Release();
  }
  uninitialise();
  return opened;
}
