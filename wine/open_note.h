// The driver as the opener of web addresses (--note-open): it notes what the
// shell was asked to open and by whom (the installer itself, or the shell's
// own process it handed the page to), and opens nothing.
#pragma once

#include <string>

// Adds the address the command line gives (its fourth argument) to the file
// at `path`, a line with a tab and the path of the program that started this
// one; false when the command line or the file fails.
bool NoteOpen(const std::string& path);
