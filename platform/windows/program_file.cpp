// The program's own file on Windows, opened by its wide path.
#include "platform/program_file.h"

#include <wchar.h>

namespace {

// Long enough for any path the system gives a module, \\?\ forms included.
constexpr DWORD WidePathSize = 32768;
wchar_t widePath[WidePathSize];

// The module's path in wide form; false when it cannot be had whole.
bool ProgramPath(HINSTANCE instance) {
  const DWORD length = GetModuleFileNameW(instance, widePath, WidePathSize);
  return length != 0 && length < WidePathSize;
}

}  // namespace

HANDLE OpenProgramFileToHold() {
  if (!ProgramPath(nullptr)) return INVALID_HANDLE_VALUE;
  return CreateFileW(widePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

HFILE OpenProgramFile() {
  if (!ProgramPath(nullptr)) return HFILE_ERROR;
  const HANDLE file = CreateFileW(widePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return HFILE_ERROR;
  // The simple file interface's handles are the system's file handles.
  return static_cast<HFILE>(reinterpret_cast<INT_PTR>(file));
}

std::FILE* OpenProgramStream(HINSTANCE instance) {
  if (!ProgramPath(instance)) return nullptr;
  return _wfopen(widePath, L"rb");
}
