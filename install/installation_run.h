// The installation dialog (resource 103) and the run it performs: every
// catalogue entry written to its target, logged, registered and probed.
#pragma once

#include "platform/dialogs.h"
#include "shell/resources/resource_numbers.h"

// Shows the title in its caption and text, centres itself and posts its own
// start command; command 1 or 2 performs InstallationRun and ends the dialog
// with that command.
INT_PTR CALLBACK InstallDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The walk over the catalogue from the first entry to the terminating one.
// No failure stops it; a target that cannot be named (it would not fit) is
// skipped, with no file and no log line.
void InstallationRun();
