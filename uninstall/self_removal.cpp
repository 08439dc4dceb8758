// The temporary copy, and the copy's own removal after it has ended.
//
// Where the system raises the uninstaller to administrator rights (its
// manifest asks for them), both the first run and the copy it starts have
// them, and a program of the same user without those rights must not be able
// to change what they run: a copy in the user's temporary folder could be
// replaced between the copy and its start. So an elevated first run makes a
// new folder for the copy, under the Windows directory's own temporary
// folder, with an access list that lets only the system and the
// administrators in (inherited entries cut, the administrators its owner),
// and writes and starts the copy there; what removes the copy removes the
// folder too. A folder of that name that is there already, which anybody may
// have made, is never used. The user's own temporary folder would not do
// even with such a folder: whoever owns a folder may delete or rename what
// lies in it, whatever its access list says, and the Windows directory's
// temporary folder lets a user make things but not remove what others made.
// Where no such folder can be made there is no copy: the removal happens in
// place, and the original goes at the next restart. A first run that is not
// elevated (or a system that knows no elevation) guards no rights, and copies
// itself into the user's temporary folder.
//
// The copy's file is removed by the system's command interpreter, started
// hidden (CREATE_NO_WINDOW) with one command line that holds all it does: it
// deletes the copy again and again until it is gone, which it is as soon as
// the program has ended, then removes the copy's own folder, when there is
// one. The command lives in the interpreter's memory only: there is no batch
// file that another program could rewrite while the interpreter reads it,
// nor one that would have to delete itself while the interpreter still has
// it open (which leaves it in its folder until the interpreter ends, under
// Wine at least). That needs nothing but the command interpreter, which
// Windows and Wine both have, and takes effect at once; the other ways a
// program has to outlive itself (code injected into another process, a file
// opened to be deleted on its close) depend on the system's version or do not
// work with a program's image. The loop has a bound, so that a copy that can
// never be deleted does not keep the interpreter running. When the
// interpreter cannot be started, the copy (and its folder) is marked for
// removal at the next restart (MOVEFILE_DELAY_UNTIL_REBOOT) instead.
//
// The interpreter is started with the user's settings that could change how
// it reads the command turned off: no AutoRun commands (/d), command
// extensions on for its loop (/e:on), no delayed expansion of ! (/v:off). It
// expands % even inside quotes, and a quote ends a quoted path: the command
// is made only for paths of plain ASCII without %, ! or quotes, and every
// path in it is quoted, where & | < > ( ) and ^ are plain characters. Every
// path in it is ours; any other path takes the restart's way.
#include "uninstall/self_removal.h"

#include <cstring>

#include "naming/bounded_text.h"
#include "naming/target_names.h"
#include "platform/files.h"
#include "platform/local_memory.h"
#include "platform/processes.h"
#include "platform/security.h"
#include "uninstall/removal_report.h"
#include "uninstall/uninstall_place.h"

namespace {

constexpr const char* CopyPrefix = "UNS";
constexpr const char* ProgramExtension = ".EXE";
constexpr const char* InterpreterName = "\\cmd.exe";
// The Windows directory's own temporary folder, below the directory.
constexpr const char* WindowsTempFolder = "Temp";
// The copy's folder: owned by the administrators, its inherited entries cut,
// full control for the system and the administrators, of the folder and of
// everything that comes to lie in it, and nothing for anybody else.
constexpr const char* CopyFolderRights = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// The first program ends right after it has started the copy: a few seconds
// of retries are plenty.
constexpr int WaitAttempts = 50;
constexpr DWORD WaitStepMilliseconds = 100;
// Another number is tried when a file or folder of the name is there already.
constexpr DWORD NameAttempts = 16;
constexpr DWORD NameNumberMask = 0xFFFFF;  // five hexadecimal digits: an 8.3 name

// /s /c: the outer quotes go, and the rest, with its own quotes, is the
// command. Its arguments: the interpreter, the copy (twice), then what is
// done once it is gone: the removal of its folder, or nothing, before the end.
// The loop's body is in parentheses, which Wine's interpreter needs for an if
// with an else.
constexpr const char* RemovalCommandFormat =
    "\"%s\" /d /e:on /v:off /s /c \"for /l %%i in (1,1,20000) do (if exist \"%s\" "
    "(del \"%s\") else (%sexit))\"";
constexpr const char* FolderRemovalFormat = "rd \"%s\" & ";

// `value` as five hexadecimal digits into `text` (at least 6 bytes).
void FormatNumber(DWORD value, char* text) {
  constexpr char Digits[] = "0123456789ABCDEF";
  for (int i = 4; i >= 0; --i) {
    text[i] = Digits[value & 0xF];
    value >>= 4;
  }
  text[5] = '\0';
}

// Whether the command interpreter reads `path`, quoted in its command, as it
// is.
bool PlainForCommand(const char* path) {
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c < 0x20 || *c > 0x7E || *c == '%' || *c == '!' || *c == '"') return false;
  }
  return true;
}

