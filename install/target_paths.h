// Where every installed file goes, by the index of its catalogue entry:
//
//   entry 0     <Windows>\<ScreenSaverFileName>
//   entry 1     <DataFolder>\<BaseName>.dat
//   entry 2     <DataFolder>\UNINSTAL.EXE
//   entry 3...  <DataFolder>\<kind prefix><MediaNumber><name>
//   the log     <DataFolder>\INSTALL.LOG
//
// DataFolder is <Windows>\Savers\Data\<BaseName>, BaseName the screen saver's
// file name without its extension. Paths are MAX_PATH buffers; one that would
// not fit is refused, never cut.
#pragma once

#include "install/installed_names.h"
#include "payload/payload.h"

// Puts the bare file name of the screen saver for a trimmed `title` into
// `name` (MAX_PATH): the title safe as a file and folder name (it is also
// DataFolder's last level), and the extension. An empty title names nothing:
// its DataFolder would be the folder that every screen saver's DataFolder
// lies in. False, with `name` empty, when there is no name or it does not
// fit.
bool FormScreenSaverName(const char* title, char* name);

// The same for the title in TitleBuffer (trimmed), into ScreenSaverFileName.
void FormScreenSaverFileName();

// Puts entry 0's target, <Windows>\<ScreenSaverFileName>, into `target`
// (MAX_PATH). False, with `target` empty, when there is no file name or the
// path does not fit.
bool NameScreenSaverTarget(char* target);

// The Windows directory, with a backslash appended unless it already ends in
// one (a drive root). False when the directory cannot be had or does not fit.
bool WindowsDirectoryWithSeparator(char* buffer);

// Puts DataFolder into `buffer` (MAX_PATH), creating its three levels on the
// way; an existing level is passed over. False when it does not fit.
bool BuildDataFolder(char* buffer);

// Leaves the target of the entry with `index` in `target` (MAX_PATH), with the
// folders on its way created. Entry 0's target is built by the run's set-up
// and left as it is. False, with `target` empty, when the target would not
// fit: nothing may be created for it.
bool NameTarget(int index, const CatalogueEntry& entry, WORD numberingBase, char* target);

// What a media file's name starts with in DataFolder, by its kind: the
// backslash after DataFolder, then Media_, Media or Extra.
const char* KindPrefix(BYTE kind);

// A media file's number: numberingBase + index - 3 in decimal, filled on the
// left to at least four characters. `text` holds at least 16 bytes.
void FormatMediaNumber(DWORD value, char* text);
