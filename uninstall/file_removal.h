// The screen saver's files: those the install log names in its two places,
// the log, the uninstaller the installer wrote, and the folders, each only
// when empty. Nothing is ever deleted by a pattern or with what a folder
// holds; a line of the log that points anywhere else is left alone.
#pragma once

#include "platform/win32_types.h"

// The screen saver's file: the first line of the log that names a file
// directly in the Windows directory ending in .scr, and its short path, taken
// before it is removed; both empty when the log names none (the short path
// also when the file was not there).
struct ScreenSaverFile {
  char path[MAX_PATH];
  char shortPath[MAX_PATH];
};

// Deletes the file at `path`: noted as removed when it went, as left when it
// is still there, and not at all when nothing was there.
void RemoveFile(const char* path);

// Reads DataFolder's INSTALL.LOG and removes, once each, the files it names
// directly inside DataFolder and the screen saver's file; then the log
// itself. The original uninstaller is left for RemoveOriginal. A log that is
// there but cannot be read stays, and so do the files it names. Gives the
// screen saver's file as the log named it.
ScreenSaverFile RemoveLoggedFiles();

// The original uninstaller: deleted, or, when this program runs it
// (`inPlace`), marked for removal at the next restart.
void RemoveOriginal(bool inPlace);

// DataFolder, then <Windows>\Savers\Data and <Windows>\Savers when they are
// its parents, each only if empty; `inPlace`, those that cannot go now are
// marked for removal at the next restart, which removes a folder only if
// it is empty by then.
void RemoveFolders(bool inPlace);

// Whether `saver`, the screen saver's file, was named by the log and is not
// there now.
bool ScreenSaverGone(const ScreenSaverFile& saver);
