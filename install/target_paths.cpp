// The run's targets: the rules of naming/target_names.h over the Windows
// directory the platform gives and ScreenSaverFileName, and DataFolder's
// levels created in the order of the path.
#include "install/target_paths.h"

#include <cstring>

#include "install/shared_state.h"
#include "naming/installed_names.h"
#include "naming/target_names.h"
#include "platform/files.h"

namespace {

// What the run's names follow from, with the Windows directory asked anew
// into `windows` (MAX_PATH). False when it cannot be had.
bool RunNaming(char* windows, WORD numberingBase, InstalledNaming* naming) {
  if (!WindowsDirectoryWithSeparator(windows)) return false;
  *naming = {windows, ScreenSaverFileName, numberingBase};
  return true;
}

// Creates the folder that the first `length` characters of `path` name.
void CreateLevel(char* path, std::size_t length) {
  const char kept = path[length];
  path[length] = '\0';
  CreateDirectoryA(path, nullptr);
  path[length] = kept;
}

// DataFolder into `buffer` (MAX_PATH), its three levels created in the order
// of the path; only once the whole path is known to fit, so that a
// DataFolder that cannot be named leaves no folder behind.
bool CreateDataFolder(const InstalledNaming& naming, char* buffer) {
  if (!FormDataFolder(naming, buffer, MAX_PATH)) return false;
  const std::size_t first = std::strlen(naming.windowsDirectory) + std::strlen(FirstFolderName);
  CreateLevel(buffer, first);
  CreateLevel(buffer, first + std::strlen(SecondFolderName));
  CreateDirectoryA(buffer, nullptr);
  return true;
}

}  // namespace

void FormScreenSaverFileName() {
  FormScreenSaverName(TitleBuffer, ScreenSaverFileName, sizeof ScreenSaverFileName);
}

bool NameScreenSaverTarget(char* target) {
  char windows[MAX_PATH];
  InstalledNaming naming;
  if (!RunNaming(windows, 0, &naming)) {
    target[0] = '\0';
    return false;
  }
  return FormEntryTarget(naming, 0, "", 0, target, MAX_PATH);
}

bool WindowsDirectoryWithSeparator(char* buffer) {
  return DirectoryWithSeparator(buffer, GetWindowsDirectoryA(buffer, MAX_PATH), MAX_PATH);
}

bool BuildDataFolder(char* buffer) {
  char windows[MAX_PATH];
  InstalledNaming naming;
  if (!RunNaming(windows, 0, &naming) || !CreateDataFolder(naming, buffer)) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

bool NameTarget(int index, const CatalogueEntry& entry, WORD numberingBase, char* target) {
  if (index == 0) return target[0] != '\0';
  // Entry 1 and the media files have DataFolder's levels created first;
  // entry 2 goes into the DataFolder that entry 1 has just created.
  char windows[MAX_PATH];
  InstalledNaming naming;
  if (!RunNaming(windows, numberingBase, &naming) ||
      (index != 2 && !CreateDataFolder(naming, target))) {
    target[0] = '\0';
    return false;
  }
  return FormEntryTarget(naming, index, entry.name, entry.kind, target, MAX_PATH);
}
