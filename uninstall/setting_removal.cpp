// The uninstall key and the active-screen-saver setting removed. The older
// systems keep the setting in SYSTEM.INI; the NT systems map that key of the
// file to the user's registry value, so both are looked at: once the value is
// deleted, the file's key reads empty there and is left alone.
#include "uninstall/setting_removal.h"

#include "naming/installed_names.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "uninstall/file_removal.h"
#include "uninstall/removal_report.h"
#include "uninstall/uninstall_place.h"

namespace {

constexpr const char* DesktopKey = "Control Panel\\Desktop";
constexpr const char* RegistrationText = "its entry in the list of installed programs";
constexpr const char* SettingText = "the setting that makes it the active screen saver";

bool NamesScreenSaver(const char* setting, const ScreenSaverFile& saver) {
  return setting[0] != '\0' && (SameText(setting, saver.path) ||
                                (saver.shortPath[0] != '\0' && SameText(setting, saver.shortPath)));
}

// The user's value: true when it named the screen saver and was deleted.
bool ResetUserSetting(const ScreenSaverFile& saver) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, DesktopKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  char setting[MAX_PATH];
  bool reset = false;
  if (ReadRegistryText(key, ScreenSaverIniKey, setting, sizeof setting) &&
      NamesScreenSaver(setting, saver)) {
    reset = RegDeleteValueA(key, ScreenSaverIniKey) == ERROR_SUCCESS;
    if (!reset) NoteItem(LeftBehind, SettingText);
  }
  RegCloseKey(key);
  return reset;
}

// SYSTEM.INI's key: true when it named the screen saver and was deleted.
bool ResetProfileSetting(const ScreenSaverFile& saver) {
  char setting[MAX_PATH];
  GetPrivateProfileStringA(ScreenSaverIniSection, ScreenSaverIniKey, "", setting, sizeof setting,
                           ScreenSaverIniFile);
  if (!NamesScreenSaver(setting, saver)) return false;
  if (WritePrivateProfileStringA(ScreenSaverIniSection, ScreenSaverIniKey, nullptr,
                                 ScreenSaverIniFile)) {
    return true;
  }
  NoteItem(LeftBehind, SettingText);
  return false;
}

}  // namespace

void RemoveRegistration() {
  if (RegistrationOfAnother) return;
  const LSTATUS status = RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallKey);
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    NoteItem(LeftBehind, RegistrationText);
  }
}

void ResetActiveScreenSaver(const ScreenSaverFile& saver) {
  if (!ScreenSaverGone(saver)) return;
  // Both are tried, whatever the first gave.
  const bool user = ResetUserSetting(saver);
  const bool profile = ResetProfileSetting(saver);
  if (user || profile) {
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_UPDATEINIFILE);
  }
}