// Starts `program` with `commandLine` in `directory`; true when it runs.
bool Start(const char* program, char* commandLine, DWORD flags, const char* directory) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, flags, nullptr, directory,
                      &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Whether the system raised this program to administrator rights.
bool RunsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  const BOOL known =
      GetTokenInformation(token, static_cast<TOKEN_INFORMATION_CLASS>(TokenElevation), &elevation,
                          sizeof elevation, &size);
  CloseHandle(token);
  return known && elevation.TokenIsElevated != 0;
}

// Whether `folder` is the copy's own (its name is the copy's file name
// without the extension), made for it alone and to be removed with it.
bool IsCopyFolder(const char* folder, const char* ownPath) {
  const char* folderName = std::strrchr(folder, '\\');
  const char* fileName = std::strrchr(ownPath, '\\');
  if (folderName == nullptr || fileName == nullptr) return false;
  char stem[MAX_PATH];
  if (!CopyText(stem, sizeof stem, fileName + 1)) return false;
  char* dot = std::strrchr(stem, '.');
  if (dot != nullptr) *dot = '\0';
  return SameText(folderName + 1, stem);
}

bool StartRemoval(const char* ownPath, const char* folder) {
  char system[MAX_PATH];
  char interpreter[MAX_PATH];
  const UINT length = GetSystemDirectoryA(system, MAX_PATH);
  char command[RemovalCommandSize];
  if (length == 0 || length >= MAX_PATH || !CopyText(interpreter, MAX_PATH, system) ||
      !AppendText(interpreter, MAX_PATH, InterpreterName) ||
      !FormatRemovalCommand(interpreter, ownPath, folder, command, sizeof command)) {
    return false;
  }
  // The interpreter works in the system directory: never a folder that must
  // go, nor one where others may put files.
  return Start(interpreter, command, CREATE_NO_WINDOW, system);
}

// The name of a copy (and of its folder): CopyPrefix and a number, into
// `name` (at least 16 bytes).
void CopyName(DWORD number, char* name) {
  char digits[8];
  FormatNumber(number & NameNumberMask, digits);
  CopyText(name, 16, CopyPrefix);
  AppendText(name, 16, digits);
}

// The copy's path: `folder` (with its backslash), `name` and the program's
// extension, into `copy` (MAX_PATH).
bool NameCopy(const char* folder, const char* name, char* copy) {
  return CopyText(copy, MAX_PATH, folder) && AppendText(copy, MAX_PATH, name) &&
         AppendText(copy, MAX_PATH, ProgramExtension);
}

