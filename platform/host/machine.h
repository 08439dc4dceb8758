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
#include <cstdint>
#include <cstdio>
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
// directory C:\WINDOWS (empty: its own temporary folder is a test's to make)
// and the user's temporary folder C:\TEMP exist, no module file is set, every
// record and injected failure is cleared. Handles still open are closed. Files already
// in the folder stay, and so does the registry: it is read back from the
// folder's registry.txt when there is one (empty otherwise), so that a second
// machine in the same folder is the same computer, later. The rest is as the
// controls below say after a reset: a 1024x768 screen, every dialog with its
// own size, short names kept, no media rule, the screen-saving switch unset,
// no scripted answers and nobody at the terminal, no show command in the
// start-up information, 10 GiB free on every drive with both free-space
// queries working, no limit on the bytes written, nothing read-only, and
// ShellExecuteA succeeding with 42, CreateProcessA succeeding, nothing to be
// removed at the restart, and the program elevated.
void ResetMachine(const std::filesystem::path& folder);

// Maps a drive letter to a host folder (which must exist).
void MapDrive(char letter, const std::filesystem::path& hostFolder);

// The host path of a Windows path, or nothing for a path the machine cannot
// name (no drive letter, an unmapped drive). `..` never leaves the drive.
// Every file and folder call looks its path up here, so the names Windows
// changes or refuses are changed or refused the same way in all of them:
// - each component loses its trailing dots and spaces ("C:\WINDOWS. \abc.. "
//   names C:\WINDOWS\abc); "." and ".." are resolved first, as they are;
// - a component that is a device name, CON, PRN, AUX, NUL, COM1 to COM9 or
//   LPT1 to LPT9 in any case, alone or before a dot ("con.txt", "Nul .wav"),
//   names no file or folder: the path gives nothing, and every call on it
//   fails, even where the host folder holds an entry of that name;
// - so does a component of nothing but dots and spaces ("..."): Windows
//   drops it at the end of a path, where it would name the folder before it,
//   and keeps it in the middle, where no ordinary call could have made such
//   a folder; refused, it can take no file to a place the program did not
//   name.
// A component that ".." takes away again does not count.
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

// The disk is full after `bytes` more bytes: _lwrite, WriteFile and fwrite,
// on every file of every drive, take from one budget, and the write that
// crosses it moves only what is left. fwrite reports the whole items it moved
// (an item that does not fit is not begun); WriteFile fails with the bytes it
// moved in its count; _lwrite, which has no count for a failure, gives
// HFILE_ERROR. Every write after that moves nothing and fails (one of no bytes
// still succeeds). Making files and folders takes none of it, nor do profile
// files and the registry; the free space the queries report is
// SetFreeSpace's. No limit after a reset.
void LimitDiskWrites(std::uint64_t bytes);

// The next _llseek that asks where a handle stands (a move of 0 from
// FILE_CURRENT) fails with HFILE_ERROR and moves nothing, after
// `queriesToSkipFirst` such queries have succeeded.
void FailPositionQuery(int queriesToSkipFirst = 0);

// Marks the file or folder at `windowsPath` read-only, matched as HostPath
// matches names; the mark may come before anything lies there, and stays
// until the reset.
// - The marked path cannot be written, made or deleted: _lopen for writing,
//   _lcreat, CreateFileA (with GENERIC_WRITE, or where it would make the
//   file), fopen with w, a or + in its mode, WritePrivateProfileStringA,
//   CreateDirectoryA and DeleteFileA fail there and change nothing. Reading
//   works.
// - A marked folder stands for one whose permissions deny adding and
//   removing entries: nothing can be made in it or deleted from it, while
//   the files already in it open for writing as before (a folder's read-only
//   attribute alone protects nothing on Windows, so that is not the model).
//   The folders below it keep their own permissions.
void SetReadOnly(std::string_view windowsPath);

// Handles of the simple file interface and C streams still open, and file
// handles of CreateFileA.
std::size_t OpenFileCount();

// What GetWindowsDirectoryA reports (C:\WINDOWS after a reset; a drive root
// such as C:\ ends in its backslash). An empty text makes the call fail.
// GetSystemDirectoryA reports its SYSTEM32 folder, and GetTempPathA C:\TEMP\.
void SetWindowsDirectory(std::string windowsPath);

