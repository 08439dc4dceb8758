// The recorder: a windowless Windows program that writes down how it was
// started, and ends. The Wine tests put it wherever the installer starts
// something: as the installed screen saver (the payload's entry 0, installed
// as <title>.scr), as the shell's opener of web addresses, and as the
// uninstaller the payload carries.
//
// Each start writes one new file C:\recorder\<n>.txt, n = 1, 2, ... (the
// first number not taken yet), with one line per fact:
//
//   program: the program file as the system names it (GetModuleFileNameA)
//   long program: the same in its long form (GetLongPathNameA), which shows
//              what a short path on the command line stands for
//   command line: the whole command line, as given
//   arguments: what follows the program on the command line, leading spaces
//              dropped; empty when there is none. It is WinMain's command
//              line, from the start-up the installer's programs share
//              (platform/windows/program_start.cpp), which is so checked
//              under Wine too
//   show command: the start-up show command (STARTUPINFO wShowWindow) when
//              the starter gave one, "none" otherwise
//
// The folder is fixed, so that every program a test starts, from a Windows
// program, a registry command or a shell association, reports to the same
// place without a setting. The test reads the files from the Linux side.
//
// Plain Win32 calls and fixed buffers only: the payloads of the tests carry
// this program twice, so it is kept small.
#include <windows.h>

namespace {

constexpr const char* RecordFolder = "C:\\recorder";
constexpr int RecordSize = 4 * MAX_PATH + 32768;

// Creates the first free C:\recorder\<n>.txt; CREATE_NEW keeps two recorders
// started together from taking the same number.
HANDLE CreateRecordFile() {
  CreateDirectoryA(RecordFolder, nullptr);
  for (int n = 1; n < 10000; ++n) {
    char path[MAX_PATH];
    wsprintfA(path, "%s\\%d.txt", RecordFolder, n);
    const HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

void Append(char* record, const char* text) {
  const int used = lstrlenA(record);
  lstrcpynA(record + used, text, RecordSize - used);
}

char record[RecordSize];

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int) {
  char program[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, program, sizeof program);
  char longProgram[MAX_PATH] = "";
  GetLongPathNameA(program, longProgram, sizeof longProgram);
  const char* commandLine = GetCommandLineA();
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  char show[16] = "none";
  if ((startup.dwFlags & STARTF_USESHOWWINDOW) != 0) wsprintfA(show, "%u", startup.wShowWindow);

  const char* lines[][2] = {{"program: ", program},
                            {"long program: ", longProgram},
                            {"command line: ", commandLine},
                            {"arguments: ", arguments},
                            {"show command: ", show}};
  for (const auto& line : lines) {
    Append(record, line[0]);
    Append(record, line[1]);
    Append(record, "\r\n");
  }
  const HANDLE file = CreateRecordFile();
  if (file == INVALID_HANDLE_VALUE) return 1;
  const DWORD size = static_cast<DWORD>(lstrlenA(record));
  DWORD written = 0;
  const BOOL ok = WriteFile(file, record, size, &written, nullptr);
  CloseHandle(file);
  return ok && written == size ? 0 : 1;
}
