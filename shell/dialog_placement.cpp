// Where every dialog stands: centred on the screen, and the closing dialog's
// procedure, which only ends itself.
#include "shell/dialog_placement.h"

void CentreDialog(HWND dialog) {
  RECT rect;
  GetWindowRect(dialog, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2 - width / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2;
  MoveWindow(dialog, x, y, width, height, FALSE);
}

INT_PTR EndOnClosingCommand(HWND dialog, WPARAM wParam) {
  if (!IsClosingCommand(wParam)) return FALSE;
  EndDialog(dialog, static_cast<INT_PTR>(wParam));
  return TRUE;
}

INT_PTR CALLBACK ClosingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CentreDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      return EndOnClosingCommand(dialog, wParam);
    default:
      return FALSE;
  }
}
