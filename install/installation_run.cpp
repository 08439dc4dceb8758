// The run's state: the payload handle (replaced by a fresh one after every
// compressed entry, since the decoder opens the file by itself), the log
// handle, the 2048-byte copy buffer, the current entry and its index, the
// offset of the next record, and the target path buffer, which is kept from
// entry to entry.
#include "install/installation_run.h"

#include <cstring>

#include "decode/entry_extraction.h"
#include "install/installation_outcome.h"
#include "install/media_probe.h"
#include "install/screen_saver_activation.h"
#include "install/shared_state.h"
#include "install/target_paths.h"
#include "install/uninstall_registration.h"
#include "naming/bounded_text.h"
#include "naming/installed_names.h"
#include "naming/item_lists.h"
#include "payload/payload.h"
#include "payload/payload_locator.h"
#include "platform/files.h"
#include "platform/local_memory.h"
#include "platform/windowing.h"
#include "shell/dialog_placement.h"
#include "shell/program_instance.h"

namespace {

constexpr const char* InstallTextFormat = "Installing %s";
constexpr UINT CopyBufferSize = 2048;
// What the outcome message names for entries that have no path.
constexpr const char* UnnamedTargetText = "a file whose name is empty or too long";
constexpr const char* UnreachedEntriesText = "any files after these";

// Writes the entry to its target, stored or compressed; true when all of its
// bytes are there. The decoder opens the program file by itself, so the
// payload handle is given up for it and replaced by a fresh one afterwards
// (HFILE_ERROR when that fails, which ends the walk).
bool WriteEntry(HFILE* payload, const CatalogueEntry& entry, const char* target, char* buffer) {
  if (entry.decodedSize == 0) {
    return buffer != nullptr && CopyStoredEntry(*payload, entry.dataOffset, entry.storedSize,
                                                target, buffer, CopyBufferSize);
  }
  _lclose(*payload);
  const bool written = DecodeEntryToFile(ProgramInstance, entry.dataOffset, entry.decodedSize,
                                         entry.storedSize, target) == 1;
  *payload = OpenPayload();
  return written;
}

void AppendLogLine(HANDLE log, const char* target) {
  if (log == INVALID_HANDLE_VALUE) return;
  const auto length = static_cast<DWORD>(std::strlen(target));
  DWORD written = 0;
  if (!WriteFile(log, target, length, &written, nullptr) || written != length ||
      !WriteFile(log, LineSeparator, 2, &written, nullptr) || written != 2) {
    InstallLogFailed = true;
  }
}

HANDLE OpenInstallLog() {
  char logPath[MAX_PATH];
  HANDLE log = INVALID_HANDLE_VALUE;
  if (BuildDataFolder(logPath) && AppendText(logPath, sizeof logPath, "\\") &&
      AppendText(logPath, sizeof logPath, LogFileName)) {
    log = CreateFileA(logPath, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  }
  if (log != INVALID_HANDLE_VALUE &&
      SetFilePointer(log, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) {
    // Written from the start, the lines would overwrite an earlier
    // installation's.
    CloseHandle(log);
    log = INVALID_HANDLE_VALUE;
  }
  if (log == INVALID_HANDLE_VALUE) InstallLogFailed = true;
  return log;
}

}  // namespace

void InstallationRun() {
  ClearInstallationOutcome();
  char target[MAX_PATH];
  NameScreenSaverTarget(target);
  const HANDLE log = OpenInstallLog();

  WORD numberingBase = 0;
  HFILE payload = OpenCatalogue(&numberingBase);
  char* buffer = static_cast<char*>(LocalAlloc(LMEM_FIXED, CopyBufferSize));
  CatalogueEntry entry;
  int index = 0;
  bool more = payload != HFILE_ERROR && NextCatalogueEntry(payload, &entry);
  // Set when the walk stops before the terminating record, so that entries
  // it never reached are not taken for installed.
  bool cutShort = payload == HFILE_ERROR;
  while (more) {
    const bool named = NameTarget(index, entry, numberingBase, target);
    if (named && index == 2 && !RegisterUninstaller(target)) RegistrationFailed = true;
    const LONG next = _llseek(payload, 0, FILE_CURRENT);
    const bool written = named && WriteEntry(&payload, entry, target, buffer);
    // What was written stays logged, and so does what was tried: an earlier
    // installation's file of that name may still be there.
    if (named) AppendLogLine(log, target);
    if (!written) NoteNotInstalled(named ? target : UnnamedTargetText);
    // Without the next record's place the walk cannot go on from the right
    // one: it ends there, as a walk cut short.
    cutShort =
        next == HFILE_ERROR || payload == HFILE_ERROR || _llseek(payload, next, FILE_BEGIN) != next;
    more = !cutShort && NextCatalogueEntry(payload, &entry);
    if (written && index > 2) ProbeMediaFile(target);
    ++index;
  }
  if (cutShort) NoteNotInstalled(UnreachedEntriesText);

  if (buffer != nullptr) LocalFree(buffer);
  if (payload != HFILE_ERROR) _lclose(payload);
  if (log != INVALID_HANDLE_VALUE && !CloseHandle(log)) InstallLogFailed = true;
  if (EveryEntryInstalled()) ActivateScreenSaver();
}

INT_PTR CALLBACK InstallDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      char text[CaptionSize];
      FormatText(text, sizeof text, CaptionFormat, {TitleBuffer});
      SetWindowTextA(dialog, text);
      FormatText(text, sizeof text, InstallTextFormat, {TitleBuffer});
      SetDlgItemTextA(dialog, InstallTextControl, text);
      CentreDialog(dialog);
      PostMessageA(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
      return TRUE;
    }
    case WM_COMMAND:
      if (!IsClosingCommand(wParam)) return FALSE;
      // The run keeps the dialog's loop from turning until it ends: paint the
      // dialog now, so that it stands on the screen while the files are
      // written.
      UpdateWindow(dialog);
      InstallationRun();
      EndDialog(dialog, static_cast<INT_PTR>(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}
