// The uninstaller's start-up. Started with no arguments (as the uninstall
// key's command starts it), it asks the user, copies itself to the temporary
// folder and starts the copy; the copy, started with DataFolder as its one
// argument (quoted), waits for the first program to end, removes the screen
// saver and tells what it did, then has its own file removed.
#pragma once

#include "platform/win32_types.h"

// Returns the exit status: 0 after a removal or a No, 1 when the program
// cannot tell which screen saver is meant (its own path or its argument names
// no screen saver's folder), and nothing is removed then; the first run says
// so.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