// The rest of the file calls, as the platform has them:
// - GetFileAttributesA: FILE_ATTRIBUTE_DIRECTORY for a folder, for a file
//   FILE_ATTRIBUTE_READONLY where SetReadOnly marked it and
//   FILE_ATTRIBUTE_NORMAL otherwise, INVALID_FILE_ATTRIBUTES for nothing;
// - RemoveDirectoryA removes an empty folder only, never a drive's root:
//     folder removed C:\WINDOWS\...
// - CopyFileA copies a file's bytes (taking them from the disk's budget, all
//   or nothing) to a new file, or over an old one unless told to fail then:
//     file copied C:\...\A to C:\TEMP\B (N bytes)
// - MoveFileExA with MOVEFILE_DELAY_UNTIL_REBOOT and no new name keeps the
//   path for removal at the next restart (whether anything is there or not,
//   as the platform does not look):
//     removal at restart C:\...
//   with a new name and no flag but MOVEFILE_REPLACE_EXISTING it renames a
//   file (over one that is there only with that flag); other moves are not
//   simulated:
//     file moved C:\...\A to C:\...\B
// - the running program's own file (from sim::StartProgram until WinMain
//   returns) cannot be deleted or written over, as on Windows; it can be
//   renamed, as on Windows;
// - CreateFileA knows OPEN_EXISTING, which fails where nothing lies,
//   OPEN_ALWAYS and CREATE_NEW, which fails where anything lies already;
// - every open handle and stream keeps its access (reading, writing,
//   deleting) and what it lets others do, as Windows keeps them: CreateFileA
//   takes its sharing mode, _lopen its OF_SHARE_* mode (none or the
//   compatibility mode letting others read and write), _lcreat and fopen let
//   others read and write. An open whose access another handle does not
//   share, or that does not share what another handle does, fails, and so
//   do a deletion and a rename (which ask to delete) while a handle that does
//   not share deleting is open: ERROR_SHARING_VIOLATION;
// - CreateFileA, DeleteFileA and MoveFileExA tell why they failed in the last
//   error (GetLastError): ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
//   ERROR_SHARING_VIOLATION, ERROR_FILE_EXISTS or ERROR_ALREADY_EXISTS; the
//   other calls leave it as it was.
// The paths kept for removal at the next restart, in order.
const std::vector<std::string>& RemovalsAtRestart();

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
//   file deleted C:\WINDOWS\...
//   registry key HKEY_LOCAL_MACHINE\...
//   registry value HKEY_LOCAL_MACHINE\...\Name = "text"
//   media open "C:\..." element: opened as device 1   (or "refused", "file not found")
//   media open "C:\..." type "mpegvideo" element: refused
//   media close device 1
//   profile C:\WINDOWS\SYSTEM.INI [boot] SCRNSAVE.EXE = "C:\..."
//   system parameter SPI_SETSCREENSAVEACTIVE 1 (update ini file)
const std::vector<std::string>& Events();

