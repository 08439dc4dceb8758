// Makes the new screen saver the active one when every media file opened.
#pragma once

// Writes the short path of the installed screen saver into the platform's
// setting for the active screen saver and switches screen saving on.
// Nothing happens while UnplayableExtensions is not empty.
void ActivateScreenSaver();