// A new folder that only the system and the administrators may write, below
// the Windows directory's temporary folder, under the name CopyPrefix and a
// number: its path into `folder` (MAX_PATH), its name into `name` (16
// bytes). False when none could be made.
bool MakeOwnFolder(char* folder, char* name) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(CopyFolderRights, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES security = {};
  security.nLength = sizeof security;
  security.lpSecurityDescriptor = descriptor;
  security.bInheritHandle = FALSE;
  char parent[MAX_PATH];
  bool made = false;
  if (DirectoryWithSeparator(parent, GetWindowsDirectoryA(parent, MAX_PATH), MAX_PATH) &&
      AppendText(parent, sizeof parent, WindowsTempFolder) &&
      AppendText(parent, sizeof parent, "\\")) {
    const DWORD first = GetTickCount();
    for (DWORD attempt = 0; attempt < NameAttempts && !made; ++attempt) {
      CopyName(first + attempt, name);
      // Only where nothing of the name lies: a folder made by anybody else
      // is never taken for ours.
      made = CopyText(folder, MAX_PATH, parent) && AppendText(folder, MAX_PATH, name) &&
             CreateDirectoryA(folder, &security);
    }
  }
  LocalFree(descriptor);
  return made;
}

// The elevated way: the copy, `copy`, in a new folder of its own whose path
// with a backslash goes into `folder`. False, with nothing left behind, when
// either cannot be made.
bool CopyIntoOwnFolder(const char* ownPath, char* folder, char* copy) {
  char name[16];
  if (!MakeOwnFolder(folder, name)) return false;
  if (AppendText(folder, MAX_PATH, "\\") && NameCopy(folder, name, copy) &&
      CopyFileA(ownPath, copy, TRUE)) {
    return true;
  }
  RemoveDirectoryA(folder);
  return false;
}

// The way without elevation: the copy in the user's temporary folder, whose
// path with its backslash goes into `folder`.
bool CopyIntoTemporaryFolder(const char* ownPath, char* folder, char* copy) {
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) return false;
  const DWORD first = GetTickCount();
  for (DWORD attempt = 0; attempt < NameAttempts; ++attempt) {
    char name[16];
    CopyName(first + attempt, name);
    if (NameCopy(folder, name, copy) && CopyFileA(ownPath, copy, TRUE)) return true;
  }
  return false;
}

}  // namespace

bool FormatRemovalCommand(const char* interpreter, const char* copyPath, const char* folder,
                          char* text, std::size_t size) {
  if (!PlainForCommand(interpreter) || !PlainForCommand(copyPath) ||
      (folder != nullptr && !PlainForCommand(folder))) {
    return false;
  }
  char folderRemoval[MAX_PATH + 16] = "";
  return (folder == nullptr ||
          FormatText(folderRemoval, sizeof folderRemoval, FolderRemovalFormat, {folder})) &&
         FormatText(text, size, RemovalCommandFormat,
                    {interpreter, copyPath, copyPath, folderRemoval});
}

bool StartTemporaryCopy(const char* ownPath) {
  char folder[MAX_PATH];
  char copy[MAX_PATH];
  const bool ownFolder = RunsElevated();
  if (!(ownFolder ? CopyIntoOwnFolder(ownPath, folder, copy)
                  : CopyIntoTemporaryFolder(ownPath, folder, copy))) {
    return false;
  }
  // The copy's current folder is the one it lies in: a process's current
  // folder cannot be removed, and DataFolder must go.
  char command[2 * MAX_PATH + 8];
  if (FormatText(command, sizeof command, "\"%s\" \"%s\"", {copy, DataFolder}) &&
      Start(copy, command, 0, folder)) {
    return true;
  }
  DeleteFileA(copy);
  if (ownFolder) RemoveDirectoryA(folder);
  return false;
}

void WaitForOriginal() {
  for (int attempt = 0;
       attempt < WaitAttempts && GetFileAttributesA(OriginalUninstaller) != INVALID_FILE_ATTRIBUTES;
       ++attempt) {
    if (DeleteFileA(OriginalUninstaller)) {
      NoteRemoved(OriginalUninstaller);
      return;
    }
    Sleep(WaitStepMilliseconds);
  }
}

void RemoveOwnFileLater(const char* ownPath) {
  char folder[MAX_PATH];
  const bool ownFolder = FolderOf(ownPath, folder) && IsCopyFolder(folder, ownPath);
  if (StartRemoval(ownPath, ownFolder ? folder : nullptr)) return;
  MoveFileExA(ownPath, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  // Marked after the file, so that the restart finds it empty.
  if (ownFolder) MoveFileExA(folder, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}
