// The names of the system's message box icons, as the transcript gives them
// for a window that answers ("(icon: error)"), told by what an icon control
// shows on the screen.
#pragma once

#include <windows.h>

#include <string>

// Which of the system's message box icons an icon control shows, told by its
// pixels on the screen: icon handles of another process say nothing here, as
// every process loads the system icons for itself. Each is drawn here on the
// control's background (its corner pixel, which none of these icons covers)
// and compared pixel by pixel: the name of the one that matches nearly every
// pixel, or "" for any other icon (a program's own).
std::string StandardIconName(HWND control);
