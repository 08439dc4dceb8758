// The meddler: a windowless Windows program that stands for another program
// of the same user while the installer waits for the user. The Wine tests
// start it beside the driver:
//
//   meddler.exe CAPTION FILE RESULT
//
// It waits for a top-level window captioned CAPTION, then tries to change
// FILE as such a program would, and writes one line per attempt to RESULT:
//
//   open for writing: allowed | refused (error N)
//   rename: allowed | refused (error N)
//   open for reading: allowed | refused (error N)
//
// A rename that is allowed is undone at once, so the run goes on with the
// file where it was. "error: ..." and exit code 1 when the window does not
// come within the time limit or RESULT cannot be written.
#include <windows.h>

namespace {

constexpr DWORD WindowTimeout = 60000;  // milliseconds
constexpr DWORD PollInterval = 5;

// "allowed" or "refused (error N)" into `text` (64 bytes).
void Outcome(bool allowed, DWORD error, char* text) {
  if (allowed) {
    lstrcpyA(text, "allowed");
  } else {
    wsprintfA(text, "refused (error %lu)", error);
  }
}

void Append(char* report, const char* what, bool allowed, DWORD error) {
  char outcome[64];
  Outcome(allowed, error, outcome);
  lstrcatA(report, what);
  lstrcatA(report, outcome);
  lstrcatA(report, "\r\n");
}

bool Opens(const wchar_t* file, DWORD access, DWORD* error) {
  const HANDLE opened =
      CreateFileW(file, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  *error = GetLastError();
  if (opened == INVALID_HANDLE_VALUE) return false;
  CloseHandle(opened);
  return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 4) return 1;
  const wchar_t* caption = arguments[1];
  const wchar_t* file = arguments[2];

  char report[512] = "";
  const DWORD start = GetTickCount();
  while (FindWindowW(nullptr, caption) == nullptr) {
    if (GetTickCount() - start > WindowTimeout) {
      lstrcpyA(report, "error: the window did not come\r\n");
      break;
    }
    Sleep(PollInterval);
  }
  if (report[0] == '\0') {
    DWORD error = 0;
    const bool written = Opens(file, GENERIC_WRITE, &error);
    Append(report, "open for writing: ", written, error);

    wchar_t moved[MAX_PATH + 8];
    lstrcpynW(moved, file, MAX_PATH);
    lstrcatW(moved, L".moved");
    const bool renamed = MoveFileW(file, moved) != FALSE;
    Append(report, "rename: ", renamed, GetLastError());
    if (renamed) MoveFileW(moved, file);

    const bool read = Opens(file, GENERIC_READ, &error);
    Append(report, "open for reading: ", read, error);
  }

  const HANDLE out = CreateFileW(arguments[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 1;
  DWORD put = 0;
  const DWORD size = static_cast<DWORD>(lstrlenA(report));
  const BOOL ok = WriteFile(out, report, size, &put, nullptr);
  CloseHandle(out);
  return ok && put == size && report[0] != 'e' ? 0 : 1;
}