// The running program's resources: the machine knows no program, and has
// none of them until they are given, read from the program's own file
// (run::LoadProgramResources), so that the dialogs shown are the program's
// by construction. A reset forgets them. DialogBoxParamA fails with -1 for a
// dialog the machine does not have, and LoadIconA gives no icon it does not
// have.
//
// A dialog as its template gives it: its size in dialog units, whether it
// has a caption, and its controls in the template's order, which is the tab
// order. The machine draws dialogs in MS Shell Dlg at 8 points and 96 dots
// per inch, whose base units are 6 by 13 pixels (a dialog unit is a quarter
// of the first across, an eighth of the second down), in a modal frame of 3
// pixels all round with a caption 19 pixels high: a dialog of 230 by 76
// units has a window of 351 by 149 pixels, created at 0,0. When the
// procedure answers WM_INITDIALOG with non-zero and has set no focus, the
// focus is on the first control that is a tab stop, visible and enabled
// (the one whose handle WM_INITDIALOG's wParam gives), or on none.
struct DialogControlResource {
  int id = 0;
  bool tabStop = false;  // WS_TABSTOP, and WS_VISIBLE without WS_DISABLED
};
struct DialogResource {
  int width = 0;          // dialog units
  int height = 0;         // dialog units
  bool titleBar = false;  // a caption above the client area
  std::vector<DialogControlResource> controls;
};
void AddDialogResource(int resource, const DialogResource& dialog);
// An icon of the program's (a group icon resource), by its number.
void AddIconResource(int id);
// A test can take a dialog away again.
void RemoveDialog(int resource);
// The size in pixels a dialog has when it is created (before any move).
void SetDialogSize(int resource, int width, int height);
void SetScreenSize(int width, int height);
// A command the user gives in that dialog (its whole wParam), once the
// messages posted to the dialog have been delivered. Commands are used up in
// order; a dialog that waits with none left asks the terminal
// (AnswerAtTerminal), or, with nobody there, is ended with IDCANCEL and
// recorded in Problems(). SetFocus on a control records
//   dialog 106 focus 1009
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
// The names of the keys directly below `key`, as they were created, in the
// order of their names; and a key's values (name, data) in the order they
// were first set (none for a key that is not there).
std::vector<std::string> RegistrySubKeys(std::string_view key);
std::vector<std::pair<std::string, std::string>> RegistryValues(std::string_view key);
//
// Keys lie below HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER (each key is named
// with its root, "HKEY_CURRENT_USER\Control Panel\Desktop"). Access rights
// are not checked: any handle may read, write and delete. RegQueryValueExA
// gives a REG_SZ with its terminator, the size needed and ERROR_MORE_DATA
// when the buffer is short, ERROR_FILE_NOT_FOUND for a missing value, as
// RegOpenKeyExA gives it for a missing key. RegDeleteKeyA deletes a key with
// its values but refuses one that has keys below it (ERROR_ACCESS_DENIED), as
// the NT systems do. Deletions are recorded:
//   registry key deleted HKEY_LOCAL_MACHINE\...
//   registry value deleted HKEY_CURRENT_USER\Control Panel\Desktop\SCRNSAVE.EXE
enum class RegistryCall {
  CreateKey,
  SetValue,
  CloseKey,
  OpenKey,
  QueryValue,
  DeleteKey,
  DeleteValue
};
inline constexpr std::size_t RegistryCallKinds = 7;
// The next call of that kind fails (ERROR_ACCESS_DENIED) and changes nothing,
// except that a failed close still gives the handle up; a second call of this
// adds a second failure, for the call after. `callsToSkipFirst` calls of that
// kind succeed before the failure.
void FailRegistryCall(RegistryCall call, int callsToSkipFirst = 0);
// Every call of that kind from now on fails, as FailRegistryCall's do.
void RefuseRegistryCalls(RegistryCall call);
// Open registry keys.
std::size_t OpenRegistryKeys();

// Which files a media device opens: asked for every open of a file that
// exists, with the file's path and whether the device type was named (second
// attempt).
struct MediaRequest {
  std::string path;
  bool typed;
  std::string deviceType;
};
void SetMediaRule(std::function<bool(const MediaRequest&)> rule);
// Devices opened and not closed.
std::size_t OpenMediaDevices();

// The screen-saving switch: unset until SystemParametersInfoA sets it.
// GetPrivateProfileStringA reads one key of a section (trimmed of the spaces
// and tabs around it), or gives the default; the text is cut to the buffer,
// and the count is then its size less one, as on the platform.
std::optional<bool> ScreenSaveActive();

// Anything the simulation had to decide for a test that did not say (an
// unanswered dialog, a dialog that never stops receiving messages) or a call
// it does not simulate (such as another CreateFileA disposition). A test that
// provokes one on purpose clears them after checking.
const std::vector<std::string>& Problems();
void ClearProblems();

// Message boxes. Each MessageBoxA takes the next scripted answer (an IDOK,
// IDCANCEL, IDYES or IDNO, or 0 for a box that cannot be shown). With none
// left it is answered at the terminal (AnswerAtTerminal), or, with nobody
// there, IDCANCEL, recorded in Problems(). Every box is recorded, and in
// Events() as
//   message box "Caption" style 0x41: "Text" -> 1
// (style in hexadecimal, the answer as its number; a CR or LF of the text is
// written as \r or \n, so one box stays one line). A null caption is shown as
// "Error", as the platform does.
void ScriptMessageBoxAnswer(int answer);
struct MessageBoxRecord {
  std::string text;
  std::string caption;
  UINT style = 0;
  int answer = 0;
  bool owned = false;  // an owner window was given
};
const std::vector<MessageBoxRecord>& MessageBoxes();
// Called with each message box as it appears, before it takes its answer
// (empty after a reset): a test's stand-in for another program that acts
// while the program waits for the user.
void WhenMessageBoxShows(std::function<void(const MessageBoxRecord&)> action);
// What a box of `style` shows: its icon as a word (information, warning,
// error or question; empty for none), and its buttons' labels in their
// order, as the platform labels them (empty for buttons it has no labels for).
std::string MessageBoxIconName(UINT style);
std::vector<std::string> MessageBoxButtonLabels(UINT style);

