// The installation run's targets (naming/target_names.h has the rules): the
// Windows directory as the platform gives it, the screen saver's file name
// that the run shares (ScreenSaverFileName), and the folders created on the
// way. Paths are MAX_PATH buffers; one that would not fit is refused, never
// cut.
#pragma once

#include "payload/payload.h"

// Forms ScreenSaverFileName for the title in TitleBuffer (trimmed); empty
// when the title gives no name that fits.
void FormScreenSaverFileName();

// Puts entry 0's target, <Windows>\<ScreenSaverFileName>, into `target`
// (MAX_PATH). False, with `target` empty, when there is no file name or the
// path does not fit.
bool NameScreenSaverTarget(char* target);

// The Windows directory, with a backslash appended unless it already ends in
// one (a drive root). False, and the buffer empty, when the directory cannot
// be had or does not fit.
bool WindowsDirectoryWithSeparator(char* buffer);

// Puts DataFolder into `buffer` (MAX_PATH), creating its three levels on the
// way; an existing level is passed over. False when it does not fit.
bool BuildDataFolder(char* buffer);

// Leaves the target of the entry with `index` in `target` (MAX_PATH), with the
// folders on its way created. Entry 0's target is built by the run's set-up
// and left as it is. False, with `target` empty, when the target would not
// fit: nothing may be created for it.
bool NameTarget(int index, const CatalogueEntry& entry, WORD numberingBase, char* target);
