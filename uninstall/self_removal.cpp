// The temporary copy, and the copy's own removal after it has ended.
//
// Where the system raises the uninstaller to administrator rights (its
// manifest asks for them), both the first run and the copy it starts have
// them, and a program of the same user without those rights must not be able
// to change what they run. A copy in the user's temporary folder could be
// replaced between the copy and its start, and the batch file below rewritten
// while the interpreter reads it, line by line. So an elevated first run
// makes a new folder for the copy, under the Windows directory's own
// temporary folder, with an access list that lets only the system and the
// administrators in (inherited entries cut, the administrators its owner),
// and writes and starts the copy there; the copy writes its batch file there
// too, and the batch removes the copy, itself and the folder. A folder of
// that name that is there already, which anybody may have made, is never
// used. The user's own temporary folder would not do even with such a
// folder: whoever owns a folder may delete or rename what lies in it,
// whatever its access list says, and the Windows directory's temporary folder
// lets a user make things but not remove what others made. Where no such
// folder can be made there is no copy: the removal happens in place, and the
// original goes at the next restart. A first run that is not elevated (or a
// system that knows no elevation) guards no rights, and copies itself into
// the user's temporary folder.
//
// The copy's file is removed by a small batch file written beside it and run
// by the system's command interpreter, hidden (CREATE_NO_WINDOW): it deletes
// the copy again and again until it is gone, which it is as soon as the
// program has ended, then deletes itself. That needs nothing but the command
// interpreter, which Windows and Wine both have, and takes effect at once;
// the other ways a program has to outlive itself (code injected into another
// process, a file opened to be deleted on its close) depend on the system's
// version or do not work with a program's image. The loop has a bound, so
// that a copy that can never be deleted does not keep the interpreter
// running. When the batch file cannot be written or the interpreter not
// started, the copy (and its folder) is marked for removal at the next
// restart (MOVEFILE_DELAY_UNTIL_REBOOT) instead.
//
// The interpreter is started with the user's settings that could change how
// it reads the batch turned off: no AutoRun commands (/d), command extensions
// on for `set /a` (/e:on), no delayed expansion of ! (/v:off). It reads a
// batch file in the console's code page and expands every % even inside
// quotes, and a quote ends a quoted path: the batch is written only for paths
// of plain ASCII without %, ! or quotes, and every path in it is quoted,
// where & | < > ( ) and ^ are plain characters. Every path in it is ours; any
// other path takes the restart's way.
#include "uninstall/self_removal.h"

#include <cstring>

#include "install/bounded_text.h"
#include "install/target_paths.h"
#include "platform/files.h"
#include "platform/local_memory.h"
#include "platform/processes.h"
#include "platform/security.h"
#include "uninstall/uninstall_place.h"

namespace {

constexpr const char* CopyPrefix = "UNS";
constexpr const char* ProgramExtension = ".EXE";
constexpr const char* BatchExtension = ".BAT";
constexpr const char* InterpreterName = "\\cmd.exe";
// The Windows directory's own temporary folder, below the directory.
constexpr const char* WindowsTempFolder = "Temp";
// The copy's folder: owned by the administrators, its inherited entries cut,
// full control for the system and the administrators, of the folder and of
// everything that comes to lie in it, and nothing for anybody else.
constexpr const char* CopyFolderRights = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// Another number is tried when a file or folder of the name is there already.
constexpr DWORD NameAttempts = 16;
constexpr DWORD NameNumberMask = 0xFFFFF;  // five hexadecimal digits: an 8.3 name

// /s /c: the outer quotes go, the batch's own quotes stay, whatever spaces
// its path holds.
constexpr const char* InterpreterCommandFormat = "\"%s\" /d /e:on /v:off /s /c \"\"%s\"\"";
constexpr const char* BatchFormat =
    "@echo off\r\n"
    "set n=0\r\n"
    ":again\r\n"
    "del \"%s\"\r\n"
    "if not exist \"%s\" goto gone\r\n"
    "set /a n=n+1\r\n"
    "if %%n%% lss 20000 goto again\r\n"
    ":gone\r\n"
    "%s";
// The last line: the batch file deletes itself, and the interpreter, which
// has read the whole line, goes on to the folder.
constexpr const char* LastLineFormat = "del \"%s\"\r\n";
constexpr const char* LastLineWithFolderFormat = "del \"%s\" & rd \"%s\"\r\n";

// `value` as five hexadecimal digits into `text` (at least 6 bytes).
void FormatNumber(DWORD value, char* text) {
  constexpr char Digits[] = "0123456789ABCDEF";
  for (int i = 4; i >= 0; --i) {
    text[i] = Digits[value & 0xF];
    value >>= 4;
  }
  text[5] = '\0';
}

// Whether the command interpreter reads `path`, quoted in a batch file, as
// it is.
bool PlainForBatch(const char* path) {
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c < 0x20 || *c > 0x7E || *c == '%' || *c == '!' || *c == '"') return false;
  }
  return true;
}

