// The uninstaller's key in the platform's register of installed programs,
// written through platform/registry.h while entry 2 is being named.
#include "install/uninstall_registration.h"

#include <cstring>

#include "install/shared_state.h"
#include "naming/bounded_text.h"
#include "naming/installed_names.h"
#include "naming/target_names.h"
#include "platform/registry.h"

namespace {

// Larger than the longest key path or display name a title allows.
constexpr std::size_t RegistryTextSize = 1024;

LSTATUS SetText(HKEY key, const char* name, const char* text) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(std::strlen(text) + 1));
}

}  // namespace

bool RegisterUninstaller(const char* uninstallerPath) {
  char keyPath[RegistryTextSize];
  CopyText(keyPath, sizeof keyPath, UninstallRegister);
  AppendText(keyPath, sizeof keyPath, "\\");
  // A title of spaces alone leaves no base name: the key would be the
  // register itself, whose values belong to no program.
  if (!AppendBaseName(keyPath, sizeof keyPath, ScreenSaverFileName)) return false;

  HKEY key = nullptr;
  DWORD disposition = 0;
  char noClass[] = "";
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, noClass, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS) {
    return false;
  }
  char displayName[RegistryTextSize] = "";
  AppendBaseName(displayName, sizeof displayName, ScreenSaverFileName);
  AppendText(displayName, sizeof displayName, DisplayNameSuffix);
  bool registered = SetText(key, DisplayNameValueName, displayName) == ERROR_SUCCESS;
  if (registered) {
    // Windows runs this command: quoted, a path with spaces cannot start
    // another program that lies on the way.
    char command[MAX_PATH + 2];
    FormatText(command, sizeof command, "\"%s\"", {uninstallerPath});
    registered = SetText(key, UninstallValueName, command) == ERROR_SUCCESS;
  }
  return RegCloseKey(key) == ERROR_SUCCESS && registered;
}
