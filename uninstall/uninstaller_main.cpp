// The uninstaller's WinMain: the question, the hand-over to the temporary
// copy, and the removal in the order that leaves each folder empty before it
// is removed. It has no window of its own: message boxes are all it shows.
#include "uninstall/uninstaller_main.h"

#include "naming/bounded_text.h"
#include "platform/library_search.h"
#include "platform/message_box.h"
#include "platform/program_file.h"
#include "uninstall/file_removal.h"
#include "uninstall/removal_report.h"
#include "uninstall/self_removal.h"
#include "uninstall/setting_removal.h"
#include "uninstall/uninstall_place.h"

namespace {

constexpr const char* ConfirmationFormat = "Remove the screen saver \"%s\" and all of its files?";
constexpr const char* MisplacedText =
    "This uninstaller is not in a screen saver's folder, so it has removed nothing.";
constexpr const char* MisplacedCaption = "Uninstall";

bool Confirmed() {
  char text[ScreenSaverNameSize + 64];
  FormatText(text, sizeof text, ConfirmationFormat, {ScreenSaverName});
  char caption[CaptionSize];
  FormatText(caption, sizeof caption, UninstallCaptionFormat, {ScreenSaverName});
  return MessageBoxA(nullptr, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The one argument: a quoted path, into `folder` (MAX_PATH). False for
// anything else, which no program of ours passes.
bool ArgumentFolder(const char* commandLine, char* folder) {
  while (*commandLine == ' ') ++commandLine;
  if (*commandLine != '"') return false;
  const char* start = commandLine + 1;
  const char* end = start;
  while (*end != '\0' && *end != '"') ++end;
  if (*end != '"' || end == start) return false;
  for (const char* rest = end + 1; *rest != '\0'; ++rest) {
    if (*rest != ' ') return false;
  }
  folder[0] = '\0';
  return AppendChars(folder, MAX_PATH, start, static_cast<std::size_t>(end - start));
}

// Everything, in order: the files the log names, the log and the original
// uninstaller, the folders, the registration and the setting; then the
// message. `inPlace`: this program is the original, and goes at the restart.
void RemoveScreenSaver(bool inPlace) {
  const ScreenSaverFile saver = RemoveLoggedFiles();
  RemoveOriginal(inPlace);
  RemoveFolders(inPlace);
  RemoveRegistration();
  ResetActiveScreenSaver(saver);
  ShowFinalMessage();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  NarrowLibrarySearch();
  ClearRemovalReport();
  char ownPath[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, ownPath, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;

  char folder[MAX_PATH];
  const bool firstRun = commandLine == nullptr || *commandLine == '\0';
  if (firstRun) {
    if (!FolderOf(ownPath, folder) || !SetDataFolder(folder)) {
      MessageBoxA(nullptr, MisplacedText, MisplacedCaption, MB_OK | MB_ICONHAND);
      return 1;
    }
    if (!Confirmed()) return 0;
    // When the copy cannot run, the removal happens here, and this program's
    // file and its folders go at the next restart.
    if (!StartTemporaryCopy(ownPath)) RemoveScreenSaver(true);
    return 0;
  }
  if (!ArgumentFolder(commandLine, folder) || !SetDataFolder(folder)) return 1;
  WaitForOriginal();
  RemoveScreenSaver(false);
  RemoveOwnFileLater(ownPath);
  return 0;
}