// Prints a message box on stdout as the terminal shows one: its caption, its
// icon's word (when it has one), its text and its row of buttons, every line
// break of the texts one.
void PrintMessageBox(std::string_view caption, const std::string& icon, std::string_view text,
                     const std::vector<std::string>& labels);

// For a person: while somebody is at the terminal, every message box and
// every dialog is printed on stdout as it appears (a box's caption, icon,
// text and buttons; a dialog's resource, caption, control texts and the
// buttons OK and Cancel, unless ShowDialogsWith shows it), and what the
// script leaves unanswered is answered with the next line of `input`: ok,
// cancel, yes or no, without regard to case, and for a dialog ok (1), cancel
// (2) or a command number (0x for hexadecimal). A word that is not a button
// of that box is asked again. At the end of `input` a box takes its way out
// (Cancel, No, or OK when it has only OK) and a dialog gets command 2, as
// from the Escape key; a dialog that is still open at the end after that is
// ended with IDCANCEL and recorded in Problems(). Lines read from anything
// but a terminal are echoed, so that the transcript shows them. Null: nobody
// at the terminal (as after a reset). The stream stays the caller's.
void AnswerAtTerminal(std::FILE* input);
// How the terminal shows a message box's caption and text, which are the
// program's bytes: `convert` gives them in the terminal's own encoding
// (empty, as after a reset: as they are).
void ShowTextsWith(std::function<std::string(std::string_view)> convert);
// How the terminal shows a dialog: the machine knows its controls only by
// number, so a caller that has read the program's own dialog templates may
// show it as the user sees it. `show` gets the dialog once it has
// initialised (its caption and control texts as the program set them) and
// prints it; it answers false to leave the dialog to the machine's own
// display. Empty (as after a reset): the machine's own display.
void ShowDialogsWith(std::function<bool(const DialogRecord&)> show);

// What GetStartupInfoA reports: the show command with STARTF_USESHOWWINDOW,
// or no flag at all (nothing set, as after a reset).
void SetStartupShowCommand(std::optional<int> showCommand);

// Free space on every drive. The extended query (GetDiskFreeSpaceExA, found
// by name in KERNEL32) can be missing or failing; the classic one can fail.
// Each query is recorded in Events() with the root it was given, such as
//   free space query GetDiskFreeSpaceExA "C:\"
// and succeeds only for a well-formed root: a drive letter, a colon and a
// backslash, then any folders, each ending in a backslash (the folders need
// not exist). The classic query reports 8 sectors of 512 bytes a cluster,
// the free clusters capped at 0xFFFFFFFF. LoadLibraryA knows KERNEL32 and
// KERNEL32.DLL (any case) and nothing else; FreeLibrary records
//   library KERNEL32.DLL released
// and a release of a library that is not loaded is recorded in Problems().
enum class FreeSpaceQuery { Works, Missing, Fails };
void SetFreeSpace(std::uint64_t bytesFreeToCaller);
void SetExtendedFreeSpaceQuery(FreeSpaceQuery query);
void SetClassicFreeSpaceQuery(FreeSpaceQuery query);  // Missing counts as Fails
// Libraries loaded and not yet released.
std::size_t LoadedLibraries();

// The next GlobalAlloc, or the next GlobalLock, fails; a second call of this
// adds a second failure, for the call after. Only movable blocks are
// simulated (another GlobalAlloc is recorded in Problems()); a block without
// GMEM_ZEROINIT is filled with 0xCD, so that nothing can rely on zeros it was
// not promised. GlobalUnlock answers TRUE while the block stays locked and
// FALSE once it is unlocked, as the platform does.
enum class GlobalCall { Alloc, Lock };
void FailGlobalCall(GlobalCall call);
// Global memory blocks not freed.
std::size_t GlobalBlocks();

