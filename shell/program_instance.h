// The program's instance handle: stored by WinMain (main_window.cpp) before
// the main window is created, and read by the stages below it, which hand it
// to the payload's readers and to DialogBoxParamA. Its own file, so that a
// program that runs the installer's stages without its start-up (the
// uninstaller's tests) takes the handle and not a second WinMain.
#pragma once

#include "platform/win32_types.h"

extern HINSTANCE ProgramInstance;
