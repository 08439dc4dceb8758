// The activation of the new screen saver: its short path as the active one
// in SYSTEM.INI, and screen saving switched on (platform/settings.h).
#include "install/screen_saver_activation.h"

#include "install/media_probe.h"
#include "install/shared_state.h"
#include "install/target_paths.h"
#include "naming/bounded_text.h"
#include "naming/installed_names.h"
#include "platform/files.h"
#include "platform/settings.h"

void ActivateScreenSaver() {
  if (UnplayableExtensions[0] != '\0') return;
  char path[MAX_PATH];
  if (!WindowsDirectoryWithSeparator(path)) return;
  if (ScreenSaverFileName[0] != '\0' && AppendText(path, sizeof path, ScreenSaverFileName)) {
    char shortPath[MAX_PATH];
    const DWORD length = GetShortPathNameA(path, shortPath, MAX_PATH);
    if (length >= 1 && length < MAX_PATH) {
      WritePrivateProfileStringA(ScreenSaverIniSection, ScreenSaverIniKey, shortPath,
                                 ScreenSaverIniFile);
    }
  }
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_UPDATEINIFILE);
}
