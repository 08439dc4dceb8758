// Reading the install log and removing what it names, the uninstaller's own
// companions and the folders.
//
// The log holds one full path a line (CR LF), appended by every installation,
// so a path can come more than once: each is honoured once, compared without
// regard to case. The log is read whole into memory, its line ends made into
// terminators, and a line is passed over when an earlier one is the same.
#include "uninstall/file_removal.h"

#include <cstring>

#include "naming/bounded_text.h"
#include "naming/installed_names.h"
#include "naming/target_names.h"
#include "platform/files.h"
#include "platform/local_memory.h"
#include "uninstall/removal_report.h"
#include "uninstall/uninstall_place.h"

namespace {

// Far more than any installation logs; a larger file is no log of ours.
constexpr LONG LogSizeLimit = 1 << 20;

bool Exists(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// A name that the platform keeps as it is and that names a file directly in
// a folder: no separators, no drive or stream colon, no wildcard, nothing
// the platform would drop from its end ("..", "x." or "x ").
bool IsPlainName(const char* name) {
  if (name[0] == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || std::strchr("\\/:*?\"<>|", *c) != nullptr) {
      return false;
    }
  }
  const char last = name[std::strlen(name) - 1];
  return last != '.' && last != ' ';
}

// Whether `path` names a file directly inside `folder` (given with its
// backslash at the end).
bool DirectlyIn(const char* path, const char* folder) {
  return StartsWithText(path, folder) && IsPlainName(path + std::strlen(folder));
}

bool IsBlank(const char* line) {
  while (*line == ' ' || *line == '\t') ++line;
  return *line == '\0';
}

bool EndsWithText(const char* text, const char* end) {
  const std::size_t length = std::strlen(text);
  const std::size_t endLength = std::strlen(end);
  return length >= endLength && SameText(text + length - endLength, end);
}

// The log whole, its line ends made terminators, in memory of the log's size
// plus one; `size` its size. Null with `unreadable` false when there is no
// log, and with it true when there is one that cannot be read.
char* ReadLog(const char* path, DWORD* size, bool* unreadable) {
  *size = 0;
  *unreadable = false;
  const HFILE file = _lopen(path, OF_READ | OF_SHARE_DENY_NONE);
  if (file == HFILE_ERROR) {
    *unreadable = Exists(path);
    return nullptr;
  }
  char* text = nullptr;
  const LONG length = _llseek(file, 0, FILE_END);
  if (length >= 0 && length <= LogSizeLimit && _llseek(file, 0, FILE_BEGIN) == 0) {
    text = static_cast<char*>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(length) + 1));
  }
  const auto bytes = static_cast<UINT>(length);
  if (text != nullptr && _lread(file, text, bytes) != bytes) {
    LocalFree(text);
    text = nullptr;
  }
  _lclose(file);
  if (text == nullptr) {
    *unreadable = true;
    return nullptr;
  }
  text[bytes] = '\0';
  for (UINT i = 0; i < bytes; ++i) {
    if (text[i] == '\r' || text[i] == '\n') text[i] = '\0';
  }
  *size = bytes;
  return text;
}

// Whether a line before `line` in the log is the same path.
bool SeenBefore(const char* log, const char* line) {
  for (const char* earlier = log; earlier < line; earlier += std::strlen(earlier) + 1) {
    if (SameText(earlier, line)) return true;
  }
  return false;
}

// The log path and the two places as prefixes with their backslashes.
struct Places {
  char log[MAX_PATH];
  char dataFolder[MAX_PATH];
  char windows[MAX_PATH];
};

// Without the Windows directory its prefix is empty, which no full path
// lies directly in.
bool FormPlaces(Places& places) {
  DirectoryWithSeparator(places.windows, GetWindowsDirectoryA(places.windows, MAX_PATH), MAX_PATH);
  return CopyText(places.dataFolder, MAX_PATH, DataFolder) &&
         AppendText(places.dataFolder, MAX_PATH, "\\") &&
         CopyText(places.log, MAX_PATH, places.dataFolder) &&
         AppendText(places.log, MAX_PATH, LogFileName);
}

// The first line naming a screen saver directly in the Windows directory,
// with its short path while the file is still there, into `saver`.
void FindScreenSaver(const char* log, DWORD size, const Places& places, ScreenSaverFile* saver) {
  for (const char* line = log; line < log + size; line += std::strlen(line) + 1) {
    if (DirectlyIn(line, places.windows) && EndsWithText(line, ScreenSaverExtension) &&
        CopyText(saver->path, MAX_PATH, line)) {
      const DWORD length = GetShortPathNameA(saver->path, saver->shortPath, MAX_PATH);
      if (length == 0 || length >= MAX_PATH) saver->shortPath[0] = '\0';
      return;
    }
  }
}

// Removes an empty folder, or when `inPlace` marks it for the restart; true
// when it is gone now.
bool RemoveFolder(const char* folder, bool inPlace) {
  if (RemoveDirectoryA(folder)) return true;
  if (inPlace) MoveFileExA(folder, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return false;
}

}  // namespace

void RemoveFile(const char* path) {
  if (DeleteFileA(path)) {
    NoteRemoved(path);
  } else if (Exists(path)) {
    NoteItem(LeftBehind, path);
  }
}

ScreenSaverFile RemoveLoggedFiles() {
  ScreenSaverFile saver;
  saver.path[0] = saver.shortPath[0] = '\0';
  Places places;
  if (!FormPlaces(places)) return saver;
  DWORD size = 0;
  bool unreadable = false;
  char* log = ReadLog(places.log, &size, &unreadable);
  if (log != nullptr) {
    FindScreenSaver(log, size, places, &saver);
    for (const char* line = log; line < log + size; line += std::strlen(line) + 1) {
      if (IsBlank(line) || SeenBefore(log, line) || SameText(line, OriginalUninstaller) ||
          SameText(line, places.log)) {
        continue;
      }
      if (DirectlyIn(line, places.dataFolder) || SameText(line, saver.path)) {
        RemoveFile(line);
      } else {
        NoteItem(ForeignLines, line);
      }
    }
    LocalFree(log);
  }
  // A log that cannot be read is the only list of what stays: it stays too.
  if (unreadable) {
    NoteItem(LeftBehind, places.log);
  } else {
    RemoveFile(places.log);
  }
  return saver;
}

void RemoveOriginal(bool inPlace) {
  if (!inPlace) {
    RemoveFile(OriginalUninstaller);
  } else if (MoveFileExA(OriginalUninstaller, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
    RemovedAtRestart = true;
  } else {
    NoteItem(LeftBehind, OriginalUninstaller);
  }
}

void RemoveFolders(bool inPlace) {
  if (!RemoveFolder(DataFolder, inPlace) && !inPlace && Exists(DataFolder)) {
    NoteItem(LeftBehind, DataFolder);
  }
  // The shared parents (SetDataFolder made sure DataFolder lies in them) go
  // only when no other screen saver's folder is in them.
  char data[MAX_PATH];
  char savers[MAX_PATH];
  if (FolderOf(DataFolder, data) && FolderOf(data, savers) &&
      IsWindowsFolder(savers, FirstFolderName)) {
    if (RemoveFolder(data, inPlace) || inPlace) RemoveFolder(savers, inPlace);
  }
}

bool ScreenSaverGone(const ScreenSaverFile& saver) {
  return saver.path[0] != '\0' && !Exists(saver.path);
}
