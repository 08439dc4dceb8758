// Every name an installation gives, from what it is given: the title, the
// Windows directory and the numbering base. Pure rules over their arguments,
// shared by the installer (install/target_paths.h, which takes the Windows
// directory from the platform and creates the folders on the way) and by the
// packer, which names the same paths to the author and in its listings.
//
//   entry 0     <Windows>\<ScreenSaverFileName>
//   entry 1     <DataFolder>\<BaseName>.dat
//   entry 2     <DataFolder>\UNINSTAL.EXE
//   entry 3...  <DataFolder>\<kind prefix><MediaNumber><name>
//   the log     <DataFolder>\INSTALL.LOG
//
// ScreenSaverFileName is the trimmed title made safe as a file name, with the
// screen saver extension; BaseName is that name up to its last dot; DataFolder
// is <Windows>\Savers\Data\<BaseName>. Each text goes into a buffer of the
// caller's `capacity`; one that would not fit is refused (false, the buffer
// empty), never cut.
#pragma once

#include <cstddef>

#include "platform/win32_types.h"

// Removes the title's trailing spaces (character 32 only), in place.
void TrimTitle(char* title);

// The bare file name of the screen saver for a trimmed `title`: the title
// safe as a file and folder name (it is also DataFolder's last level), and
// the extension. An empty title names nothing: its DataFolder would be the
// folder that every screen saver's DataFolder lies in.
bool FormScreenSaverName(const char* title, char* name, std::size_t capacity);

// Appends BaseName, `screenSaverFileName` up to, not including, its last dot,
// to `buffer`. False, the buffer unchanged, when that leaves nothing (there
// would be no screen saver's own name) or it does not fit.
bool AppendBaseName(char* buffer, std::size_t capacity, const char* screenSaverFileName);

// The folder path of `length` characters in `buffer`, as a platform call
// (GetWindowsDirectoryA) gives it into `capacity` bytes, with a backslash
// appended unless it already ends in one (a drive root): the Windows
// directory with separator. False, and the buffer empty, when the call gave
// nothing (0), a path that did not fit (`capacity` or more), or one that
// does not fit with its separator.
bool DirectoryWithSeparator(char* buffer, UINT length, std::size_t capacity);

// What the names of one installation follow from.
struct InstalledNaming {
  const char* windowsDirectory;     // with its separator (DirectoryWithSeparator)
  const char* screenSaverFileName;  // FormScreenSaverName's; empty: nothing is named
  WORD numberingBase;
};

// DataFolder, into `buffer`.
bool FormDataFolder(const InstalledNaming& naming, char* buffer, std::size_t capacity);

// The path the entry with `index` is installed to, into `target`. `name` and
// `kind` are the catalogue record's (a media file's name: up to
// EntryNameSize characters, terminated only when shorter). A media file's
// name is made safe to name a file inside DataFolder, its spaces at the end
// dropped and then its dots and spaces at the end made underscores, as
// Windows would drop them.
bool FormEntryTarget(const InstalledNaming& naming, int index, const char* name, BYTE kind,
                     char* target, std::size_t capacity);

// The install log's path, into `path`.
bool FormLogPath(const InstalledNaming& naming, char* path, std::size_t capacity);

// What a media file's name starts with in DataFolder, by its kind: the
// backslash after DataFolder, then Media_, Media or Extra.
const char* KindPrefix(BYTE kind);

// A media file's number: numberingBase + index - 3 in decimal, filled on the
// left to at least four characters. `text` holds at least 16 bytes.
void FormatMediaNumber(DWORD value, char* text);
