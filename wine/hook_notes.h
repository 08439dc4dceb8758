// The driver's side of its hooks in the program (window_ends_hook.cpp): the
// notes window the hooks hand each top-level window of the program to as it
// is about to be hidden and destroyed, and what was taken of the window then,
// its picture and its last look. The program waits while the driver takes
// them, so every wait of the driver's is a Pause, which hands the notes window
// its messages.
#pragma once

#include <windows.h>

#include <vector>

#include "wine/screenshots.h"
#include "wine/window_description.h"

// The notes window the hook finds, and the hook in the program's thread
// `thread` (not yet running); false when it cannot be had (no hook library
// beside the driver), and the driver then only looks.
bool HookProgram(DWORD thread);

// Waits `milliseconds` (0: gives the processor away once), handing what the
// hook sends the notes window meanwhile; the program waits for that.
void Pause(DWORD milliseconds);

// The look taken of a window as it was about to be destroyed; null when the
// hook has not handed it over.
const Look* EndLookOf(HWND window);

// The picture taken of a window as it was about to be hidden; null when the
// hook has not handed it over.
const Picture* HidePictureOf(HWND window);

// The first dialog the hook saw end that is not among `handled`, or null.
HWND EndedDialogNotIn(const std::vector<HWND>& handled);
