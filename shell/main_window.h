// Process start-up: the hidden main window whose creation runs the whole
// setup sequence and is then refused, so the message loop ends at once.
#pragma once

#include "platform/windowing.h"

// Registers the class, stores the instance, creates the main window (which
// runs the setup inside WM_CREATE), then turns the message loop until the
// quit message; returns its exit code, 0. The command line is not used.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// WM_CREATE: the setup sequence, then -1 (creation refused). WM_DESTROY (and
// WM_NCDESTROY, for systems that send only that one): the quit message.
// Everything else: the platform's default handling.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
