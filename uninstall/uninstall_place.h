// What the uninstaller removes is found from one folder: DataFolder, where
// the installer put the uninstaller, its log and the screen saver's other
// files (<Windows>\Savers\Data\<BaseName>, naming/target_names.h). The
// first run reads it from its own path; the temporary copy is told it. From
// it come the base name, the uninstall key the installer made under that name
// (install/uninstall_registration.cpp) and the name the user is shown.
#pragma once

#include <cstddef>

#include "naming/installed_names.h"
#include "platform/registry.h"
#include "platform/win32_types.h"

// The caption of every message; its %s takes the screen saver's name.
inline constexpr const char* UninstallCaptionFormat = "%s Uninstall";

// The screen saver's name as captions and messages show it; a longer one is
// cut.
inline constexpr std::size_t ScreenSaverNameSize = 128;
// The key path below HKEY_LOCAL_MACHINE: the prefix and a MAX_PATH base name.
inline constexpr std::size_t UninstallKeySize = 64 + MAX_PATH;

// DataFolder, without a backslash at its end.
extern char DataFolder[MAX_PATH];
// DataFolder's last part.
extern char BaseName[MAX_PATH];
// The uninstaller the installer wrote: DataFolder\UNINSTAL.EXE.
extern char OriginalUninstaller[MAX_PATH];
// The uninstall key's path below HKEY_LOCAL_MACHINE.
extern char UninstallKey[UninstallKeySize];
// The name the user is shown: the key's display name when it can be read
// (without the " screen saver" the installer adds), else the base name.
extern char ScreenSaverName[ScreenSaverNameSize];
// The key names another program as its uninstaller: it is not ours to
// delete, though its name says so.
extern bool RegistrationOfAnother;

// Sets everything above for the folder `folder` (a path, which may end in a
// backslash), reading the uninstall key for the name. False, with nothing to
// remove, when the folder is not one the installer makes, directly in
// <Windows>\Savers\Data (an uninstaller copied elsewhere would otherwise take
// the files of whatever log lies beside it), or its paths would not fit.
bool SetDataFolder(const char* folder);

// Whether `folder` is <Windows>\<name> (`name` may hold backslashes).
bool IsWindowsFolder(const char* folder, const char* name);

// A REG_SZ value of the open `key` into `text` (`size` bytes), always
// terminated; false when it is missing, of another type or longer.
bool ReadRegistryText(HKEY key, const char* name, char* text, DWORD size);

// The folder part of `path` (up to its last backslash, not included) into
// `folder` (MAX_PATH); false when there is none.
bool FolderOf(const char* path, char* folder);

// Texts compared as Windows compares names: without regard to the case of
// ASCII letters. Other bytes must be equal, which at worst leaves a file of
// an unusual name alone.
bool SameText(const char* a, const char* b);
// Whether `text` starts with `prefix`, compared so.
bool StartsWithText(const char* text, const char* prefix);
