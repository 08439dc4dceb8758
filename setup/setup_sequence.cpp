// The stages of a run in order, from the title to the start of the installed
// screen saver, with the texts of the confirmation and the outcome.
#include "setup/setup_sequence.h"

#include <cstring>

#include "install/installation_outcome.h"
#include "install/installation_run.h"
#include "install/media_probe.h"
#include "install/shared_state.h"
#include "install/target_paths.h"
#include "naming/bounded_text.h"
#include "naming/item_lists.h"
#include "naming/letter_case.h"
#include "naming/number_text.h"
#include "naming/target_names.h"
#include "payload/payload.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/shell_launch.h"
#include "platform/windowing.h"
#include "setup/disk_space_check.h"
#include "setup/existing_screen_saver_check.h"
#include "setup/installer_check.h"
#include "shell/dialog_placement.h"
#include "shell/program_instance.h"
#include "shell/resources/resource_numbers.h"
#include "shell/text_dialog.h"

namespace {

constexpr const char* ConfirmationFormat =
    "Install the screen saver \"%s\" into %s?\n\nIt takes %s bytes of disk space.";
constexpr const char* CompletionFormat = "Installed into %s";
constexpr const char* UnplayableLeadIn =
    "This computer cannot play these kinds of media files yet:\r\n\r\n";
constexpr const char* UnplayableTail =
    "\r\nThe screen saver is installed but not made active, as it could not show them. "
    "Choose OK to open a page where you can get what plays them.";
constexpr const char* UnplayableCaption = "Missing media support";
constexpr const char* DownloadVerb = "open";
constexpr const char* DownloadPageAddress = "https://support.microsoft.com/windows";
constexpr const char* DownloadFailureText = "The page cannot be opened.";
constexpr const char* IncompleteLeadIn =
    "The installation is incomplete. These files could not be written whole:\r\n\r\n";
constexpr const char* IncompleteTail =
    "\r\nThe screen saver has not been made active. Make room on the disk, or make sure "
    "the Windows folder may be written to, and run the installer again.";
constexpr const char* LogFailedNote =
    "\r\n\r\nThe install log could not be written, so uninstalling will not remove "
    "everything.";
constexpr const char* RegistrationFailedNote =
    "\r\n\r\nThe uninstaller could not be registered: it is not in the list of installed "
    "programs.";
constexpr std::size_t MessageSize = 512;

bool Confirm(const char* caption) {
  char directory[MAX_PATH] = "";
  GetWindowsDirectoryA(directory, sizeof directory);
  UpperCase(directory);
  char number[ThousandsTextSize];
  char message[MessageSize];
  FormatText(message, sizeof message, ConfirmationFormat,
             {TitleBuffer, directory, FormatThousands(TotalInstalledBytes, number)});
  return MessageBoxA(nullptr, message, caption, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

void RunInstallationDialog() {
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  DialogBoxParamA(ProgramInstance, MAKEINTRESOURCEA(InstallDialogResource), nullptr,
                  InstallDialogProc, 0);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

// The files that were not written whole, as the outcome message tells them:
// the list, and how many more there were than it holds.
void FormatIncomplete(char* message, std::size_t capacity) {
  char more[64];
  FormatMoreItems(static_cast<DWORD>(NotInstalledCount - NotInstalledListed), more, sizeof more);
  FormatText(message, capacity, "%s%s%s%s",
             {IncompleteLeadIn, NotInstalledList, more, IncompleteTail});
}

// Tells how the installation ended. The steps around the files that failed
// (the log, the registration) are told in every case, so the message keeps
// room for them.
void ShowOutcome(const char* caption) {
  char notes[MessageSize] = "";
  if (InstallLogFailed) AppendText(notes, sizeof notes, LogFailedNote);
  if (RegistrationFailed) AppendText(notes, sizeof notes, RegistrationFailedNote);
  const std::size_t room = MessageSize - std::strlen(notes);
  char message[MessageSize];
  if (!EveryEntryInstalled()) {
    FormatIncomplete(message, room);
    AppendText(message, sizeof message, notes);
    MessageBoxA(nullptr, message, caption, MB_OK | MB_ICONHAND);
    return;
  }
  if (UnplayableExtensions[0] == '\0') {
    char directory[MAX_PATH] = "";
    WindowsDirectoryWithSeparator(directory);
    FormatText(message, room, CompletionFormat, {directory});
    AppendText(message, sizeof message, notes);
    MessageBoxA(nullptr, message, caption, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  FormatText(message, room, "%s%s%s", {UnplayableLeadIn, UnplayableExtensions, UnplayableTail});
  AppendText(message, sizeof message, notes);
  if (MessageBoxA(nullptr, message, UnplayableCaption, MB_OKCANCEL) != IDOK) return;
  // The browser that shows the page runs as the user, not with the
  // installer's rights, wherever the shell can be asked to open it.
  if (OpenAsShellUser(DownloadVerb, DownloadPageAddress, SW_SHOWMAXIMIZED)) return;
  const HINSTANCE opened =
      ShellExecuteA(nullptr, DownloadVerb, DownloadPageAddress, nullptr, nullptr, SW_SHOWMAXIMIZED);
  if (reinterpret_cast<INT_PTR>(opened) <= 32) {
    MessageBoxA(nullptr, DownloadFailureText, DownloadPageAddress, MB_OK | MB_ICONHAND);
  }
}

// Starts the installed screen saver by its short path, with no arguments, as
// the user rather than with the installer's rights where the platform allows.
void StartScreenSaver() {
  if (ScreenSaverFileName[0] == '\0') return;
  char path[MAX_PATH];
  if (WindowsDirectoryWithSeparator(path) && AppendText(path, sizeof path, ScreenSaverFileName)) {
    CopyText(ScreenSaverFileName, sizeof ScreenSaverFileName, path);
  }
  char shortPath[MAX_PATH];
  const DWORD length = GetShortPathNameA(ScreenSaverFileName, shortPath, MAX_PATH);
  if (length < 1 || length >= MAX_PATH) return;
  // A volume without short names gives the long path back: quoted, a path
  // with spaces cannot start another program that lies on the way.
  char command[MAX_PATH + 2];
  FormatText(command, sizeof command, std::strchr(shortPath, ' ') != nullptr ? "\"%s\"" : "%s",
             {shortPath});
  if (!StartAsShellUser(command, SW_SHOW)) WinExec(command, SW_SHOW);
}

}  // namespace

// Every stage after the hold on the installer's own file.
void RunHeldStages() {
  ReadTitle(TitleBuffer);
  if (CheckInstallerFile() == 0) return;
  if (CheckExistingScreenSaver() == 0) return;
  if (CheckDiskSpace() == 0) return;
  TrimTitle(TitleBuffer);
  char caption[CaptionSize];
  FormatText(caption, sizeof caption, CaptionFormat, {TitleBuffer});
  FormScreenSaverFileName();
  if (!Confirm(caption)) return;
  if (ShowPayloadText(ProgramInstance) == 0) return;
  RunInstallationDialog();
  ShowOutcome(caption);
  DialogBoxParamA(ProgramInstance, MAKEINTRESOURCEA(ClosingDialogResource), nullptr,
                  ClosingDialogProc, 0);
  if (UnplayableExtensions[0] == '\0' && EveryEntryInstalled()) StartScreenSaver();
}

void RunSetupSequence() {
  // Nothing of the file is read before it is held, and the hold lasts until
  // the last stage has ended.
  if (HoldInstallerFile() == 0) return;
  RunHeldStages();
  ReleaseInstallerFile();
}
