// The run's state: the payload handle (replaced by a fresh one after every
// compressed entry, since the decoder opens the file by itself), the log
// handle, the 2048-byte copy buffer, the current entry and its index, the
// offset of the next record, and the target path buffer, which is kept from
// entry to entry.
#include "install/installation_run.h"

#include <cstring>

#include "decode/entry_extraction.h"
#include "install/bounded_text.h"
#include "install/media_probe.h"
#include "install/screen_saver_activation.h"
#include "install/target_paths.h"
#include "install/uninstall_registration.h"
#include "payload/payload.h"
#include "payload/payload_locator.h"
#include "platform/files.h"
#include "platform/main_window.h"
#include "platform/memory.h"
#include "setup/shared_state.h"
#include "shell/dialog_placement.h"

namespace {

constexpr const char* InstallTextFormat = "Installing %s";
constexpr UINT CopyBufferSize = 2048;
constexpr std::size_t CaptionSize = 256;

// Copies storedSize bytes from dataOffset to the target, or as many as the
// file has; a failed read ends the copy like the end of the file.
void CopyStoredEntry(HFILE payload, const CatalogueEntry& entry, const char* target, char* buffer) {
  // An offset that the file cannot reach gives an empty file, never the
  // bytes at some other position.
  const bool reachable =
      entry.dataOffset <= 0x7FFFFFFF &&
      _llseek(payload, static_cast<LONG>(entry.dataOffset), FILE_BEGIN) != HFILE_ERROR;
  const HFILE file = _lcreat(target, 0);
  DWORD total = 0;
  while (reachable) {
    UINT n = _lread(payload, buffer, CopyBufferSize);
    if (n == static_cast<UINT>(HFILE_ERROR)) n = 0;
    total += n;
    const UINT keep = total > entry.storedSize ? n - (total - entry.storedSize) : n;
    if (file != HFILE_ERROR && keep != 0) _lwrite(file, buffer, keep);
    if (n == 0 || total > entry.storedSize) break;
  }
  if (file != HFILE_ERROR) _lclose(file);
}

void AppendLogLine(HANDLE log, const char* target) {
  if (log == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(log, target, static_cast<DWORD>(std::strlen(target)), &written, nullptr);
  WriteFile(log, LineSeparator, 2, &written, nullptr);
}

HANDLE OpenInstallLog() {
  char logPath[MAX_PATH];
  if (!BuildDataFolder(logPath) || !AppendText(logPath, sizeof logPath, "\\") ||
      !AppendText(logPath, sizeof logPath, LogFileName)) {
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE log = CreateFileA(logPath, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (log != INVALID_HANDLE_VALUE) SetFilePointer(log, 0, nullptr, FILE_END);
  return log;
}

}  // namespace

void InstallationRun() {
  char target[MAX_PATH];
  if (ScreenSaverFileName[0] == '\0' || !WindowsDirectoryWithSeparator(target) ||
      !AppendText(target, sizeof target, ScreenSaverFileName)) {
    target[0] = '\0';
  }
  const HANDLE log = OpenInstallLog();

  WORD numberingBase = 0;
  HFILE payload = OpenCatalogue(&numberingBase);
  char* buffer = static_cast<char*>(LocalAlloc(LMEM_FIXED, CopyBufferSize));
  CatalogueEntry entry;
  int index = 0;
  bool more = payload != HFILE_ERROR && NextCatalogueEntry(payload, &entry);
  while (more) {
    const bool named = NameTarget(index, entry, numberingBase, target);
    if (named && index == 2) RegisterUninstaller(target);
    const LONG next = _llseek(payload, 0, FILE_CURRENT);
    if (named && entry.decodedSize != 0) {
      _lclose(payload);
      DecodeEntryToFile(ProgramInstance, entry.dataOffset, entry.decodedSize, entry.storedSize,
                        target);
      payload = OpenPayload();
    } else if (named && buffer != nullptr) {
      CopyStoredEntry(payload, entry, target, buffer);
    }
    if (named) AppendLogLine(log, target);
    more = payload != HFILE_ERROR && _llseek(payload, next, FILE_BEGIN) == next &&
           NextCatalogueEntry(payload, &entry);
    if (named && index > 2) ProbeMediaFile(target);
    ++index;
  }

  if (buffer != nullptr) LocalFree(buffer);
  if (payload != HFILE_ERROR) _lclose(payload);
  if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
  ActivateScreenSaver();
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
