// The payload's text, shown for acceptance in dialog 106 before installing.
#pragma once

#include "platform/dialogs.h"
#include "shell/resources/resource_numbers.h"

// Runs the text dialog on the payload's text: 1 to go on (OK, or no text to
// show), 0 to stop (Cancel, or a dialog that cannot be created).
int ShowPayloadText(HINSTANCE instance);

// Puts the text (lParam of WM_INITDIALOG) into control 1009, with the focus
// there and nothing selected; command 1 or 2 ends the dialog.
INT_PTR CALLBACK TextDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
