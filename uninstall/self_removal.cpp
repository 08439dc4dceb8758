// The temporary copy, and the copy's own removal after it has ended.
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
// started, the copy is marked for removal at the next restart
// (MOVEFILE_DELAY_UNTIL_REBOOT) instead.
//
// The interpreter reads a batch file in the console's code page and expands
// every %: the batch is written only for paths of plain ASCII without % or
// quotes, as every path in it is ours and quoted; any other path takes the
// restart's way too.
#include "uninstall/self_removal.h"

#include <cstring>

#include "install/bounded_text.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "uninstall/uninstall_place.h"

namespace {

constexpr const char* CopyPrefix = "UNS";
constexpr const char* ProgramExtension = ".EXE";
constexpr const char* BatchExtension = ".BAT";
constexpr const char* InterpreterName = "\\cmd.exe";
// Another number is tried when a file of the name is there already.
constexpr DWORD NameAttempts = 16;
constexpr DWORD NameNumberMask = 0xFFFFF;  // five hexadecimal digits: an 8.3 name

// /d: no AutoRun commands of the user's; /s /c: the outer quotes go, the
// batch's own quotes stay, whatever spaces its path holds.
constexpr const char* InterpreterCommandFormat = "\"%s\" /d /s /c \"\"%s\"\"";
constexpr const char* BatchFormat =
    "@echo off\r\n"
    "set n=0\r\n"
    ":again\r\n"
    "del \"%s\"\r\n"
    "if not exist \"%s\" goto gone\r\n"
    "set /a n=n+1\r\n"
    "if %%n%% lss 20000 goto again\r\n"
    ":gone\r\n"
    "del \"%s\"\r\n";
constexpr std::size_t BatchSize = 3 * MAX_PATH + 256;

// `value` as five hexadecimal digits into `text` (at least 6 bytes).
void FormatNumber(DWORD value, char* text) {
  constexpr char Digits[] = "0123456789ABCDEF";
  for (int i = 4; i >= 0; --i) {
    text[i] = Digits[value & 0xF];
    value >>= 4;
  }
  text[5] = '\0';
}

// Whether the command interpreter reads `path` in a batch file as it is.
bool PlainForBatch(const char* path) {
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c < 0x20 || *c > 0x7E || *c == '%' || *c == '"') return false;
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

// The batch file's path: `ownPath` with the batch's extension in place of
// its own, into `batch` (MAX_PATH).
bool NameBatch(const char* ownPath, char* batch) {
  if (!CopyText(batch, MAX_PATH, ownPath)) return false;
  char* lastDot = std::strrchr(batch, '.');
  if (lastDot != nullptr && std::strchr(lastDot, '\\') == nullptr) *lastDot = '\0';
  return AppendText(batch, MAX_PATH, BatchExtension);
}

bool StartRemovalBatch(const char* ownPath) {
  char batch[MAX_PATH];
  char folder[MAX_PATH];
  char interpreter[MAX_PATH];
  const UINT length = GetSystemDirectoryA(interpreter, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || !AppendText(interpreter, MAX_PATH, InterpreterName) ||
      !NameBatch(ownPath, batch) || !FolderOf(batch, folder) || !PlainForBatch(ownPath) ||
      !PlainForBatch(batch)) {
    return false;
  }
  char text[BatchSize];
  char command[2 * MAX_PATH + 32];
  if (!FormatText(text, sizeof text, BatchFormat, {ownPath, ownPath, batch}) ||
      !FormatText(command, sizeof command, InterpreterCommandFormat, {interpreter, batch}) ||
      !WriteNewFile(batch, text)) {
    return false;
  }
  if (Start(interpreter, command, CREATE_NO_WINDOW, folder)) return true;
  DeleteFileA(batch);
  return false;
}

}  // namespace

bool StartTemporaryCopy(const char* ownPath) {
  char folder[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) return false;
  char copy[MAX_PATH];
  bool copied = false;
  const DWORD first = GetTickCount();
  for (DWORD attempt = 0; attempt < NameAttempts && !copied; ++attempt) {
    char number[8];
    FormatNumber((first + attempt) & NameNumberMask, number);
    copied = CopyText(copy, sizeof copy, folder) && AppendText(copy, sizeof copy, CopyPrefix) &&
             AppendText(copy, sizeof copy, number) &&
             AppendText(copy, sizeof copy, ProgramExtension) && CopyFileA(ownPath, copy, TRUE);
  }
  if (!copied) return false;
  // The copy's current folder is the temporary one: a process's current
  // folder cannot be removed, and DataFolder must go.
  char command[2 * MAX_PATH + 8];
  if (FormatText(command, sizeof command, "\"%s\" \"%s\"", {copy, DataFolder}) &&
      Start(copy, command, 0, folder)) {
    return true;
  }
  DeleteFileA(copy);
  return false;
}

void RemoveOwnFileLater(const char* ownPath) {
  if (!StartRemovalBatch(ownPath)) MoveFileExA(ownPath, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}
