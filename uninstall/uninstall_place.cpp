// DataFolder and what follows from it: the base name, the uninstall key and
// the name shown, read from that key when it can be.
#include "uninstall/uninstall_place.h"

#include <cstring>

#include "naming/bounded_text.h"
#include "naming/installed_names.h"
#include "naming/letter_case.h"
#include "naming/target_names.h"
#include "platform/files.h"
#include "platform/registry.h"

char DataFolder[MAX_PATH];
char BaseName[MAX_PATH];
char OriginalUninstaller[MAX_PATH];
char UninstallKey[UninstallKeySize];
char ScreenSaverName[ScreenSaverNameSize];
bool RegistrationOfAnother;

namespace {

// Longer than any display name or command the installer writes.
constexpr DWORD RegistryTextSize = 1024;

// The display name, and whether the key's command starts another program
// than DataFolder's uninstaller (quoted, as the installer writes it, or not).
void ReadRegistration() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, UninstallKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return;
  }
  char text[RegistryTextSize];
  if (ReadRegistryText(key, DisplayNameValueName, text, sizeof text)) {
    const std::size_t length = std::strlen(text);
    const std::size_t suffix = std::strlen(DisplayNameSuffix);
    if (length > suffix && SameText(text + length - suffix, DisplayNameSuffix)) {
      text[length - suffix] = '\0';
    }
    if (text[0] != '\0') FormatText(ScreenSaverName, sizeof ScreenSaverName, "%s", {text});
  }
  if (ReadRegistryText(key, UninstallValueName, text, sizeof text)) {
    char quoted[MAX_PATH + 2];
    FormatText(quoted, sizeof quoted, "\"%s\"", {OriginalUninstaller});
    RegistrationOfAnother = !SameText(text, quoted) && !SameText(text, OriginalUninstaller);
  }
  RegCloseKey(key);
}

}  // namespace

bool SetDataFolder(const char* folder) {
  DataFolder[0] = BaseName[0] = OriginalUninstaller[0] = UninstallKey[0] = '\0';
  ScreenSaverName[0] = '\0';
  RegistrationOfAnother = false;
  if (!CopyText(DataFolder, sizeof DataFolder, folder)) return false;
  for (std::size_t end = std::strlen(DataFolder); end > 0 && DataFolder[end - 1] == '\\'; --end) {
    DataFolder[end - 1] = '\0';
  }
  const char* lastSeparator = std::strrchr(DataFolder, '\\');
  // A drive's root, or a path of no folders, names no screen saver's folder.
  if (lastSeparator == nullptr || lastSeparator[1] == '\0' ||
      !CopyText(BaseName, sizeof BaseName, lastSeparator + 1) ||
      !CopyText(OriginalUninstaller, sizeof OriginalUninstaller, DataFolder) ||
      !AppendText(OriginalUninstaller, sizeof OriginalUninstaller, "\\") ||
      !AppendText(OriginalUninstaller, sizeof OriginalUninstaller, UninstallerFileName) ||
      !CopyText(UninstallKey, sizeof UninstallKey, UninstallRegister) ||
      !AppendText(UninstallKey, sizeof UninstallKey, "\\") ||
      !AppendText(UninstallKey, sizeof UninstallKey, BaseName)) {
    DataFolder[0] = '\0';
    return false;
  }
  char parent[MAX_PATH];
  if (!FolderOf(DataFolder, parent) || !IsWindowsFolder(parent, DataFoldersParentName)) {
    DataFolder[0] = '\0';
    return false;
  }
  FormatText(ScreenSaverName, sizeof ScreenSaverName, "%s", {BaseName});
  ReadRegistration();
  return true;
}

bool IsWindowsFolder(const char* folder, const char* name) {
  char expected[MAX_PATH];
  return DirectoryWithSeparator(expected, GetWindowsDirectoryA(expected, MAX_PATH), MAX_PATH) &&
         AppendText(expected, MAX_PATH, name) && SameText(folder, expected);
}

bool ReadRegistryText(HKEY key, const char* name, char* text, DWORD size) {
  DWORD type = 0;
  DWORD got = size - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &got) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  // A value stored without its terminator comes back without it.
  text[got] = '\0';
  return true;
}

bool FolderOf(const char* path, char* folder) {
  const char* lastSeparator = std::strrchr(path, '\\');
  folder[0] = '\0';
  return lastSeparator != nullptr &&
         AppendChars(folder, MAX_PATH, path, static_cast<std::size_t>(lastSeparator - path));
}

bool SameText(const char* a, const char* b) {
  while (*a != '\0' && UpperCaseLetter(*a) == UpperCaseLetter(*b)) {
    ++a;
    ++b;
  }
  return *a == '\0' && *b == '\0';
}

bool StartsWithText(const char* text, const char* prefix) {
  while (*prefix != '\0' && UpperCaseLetter(*text) == UpperCaseLetter(*prefix)) {
    ++text;
    ++prefix;
  }
  return *prefix == '\0';
}