// How the program runs: elevated (with the administrator rights its manifest
// asks for, as after a reset), with a limited token (elevation refused or
// not asked), or on a system that knows no elevation (GetTokenInformation
// fails for TokenElevation). OpenProcessToken gives a handle of the process
// itself, closed by CloseHandle and counted with OpenProcessHandles.
enum class Elevation { Elevated, Limited, Unknown };
void SetElevation(Elevation elevation);
// The text a security descriptor of ConvertStringSecurityDescriptorToSecurityDescriptorA
// was made from; nothing for any other pointer. CreateDirectoryA given one
// records it:
//   folder created C:\WINDOWS\TEMP\X security "O:BAD:P(...)"
std::optional<std::string> DescriptorText(const void* descriptor);

// What ShellExecuteA returns (42, a success, after a reset).
void SetShellExecuteResult(INT_PTR result);

// What the shell was asked to open and which programs were started (WinExec
// answers 33, a success, and starts nothing on the host), with the
// program's own rights or, by StartAsShellUser and OpenAsShellUser
// (platform/shell_launch.h), with the shell's user's, which succeed until
// RefuseShellUserStarts and RefuseShellUserOpens. In Events():
//   shell open "open" "https://..." show 3 -> 42
//   shell open as the shell's user "open" "https://..." show 3
//   program started "C:\WINDOWS\AQUARI~1.SCR" show 5
//   program started as the shell's user "C:\WINDOWS\AQUARI~1.SCR" show 5
struct ShellOpen {
  std::string verb;  // empty for none
  std::string file;
  int showCommand = 0;
  bool withWindow = false;                // a window was given
  std::optional<std::string> parameters;  // nothing for none
  std::optional<std::string> directory;   // nothing for none
  bool asShellUser = false;               // by the shell's own process
};
// From now on the shell's user's way cannot be taken (as where the platform
// does not allow it): StartAsShellUser, or OpenAsShellUser, answers false.
void RefuseShellUserStarts();
void RefuseShellUserOpens();
const std::vector<ShellOpen>& ShellOpens();
//
// CreateProcessA is recorded the same way, with its creation flags, and the
// show command of its start-up information (SW_SHOWDEFAULT without one):
//   program started "\"C:\TEMP\X.EXE\" \"C:\...\"" flags 0x08000000 show 10
// It needs the program's file to be there when it is named by the first
// argument (a file of the machine); the command line is not looked into. Its
// process and thread handles are closed by CloseHandle.
struct StartedProgram {
  std::string commandLine;
  UINT showCommand = 0;
  std::optional<std::string> application;  // CreateProcessA's program file, if named
  DWORD creationFlags = 0;                 // CreateProcessA's
  std::optional<std::string> directory;    // CreateProcessA's current directory, if named
  bool asShellUser = false;                // with the rights of the shell's user
};
const std::vector<StartedProgram>& StartedPrograms();
// The next CreateProcessA fails and starts nothing; a second call of this
// adds a failure for the call after.
void FailProcessCreation();
// Process and thread handles of CreateProcessA, and token handles of
// OpenProcessToken, not closed.
std::size_t OpenProcessHandles();
// GetTickCount's clock, in milliseconds; each Sleep moves it on.
DWORD TickCount();

// Windows that were ever shown (ShowWindow on a real window, not null, with a
// command other than SW_HIDE). The process's own events:
//   window class SaverSetup registered
//   main window created                 (or: main window creation refused)
//   ShowWindow on no window, show command 10
//   main window shown, show command 1   (a real window, not hidden)
//   cursor wait                         (or: cursor arrow, cursor none)
// A message loop that would wait with no message and no quit message waiting
// gets FALSE instead, recorded in Problems().
std::size_t WindowsShown();

// The run-time start-up of the simulated process: calls WinMain with the
// program's instance, a null previous instance, the command line after the
// program's name (the arguments joined by spaces) and the show command that
// GetStartupInfoA gives (SW_SHOWDEFAULT without the flag). GetCommandLineA
// gives the whole line from then on: the module path in quotes, then the
// arguments. Returns WinMain's result, the exit status. It lies in the
// library saverkit_program_start; a program's own start library brings its
// WinMain with it (saverkit_process_start the installer's,
// saverkit_uninstall_process_start the uninstaller's). While WinMain runs,
// its module file is in use (see the file calls above).
int StartProgram(const std::vector<std::string>& arguments);

// Runs a command line as the system starts it: the program it names first
// (in quotes, or up to the first space) becomes the module file, and the rest
// after one space is its one argument, as StartProgram passes it. This is how
// a test runs a program that CreateProcessA or WinExec started. Returns
// WinMain's result.
int StartCommandLine(std::string_view commandLine);

}  // namespace sim