// Writes `text` into a new file at `path`; false, with nothing left there,
// when it cannot be written whole.
bool WriteNewFile(const char* path, const char* text) {
  const HANDLE file =
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const auto length = static_cast<DWORD>(std::strlen(text));
  DWORD written = 0;
  const bool whole = WriteFile(file, text, length, &written, nullptr) && written == length;
  if (!CloseHandle(file) || !whole) {
    DeleteFileA(path);
    return false;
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

// The batch file's path: `ownPath` with the batch's extension in place of
// its own, into `batch` (MAX_PATH).
bool NameBatch(const char* ownPath, char* batch) {
  if (!CopyText(batch, MAX_PATH, ownPath)) return false;
  char* lastDot = std::strrchr(batch, '.');
  if (lastDot != nullptr && std::strchr(lastDot, '\\') == nullptr) *lastDot = '\0';
  return AppendText(batch, MAX_PATH, BatchExtension);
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

bool StartRemovalBatch(const char* ownPath, const char* folder) {
  char batch[MAX_PATH];
  char system[MAX_PATH];
  char interpreter[MAX_PATH];
  const UINT length = GetSystemDirectoryA(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || !CopyText(interpreter, MAX_PATH, system) ||
      !AppendText(interpreter, MAX_PATH, InterpreterName) || !NameBatch(ownPath, batch)) {
    return false;
  }
  char text[RemovalBatchSize];
  char command[2 * MAX_PATH + 32];
  if (!FormatRemovalBatch(ownPath, batch, folder, text, sizeof text) ||
      !FormatText(command, sizeof command, InterpreterCommandFormat, {interpreter, batch}) ||
      !WriteNewFile(batch, text)) {
    return false;
  }
  // The interpreter works in the system directory: never a folder that must
  // go, nor one where others may put files.
  if (Start(interpreter, command, CREATE_NO_WINDOW, system)) return true;
  DeleteFileA(batch);
  return false;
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
  if (WindowsDirectoryWithSeparator(parent) &&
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

bool FormatRemovalBatch(const char* copyPath, const char* batchPath, const char* folder, char* text,
                        std::size_t size) {
  if (!PlainForBatch(copyPath) || !PlainForBatch(batchPath) ||
      (folder != nullptr && !PlainForBatch(folder))) {
    return false;
  }
  char lastLine[2 * MAX_PATH + 32];
  const bool lineFits =
      folder != nullptr
          ? FormatText(lastLine, sizeof lastLine, LastLineWithFolderFormat, {batchPath, folder})
          : FormatText(lastLine, sizeof lastLine, LastLineFormat, {batchPath});
  return lineFits && FormatText(text, size, BatchFormat, {copyPath, copyPath, lastLine});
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

void RemoveOwnFileLater(const char* ownPath) {
  char folder[MAX_PATH];
  const bool ownFolder = FolderOf(ownPath, folder) && IsCopyFolder(folder, ownPath);
  if (StartRemovalBatch(ownPath, ownFolder ? folder : nullptr)) return;
  MoveFileExA(ownPath, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  // Marked after the file, so that the restart finds it empty.
  if (ownFolder) MoveFileExA(folder, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}
