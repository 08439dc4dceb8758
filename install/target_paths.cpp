// Target naming and the folders on the way. The folder and prefix texts carry
// the backslashes that separate their levels: the first two folder texts make
// two levels below the Windows directory, and every prefix starts a file name
// inside DataFolder.
#include "install/target_paths.h"

#include <cstring>

#include "install/bounded_text.h"
#include "install/installed_names.h"
#include "install/safe_names.h"
#include "install/shared_state.h"
#include "platform/files.h"

namespace {

constexpr const char* UnderscoreKindPrefix = "\\Media_";
constexpr const char* ZeroKindPrefix = "\\Media";
constexpr const char* OtherKindPrefix = "\\Extra";
constexpr const char* NumberPadText = "0";

// Appends the screen saver's file name up to, not including, its last dot;
// false when that leaves nothing: DataFolder would then be the folder shared
// by every screen saver's DataFolder.
bool AppendBaseName(char* buffer) {
  const char* lastDot = std::strrchr(ScreenSaverFileName, '.');
  const std::size_t length = lastDot != nullptr
                                 ? static_cast<std::size_t>(lastDot - ScreenSaverFileName)
                                 : std::strlen(ScreenSaverFileName);
  return length != 0 && AppendChars(buffer, MAX_PATH, ScreenSaverFileName, length);
}

// Creates the folder that the first `length` characters of `path` name.
void CreateLevel(char* path, std::size_t length) {
  const char kept = path[length];
  path[length] = '\0';
  CreateDirectoryA(path, nullptr);
  path[length] = kept;
}

// DataFolder; its three levels are created when `create` is set, and only
// once the whole path is known to fit, so that a DataFolder that cannot be
// named leaves no folder behind.
bool FormDataFolder(char* buffer, bool create) {
  if (WindowsDirectoryWithSeparator(buffer)) {
    const std::size_t first = std::strlen(buffer) + std::strlen(FirstFolderName);
    const std::size_t second = first + std::strlen(SecondFolderName);
    if (AppendText(buffer, MAX_PATH, FirstFolderName) &&
        AppendText(buffer, MAX_PATH, SecondFolderName) && AppendText(buffer, MAX_PATH, "\\") &&
        AppendBaseName(buffer)) {
      if (create) {
        CreateLevel(buffer, first);
        CreateLevel(buffer, second);
        CreateDirectoryA(buffer, nullptr);
      }
      return true;
    }
  }
  buffer[0] = '\0';
  return false;
}

bool NameCompanion(char* target) {
  return BuildDataFolder(target) && AppendText(target, MAX_PATH, "\\") && AppendBaseName(target) &&
         AppendText(target, MAX_PATH, CompanionExtension);
}

bool NameMediaFile(int index, const CatalogueEntry& entry, WORD numberingBase, char* target) {
  char number[16];
  FormatMediaNumber(static_cast<DWORD>(numberingBase) + static_cast<DWORD>(index) - 3, number);
  char name[EntryNameSize + 1];
  std::size_t length = 0;
  while (length < EntryNameSize && entry.name[length] != '\0') {
    name[length] = entry.name[length];
    ++length;
  }
  name[length] = '\0';
  // The name comes from the payload: it must name a file inside DataFolder.
  ReplaceUnsafeCharacters(name);
  if (!BuildDataFolder(target) || !AppendText(target, MAX_PATH, KindPrefix(entry.kind)) ||
      !AppendText(target, MAX_PATH, number) || !AppendText(target, MAX_PATH, name)) {
    return false;
  }
  for (std::size_t end = std::strlen(target); end > 0 && target[end - 1] == ' '; --end) {
    target[end - 1] = '\0';
  }
  ReplaceTrailingDotsAndSpaces(target);
  return true;
}

}  // namespace

bool FormScreenSaverName(const char* title, char* name) {
  if (title[0] == '\0' || !CopyText(name, MAX_PATH, title) || !MakeFileNameSafe(name, MAX_PATH)) {
    name[0] = '\0';
    return false;
  }
  ReplaceTrailingDotsAndSpaces(name);
  if (!AppendText(name, MAX_PATH, ScreenSaverExtension)) {
    name[0] = '\0';
    return false;
  }
  return true;
}

void FormScreenSaverFileName() {
  FormScreenSaverName(TitleBuffer, ScreenSaverFileName);
}

bool NameScreenSaverTarget(char* target) {
  if (ScreenSaverFileName[0] == '\0' || !WindowsDirectoryWithSeparator(target) ||
      !AppendText(target, MAX_PATH, ScreenSaverFileName)) {
    target[0] = '\0';
    return false;
  }
  return true;
}

bool WindowsDirectoryWithSeparator(char* buffer) {
  const UINT length = GetWindowsDirectoryA(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    buffer[0] = '\0';
    return false;
  }
  return buffer[length - 1] == '\\' || AppendText(buffer, MAX_PATH, "\\");
}

bool BuildDataFolder(char* buffer) {
  return FormDataFolder(buffer, true);
}

const char* KindPrefix(BYTE kind) {
  if (kind == '_') return UnderscoreKindPrefix;
  if (kind == 0) return ZeroKindPrefix;
  return OtherKindPrefix;
}

bool NameTarget(int index, const CatalogueEntry& entry, WORD numberingBase, char* target) {
  bool named = true;
  if (index == 0) {
    named = target[0] != '\0';
  } else if (index == 1) {
    named = NameCompanion(target);
  } else if (index == 2) {
    // DataFolder, which entry 1 has just created: the folder that cutting
    // entry 1's target before its last backslash gives, also when entry 1's
    // own target did not fit.
    named = FormDataFolder(target, false) && AppendText(target, MAX_PATH, "\\") &&
            AppendText(target, MAX_PATH, UninstallerFileName);
  } else {
    named = NameMediaFile(index, entry, numberingBase, target);
  }
  if (!named) target[0] = '\0';
  return named;
}

void FormatMediaNumber(DWORD value, char* text) {
  // Digits from the lowest up, then the fill, then turned around.
  std::size_t length = 0;
  do {
    text[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (length < 4) {
    for (const char* pad = NumberPadText; *pad != '\0'; ++pad) text[length++] = *pad;
  }
  text[length] = '\0';
  for (std::size_t i = 0; i < length / 2; ++i) {
    const char c = text[i];
    text[i] = text[length - 1 - i];
    text[length - 1 - i] = c;
  }
}
