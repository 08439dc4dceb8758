// The naming rules of target_names.h. The folder and prefix texts carry the
// backslashes that separate their levels: the first two folder texts make
// two levels below the Windows directory, and every prefix starts a file name
// inside DataFolder.
#include "naming/target_names.h"

#include <cstring>

#include "naming/bounded_text.h"
#include "naming/installed_names.h"
#include "naming/safe_names.h"
#include "payload/payload_format.h"

namespace {

constexpr const char* UnderscoreKindPrefix = "\\Media_";
constexpr const char* ZeroKindPrefix = "\\Media";
constexpr const char* OtherKindPrefix = "\\Extra";
constexpr const char* NumberPadText = "0";

// A text that was not formed: the buffer empty, and false.
bool Refused(char* buffer) {
  buffer[0] = '\0';
  return false;
}

// DataFolder, a backslash and `name`.
bool FormInDataFolder(const InstalledNaming& naming, const char* name, char* path,
                      std::size_t capacity) {
  return FormDataFolder(naming, path, capacity) && AppendText(path, capacity, "\\") &&
         AppendText(path, capacity, name);
}

bool FormCompanion(const InstalledNaming& naming, char* target, std::size_t capacity) {
  return FormDataFolder(naming, target, capacity) && AppendText(target, capacity, "\\") &&
         AppendBaseName(target, capacity, naming.screenSaverFileName) &&
         AppendText(target, capacity, CompanionExtension);
}

bool FormMediaTarget(const InstalledNaming& naming, int index, const char* entryName, BYTE kind,
                     char* target, std::size_t capacity) {
  char number[16];
  FormatMediaNumber(static_cast<DWORD>(naming.numberingBase) + static_cast<DWORD>(index) - 3,
                    number);
  char name[EntryNameSize + 1];
  std::size_t length = 0;
  while (length < EntryNameSize && entryName[length] != '\0') {
    name[length] = entryName[length];
    ++length;
  }
  // The spaces at the end of the name would end the path: they are not
  // written, and a name of spaces alone leaves the path ending in the number.
  while (length > 0 && name[length - 1] == ' ') --length;
  name[length] = '\0';
  // The name comes from the payload: it must name a file inside DataFolder.
  ReplaceUnsafeCharacters(name);
  if (!FormDataFolder(naming, target, capacity) ||
      !AppendText(target, capacity, KindPrefix(kind)) || !AppendText(target, capacity, number) ||
      !AppendText(target, capacity, name)) {
    return false;
  }
  ReplaceTrailingDotsAndSpaces(target);
  return true;
}

}  // namespace

void TrimTitle(char* title) {
  for (std::size_t end = std::strlen(title); end > 0 && title[end - 1] == ' '; --end) {
    title[end - 1] = '\0';
  }
}

bool FormScreenSaverName(const char* title, char* name, std::size_t capacity) {
  if (title[0] == '\0' || !CopyText(name, capacity, title) || !MakeFileNameSafe(name, capacity)) {
    return Refused(name);
  }
  ReplaceTrailingDotsAndSpaces(name);
  return AppendText(name, capacity, ScreenSaverExtension) || Refused(name);
}

bool AppendBaseName(char* buffer, std::size_t capacity, const char* screenSaverFileName) {
  const char* lastDot = std::strrchr(screenSaverFileName, '.');
  const std::size_t length = lastDot != nullptr
                                 ? static_cast<std::size_t>(lastDot - screenSaverFileName)
                                 : std::strlen(screenSaverFileName);
  return length != 0 && AppendChars(buffer, capacity, screenSaverFileName, length);
}

bool DirectoryWithSeparator(char* buffer, UINT length, std::size_t capacity) {
  if (length == 0 || length >= capacity) return Refused(buffer);
  return buffer[length - 1] == '\\' || AppendText(buffer, capacity, "\\") || Refused(buffer);
}

bool FormDataFolder(const InstalledNaming& naming, char* buffer, std::size_t capacity) {
  return (CopyText(buffer, capacity, naming.windowsDirectory) &&
          AppendText(buffer, capacity, FirstFolderName) &&
          AppendText(buffer, capacity, SecondFolderName) && AppendText(buffer, capacity, "\\") &&
          AppendBaseName(buffer, capacity, naming.screenSaverFileName)) ||
         Refused(buffer);
}

bool FormEntryTarget(const InstalledNaming& naming, int index, const char* name, BYTE kind,
                     char* target, std::size_t capacity) {
  bool formed = false;
  if (index == 0) {
    formed = naming.screenSaverFileName[0] != '\0' &&
             CopyText(target, capacity, naming.windowsDirectory) &&
             AppendText(target, capacity, naming.screenSaverFileName);
  } else if (index == 1) {
    formed = FormCompanion(naming, target, capacity);
  } else if (index == 2) {
    formed = FormInDataFolder(naming, UninstallerFileName, target, capacity);
  } else {
    formed = FormMediaTarget(naming, index, name, kind, target, capacity);
  }
  return formed || Refused(target);
}

bool FormLogPath(const InstalledNaming& naming, char* path, std::size_t capacity) {
  return FormInDataFolder(naming, LogFileName, path, capacity) || Refused(path);
}

const char* KindPrefix(BYTE kind) {
  if (kind == '_') return UnderscoreKindPrefix;
  if (kind == 0) return ZeroKindPrefix;
  return OtherKindPrefix;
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
