// The late dialog: a Windows program with one dialog that works in a command
// it posts itself and then closes, as the installer's installation dialog
// does, but slow at the moments a watcher must wait out. The Wine tests run
// it under the driver:
//
//   late-dialog.exe drawn | blank | fleeting
//
// The dialog is made with the caption "Being built" and the text "Not yet" in
// the top left corner of the screen. Handling WM_INITDIALOG it waits
// BuildTime (a program slow to set its dialog up, as on a busy machine), then
// takes the caption "Ready", the text "Working" and its place in the middle
// of the screen, and posts itself its command. The command shows the dialog,
// waits PaintTime with the dialog on the screen but not drawn, then draws it
// all in Green, text and background, and works for WorkTime before the
// dialog ends. As it is torn down it takes its text away first and waits
// TearDownTime before it goes itself. `blank` makes it a plain rectangle, no
// frame, no caption and no text shown, so that drawn it is all of one
// colour. `fleeting` sets it up at once and ends it at once in its command,
// never shown: a dialog that comes and goes between two looks of a watcher.
// Exit code 0, or 1 for a wrong command line.
#include <windows.h>

#include <cstddef>

namespace {

constexpr DWORD BuildTime = 1500;  // milliseconds
constexpr DWORD PaintTime = 400;
constexpr DWORD WorkTime = 400;
constexpr DWORD TearDownTime = 300;
constexpr int TextControl = 100;
constexpr WPARAM WorkCommand = 1;
constexpr COLORREF Green = RGB(0, 128, 0);

HBRUSH Background = nullptr;
bool Fleeting = false;

// A dialog template of one static text, laid out in memory as the system
// reads one: the dialog's header, its menu, class and caption, then the
// control's header (on a four-byte boundary), its class, text and extra data.
struct Template {
  DLGTEMPLATE dialog;
  WORD menu, windowClass;
  wchar_t caption[12];
  WORD padding;
  DLGITEMTEMPLATE text;
  WORD classMarker, staticClass;
  wchar_t textTitle[8];
  WORD extra;
};
static_assert(offsetof(Template, text) % 4 == 0, "a control's header starts on four bytes");

void Centre(HWND dialog) {
  RECT place;
  GetWindowRect(dialog, &place);
  const int width = place.right - place.left;
  const int height = place.bottom - place.top;
  SetWindowPos(dialog, nullptr, GetSystemMetrics(SM_CXSCREEN) / 2 - width / 2,
               GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      if (!Fleeting) Sleep(BuildTime);
      SetWindowTextW(dialog, L"Ready");
      SetDlgItemTextW(dialog, TextControl, L"Working");
      Centre(dialog);
      PostMessageW(dialog, WM_COMMAND, WorkCommand, 0);
      return TRUE;
    case WM_COMMAND:
      if (wParam != WorkCommand) return FALSE;
      if (Fleeting) {
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      ShowWindow(dialog, SW_SHOW);
      Sleep(PaintTime);
      RedrawWindow(
          dialog, nullptr, nullptr,
          RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASENOW);
      Sleep(WorkTime);
      EndDialog(dialog, IDOK);
      return TRUE;
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(Background);
    case WM_CTLCOLORSTATIC:
      SetTextColor(reinterpret_cast<HDC>(wParam), Green);
      SetBkColor(reinterpret_cast<HDC>(wParam), Green);
      return reinterpret_cast<INT_PTR>(Background);
    case WM_DESTROY:
      if (Fleeting) return TRUE;
      DestroyWindow(GetDlgItem(dialog, TextControl));
      Sleep(TearDownTime);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 2) return 1;
  const bool blank = lstrcmpW(arguments[1], L"blank") == 0;
  Fleeting = lstrcmpW(arguments[1], L"fleeting") == 0;
  if (!blank && !Fleeting && lstrcmpW(arguments[1], L"drawn") != 0) return 1;
  Background = CreateSolidBrush(Green);
  Template form = {};
  form.dialog.style = blank ? WS_POPUP : WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  form.dialog.cdit = 1;
  form.dialog.cx = 160;
  form.dialog.cy = 60;
  lstrcpyW(form.caption, L"Being built");
  form.text.style = blank ? WS_CHILD | SS_LEFT : WS_CHILD | WS_VISIBLE | SS_LEFT;
  form.text.x = 10;
  form.text.y = 10;
  form.text.cx = 140;
  form.text.cy = 20;
  form.text.id = TextControl;
  form.classMarker = 0xFFFF;
  form.staticClass = 0x0082;
  lstrcpyW(form.textTitle, L"Not yet");
  DialogBoxIndirectParamW(instance, &form.dialog, nullptr, DialogProc, 0);
  DeleteObject(Background);
  return 0;
}
