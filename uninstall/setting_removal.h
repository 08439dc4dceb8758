// What the installation registered: its uninstall key, and the screen saver
// made the active one.
#pragma once

#include "uninstall/file_removal.h"

// Deletes the uninstall key with its values, unless it names another
// program's uninstaller; a key that is there and will not go is noted as left.
void RemoveRegistration();

// When the screen saver's file, `saver` as the log named it
// (RemoveLoggedFiles), is gone, the active-screen-saver setting that still
// names it, by its long or its short path, is removed (the user's value
// HKEY_CURRENT_USER\Control Panel\Desktop SCRNSAVE.EXE, and SYSTEM.INI [boot]
// SCRNSAVE.EXE where the platform keeps it in the file), and screen saving is
// switched off. A setting that names another screen saver stays as it is.
void ResetActiveScreenSaver(const ScreenSaverFile& saver);
