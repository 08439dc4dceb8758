// The family of programs the driver watches, found in the system's list of
// processes (the Tool Help snapshot) by their parents.
#include "wine/process_family.h"

// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>

std::string ImagePath(HANDLE process) {
  wchar_t wide[MAX_PATH * 4];
  DWORD size = MAX_PATH * 4;
  if (!QueryFullProcessImageNameW(process, 0, wide, &size) || size == 0) return "";
  return Utf8(wide, static_cast<int>(size));
}

namespace {

// Whether a process runs the system's COM surrogate, which COM starts to
// serve an object a member asked for: under Wine from the member's own
// process, on Windows from the system's launcher. It is no program of the
// family's, and it may outlive the family.
bool IsComSurrogate(const PROCESSENTRY32W& entry, HANDLE process) {
  if (lstrcmpiW(entry.szExeFile, L"dllhost.exe") != 0) return false;
  wchar_t surrogate[MAX_PATH];
  const UINT length = GetSystemDirectoryW(surrogate, MAX_PATH - 13);
  if (length == 0 || length >= MAX_PATH - 13) return false;
  lstrcatW(surrogate, L"\\dllhost.exe");
  const std::string path = ImagePath(process);
  // A process just created has no path yet: its name is the surrogate's.
  return path.empty() || lstrcmpiA(path.c_str(), Utf8(surrogate, -1).c_str()) == 0;
}

}  // namespace

Family::Family(Transcript& out, const PROCESS_INFORMATION& program) : out_(out) {
  members_.push_back({program.dwProcessId, program.hProcess, false, ""});
  Name(members_.back(), 1);
}

Family::~Family() {
  for (std::size_t i = 1; i < members_.size(); ++i) CloseHandle(members_[i].handle);
}

bool Family::Contains(DWORD process) const {
  return std::any_of(members_.begin(), members_.end(),
                     [&](const Member& member) { return member.id == process; });
}

std::size_t Family::NumberOf(HWND window) const {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (members_[i].id == process) return i + 1;
  }
  return 0;
}

bool Family::Ended() {
  const bool ended = std::all_of(members_.begin(), members_.end(), [](const Member& member) {
    return WaitForSingleObject(member.handle, 0) == WAIT_OBJECT_0;
  });
  return !Look() && ended;
}

void Family::Terminate() {
  for (const Member& member : members_) TerminateProcess(member.handle, 1);
}

void Family::WriteExitCodes() {
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (!members_[i].named) {
      out_.Line("process " + std::to_string(i + 1) + ": " + members_[i].listed);
    }
  }
  for (std::size_t i = 1; i < members_.size(); ++i) {
    DWORD code = 0;
    GetExitCodeProcess(members_[i].handle, &code);
    out_.Line("process " + std::to_string(i + 1) + " exit code: " + std::to_string(code));
  }
}

void Family::Name(Member& member, std::size_t number) {
  const std::string path = ImagePath(member.handle);
  if (path.empty()) return;
  out_.Line("process " + std::to_string(number) + ": " + path);
  member.named = true;
}

bool Family::Look() {
  const HANDLE list = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (list == INVALID_HANDLE_VALUE) return false;
  bool added = false;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(list, &entry); more; more = Process32NextW(list, &entry)) {
    if (Contains(entry.th32ProcessID) || !Contains(entry.th32ParentProcessID)) continue;
    const HANDLE handle =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                    entry.th32ProcessID);
    if (handle == nullptr) continue;
    if (IsComSurrogate(entry, handle)) {
      CloseHandle(handle);
      continue;
    }
    members_.push_back({entry.th32ProcessID, handle, false, Utf8(entry.szExeFile, -1)});
    added = true;
  }
  CloseHandle(list);
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (!members_[i].named) Name(members_[i], i + 1);
  }
  return added;
}
