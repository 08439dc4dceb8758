// The names that the installer gives to what it installs and registers, that
// the uninstaller looks for and the packer shows: one home, so that the
// programs agree. target_names.h puts them together into paths.
//
//   <Windows>\<Title>.scr                    the screen saver, BaseName.scr
//   <Windows>\Savers\Data\<BaseName>        DataFolder (FirstFolderName,
//                                           SecondFolderName, "\", BaseName)
//   <DataFolder>\UNINSTAL.EXE               entry 2, the uninstaller
//   <DataFolder>\INSTALL.LOG                the log of every path written
//   HKLM\<UninstallRegister>\<BaseName>     DisplayName "<BaseName> screen
//                                           saver", UninstallString
//   SYSTEM.INI [boot] SCRNSAVE.EXE          the active screen saver
#pragma once

// DataFolder's first two levels below the Windows directory; the second text
// carries the backslash between them.
inline constexpr const char* FirstFolderName = "Savers";
inline constexpr const char* SecondFolderName = "\\Data";
// The two together: the folder that holds every screen saver's DataFolder.
inline constexpr const char* DataFoldersParentName = "Savers\\Data";

// The screen saver's file name: the title made safe as a file name, then
// this extension.
inline constexpr const char* ScreenSaverExtension = ".scr";

// Files in DataFolder: entry 1 is named BaseName and this extension.
inline constexpr const char* CompanionExtension = ".dat";
inline constexpr const char* UninstallerFileName = "UNINSTAL.EXE";
inline constexpr const char* LogFileName = "INSTALL.LOG";

// The platform's register of installed programs, below HKEY_LOCAL_MACHINE.
inline constexpr const char* UninstallRegister =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr const char* DisplayNameValueName = "DisplayName";
inline constexpr const char* UninstallValueName = "UninstallString";
// Follows the base name in the display name.
inline constexpr const char* DisplayNameSuffix = " screen saver";

// The setting that names the active screen saver.
inline constexpr const char* ScreenSaverIniFile = "SYSTEM.INI";
inline constexpr const char* ScreenSaverIniSection = "boot";
inline constexpr const char* ScreenSaverIniKey = "SCRNSAVE.EXE";

namespace installed_names {
constexpr bool Joined(const char* a, const char* b, const char* whole) {
  while (*a != '\0') {
    if (*a++ != *whole++) return false;
  }
  while (*b != '\0') {
    if (*b++ != *whole++) return false;
  }
  return *whole == '\0';
}
}  // namespace installed_names
static_assert(installed_names::Joined(FirstFolderName, SecondFolderName, DataFoldersParentName));
