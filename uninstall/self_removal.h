// The uninstaller's own file. A running program cannot delete its file, and
// the first run lives in DataFolder, which must go: so it copies itself to
// the temporary folder, starts the copy with DataFolder as its argument and
// ends; the copy removes the screen saver and, last, has its own file removed
// once it has ended (see self_removal.cpp for how).
#pragma once

// Copies the program at `ownPath` into the temporary folder under a name of
// its own and starts the copy with DataFolder, quoted, as its one argument.
// True when the copy was started; a copy that could not be started is
// deleted again.
bool StartTemporaryCopy(const char* ownPath);

// The copy's last step: its file at `ownPath` is removed once the program
// has ended, or, when that cannot be arranged, at the next restart.
void RemoveOwnFileLater(const char* ownPath);
