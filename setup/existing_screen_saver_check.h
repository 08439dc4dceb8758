// Before anything is installed: is a screen saver of that name already in the
// Windows directory? If so, the user decides whether to go on.
#pragma once

// 1 to go on, 0 to stop. Looks for the title as ReadTitle left it (not yet
// trimmed) followed by the screen saver extension.
int CheckExistingScreenSaver();
