// The simulated Windows machine that the installer's code runs on in host
// builds: what a test or the packer sets up before the installer's code runs,
// and what it reads back afterwards.
//
// Drive-letter paths map to folders on the host ("C:\WINDOWS\x" lies in the
// folder of drive C); names are matched without regard to case, as on
// Windows. Nothing here is part of the installer: the installer's code sees
// only the Windows and C-library calls declared in platform/.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32_types.h"

namespace sim {

// Starts a fresh machine in `folder`: drive C is folder/c, the Windows
// directory C:\WINDOWS exists, no module file is set, every record and
// injected failure is cleared. Handles still open are closed. The rest is as
// the controls below say after a reset: a 1024x768 screen, every dialog with
// its own size, short names kept, an empty registry, no media rule, the
// screen-saving switch unset.
void ResetMachine(const std::filesystem::path& folder);

// Maps a drive letter to a host folder (which must exist).
void MapDrive(char letter, const std::filesystem::path& hostFolder);

// The host path of a Windows path, or nothing for a path the machine cannot
// name (no drive letter, an unmapped drive). `..` never leaves the drive.
std::optional<std::filesystem::path> HostPath(std::string_view windowsPath);

// What GetModuleFileNameA reports as the program's own file.
void SetModuleFileName(std::string windowsPath);

// One fread or fwrite through the C streams, in bytes.
struct StreamTransfer {
  enum class Kind { Read, Write };
  Kind kind;
  std::size_t requested;
  std::size_t moved;
};
const std::vector<StreamTransfer>& StreamTransfers();
void ClearStreamTransfers();

// From now on fwrite moves at most `bytes` bytes in all; the write that
// crosses the limit comes up short.
void LimitStreamWrites(std::size_t bytes);

// Handles of the simple file interface and C streams still open, and file
// handles of CreateFileA.
std::size_t OpenFileCount();

// What GetWindowsDirectoryA reports (C:\WINDOWS after a reset; a drive root
// such as C:\ ends in its backslash). An empty text makes the call fail.
void SetWindowsDirectory(std::string windowsPath);

// Whether the volume keeps 8.3 short names (it does after a reset). Without
// them GetShortPathNameA gives the long path back.
void SetShortNames(bool enabled);

// Everything the user saw and every lasting effect, in order, one line each,
// such as (N is the number of bytes written through that handle):
//   dialog 103 opened
//   dialog 103 caption "Aquarium Setup"
//   dialog 103 control 1001 text "Installing Aquarium"
//   dialog 103 moved to 362,284 size 301x201
//   dialog 103 ended with 1
//   folder created C:\WINDOWS\...
//   file written C:\WINDOWS\... (N bytes)      (when a file handle is closed)
//   registry key HKEY_LOCAL_MACHINE\...
//   registry value HKEY_LOCAL_MACHINE\...\Name = "text"
//   media open "C:\..." element: opened as device 1   (or "refused", "file not found")
//   media open "C:\..." type "mpegvideo" element: refused
//   media close device 1
//   profile C:\WINDOWS\SYSTEM.INI [boot] SCRNSAVE.EXE = "C:\..."
//   system parameter SPI_SETSCREENSAVEACTIVE 1 (update ini file)
const std::vector<std::string>& Events();

// Dialogs come from the program's resources: 103 (text control 1001), 104,
// and 106 (edit control 1009), each with buttons 1 and 2; created at 0,0 with
// the sizes 301x121, 281x141 and 401x301. A test can take one away;
// DialogBoxParamA then fails with -1. When the procedure answers
// WM_INITDIALOG with non-zero and has set no focus, the focus is on button 1.
void RemoveDialog(int resource);
// The size a dialog has when it is created (before any move).
void SetDialogSize(int resource, int width, int height);
void SetScreenSize(int width, int height);
// A command the user gives in that dialog (its whole wParam), once the
// messages posted to the dialog have been delivered. Commands are used up in
// order; a dialog that waits with none left is ended with IDCANCEL and
// recorded in Problems().
void ScriptDialogCommand(int resource, UINT_PTR command);

struct DialogRecord {
  int resource = 0;
  std::string caption;
  std::vector<std::pair<int, std::string>> controlTexts;  // every SetDlgItemTextA, in order
  int x = 0, y = 0, width = 0, height = 0;                // where it stands now
  int moves = 0;                                          // MoveWindow calls
  bool repainted = false;                                 // a MoveWindow asked for a repaint
  int focusedControl = 0;                                 // 0: none set
  std::vector<std::string> postedToControls;              // e.g. "1009 EM_SETSEL -1 0"
  bool ended = false;
  INT_PTR result = 0;
};
const std::vector<DialogRecord>& Dialogs();

// The registry, kept in the machine folder as registry.txt (readable by a
// person). Key names are matched without regard to case.
std::optional<std::string> RegistryValue(std::string_view key, std::string_view name);
bool RegistryKeyExists(std::string_view key);
enum class RegistryCall { CreateKey, SetValue, CloseKey };
// The next call of that kind fails (ERROR_ACCESS_DENIED) and changes nothing,
// except that a failed close still gives the handle up; a second call of this
// adds a second failure, for the call after. `callsToSkipFirst` calls of that
// kind succeed before the failure.
void FailRegistryCall(RegistryCall call, int callsToSkipFirst = 0);
// Open registry keys.
std::size_t OpenRegistryKeys();

// Which files a media device opens: asked for every open, with the file's
// path, its bytes, and whether the device type was named (second attempt).
struct MediaRequest {
  std::string path;
  bool typed;
  std::string deviceType;
  std::vector<unsigned char> bytes;
};
void SetMediaRule(std::function<bool(const MediaRequest&)> rule);
// Devices opened and not closed.
std::size_t OpenMediaDevices();

// The screen-saving switch: unset until SystemParametersInfoA sets it.
std::optional<bool> ScreenSaveActive();

// Anything the simulation had to decide for a test that did not say (an
// unanswered dialog, a dialog that never stops receiving messages) or a call
// it does not simulate (such as another CreateFileA disposition). A test that
// provokes one on purpose clears them after checking.
const std::vector<std::string>& Problems();
void ClearProblems();

}  // namespace sim
