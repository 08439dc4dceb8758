// The placement of every dialog, and the closing dialog (resource 104).
#pragma once

#include "platform/dialogs.h"

// Centres the dialog on the primary screen: x = screen / 2 - width / 2, each
// half taken on its own, and no clamping, so a dialog larger than the screen
// overlaps both edges. Moves without repainting.
void CentreDialog(HWND dialog);

// True for a WM_COMMAND that ends a dialog: the whole wParam is IDOK or
// IDCANCEL, so a notification code in its high word does not count.
inline bool IsClosingCommand(WPARAM wParam) {
  return wParam == IDOK || wParam == IDCANCEL;
}

// A dialog's handling of WM_COMMAND when the command only ends it: a closing
// command ends the dialog with that command as its result (TRUE, handled);
// any other is not handled (FALSE).
INT_PTR EndOnClosingCommand(HWND dialog, WPARAM wParam);

// The closing dialog: centred at initialisation, ended by command 1 or 2.
INT_PTR CALLBACK ClosingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
