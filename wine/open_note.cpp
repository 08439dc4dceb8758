// The notes of opened addresses: the address from the command line, and the
// program that started the driver from the system's list of processes.
#include "wine/open_note.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdio>

#include "wine/process_family.h"
#include "wine/transcript.h"

namespace {

// The path of the program that started this one, or "(unknown)" when the
// system no longer has it.
std::string ParentPath() {
  const HANDLE list = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (list == INVALID_HANDLE_VALUE) return "(unknown)";
  DWORD parent = 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(list, &entry); more; more = Process32NextW(list, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  }
  CloseHandle(list);
  const HANDLE process =
      parent != 0 ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent) : nullptr;
  if (process == nullptr) return "(unknown)";
  const std::string path = ImagePath(process);
  CloseHandle(process);
  return path.empty() ? "(unknown)" : path;
}

}  // namespace

bool NoteOpen(const std::string& path) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || count != 4) return false;
  const std::string address = Utf8(wide[3], -1);
  LocalFree(wide);
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return false;
  const bool written =
      std::fprintf(file, "%s\t%s\n", Escape(address).c_str(), Escape(ParentPath()).c_str()) > 0;
  return std::fclose(file) == 0 && written;
}
