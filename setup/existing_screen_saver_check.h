// Before anything is installed: is a screen saver of that name already in the
// Windows directory? If so, the user decides whether to go on.
#pragma once

// 1 to go on, 0 to stop. Looks for exactly the file the run will write: the
// title trimmed and made safe, as ScreenSaverFileName will be, though the
// title itself is trimmed only after this check.
int CheckExistingScreenSaver();
