// The program's own file on the simulated machine: the path that
// GetModuleFileNameA reports (sim::SetModuleFileName), which a test can make
// fail, be cut or name a missing file, and the file opened by it.
#include "platform/program_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/crt.h"
#include "platform/files.h"
#include "platform/host/machine_state.h"

namespace {

// The locator's path buffer holds 256 bytes; a path that did not fit has been
// cut and would name another file.
constexpr DWORD ProgramPathSize = 256;

}  // namespace

namespace sim {

void SetModuleFileName(std::string windowsPath) {
  Machine().moduleFileName = std::move(windowsPath);
}

}  // namespace sim

DWORD GetModuleFileNameA(HMODULE, LPSTR fileName, DWORD size) {
  const std::string& name = sim::Machine().moduleFileName;
  if (name.empty() || size == 0) return 0;
  // As on current Windows: a name that does not fit is cut, terminated, and
  // reported with the buffer's full size.
  const std::size_t copied = std::min<std::size_t>(name.size(), size - 1);
  std::memcpy(fileName, name.data(), copied);
  fileName[copied] = '\0';
  return name.size() < size ? static_cast<DWORD>(copied) : size;
}

HANDLE OpenProgramFileToHold() {
  char path[ProgramPathSize];
  const DWORD length = GetModuleFileNameA(nullptr, path, ProgramPathSize);
  if (length == 0 || length >= ProgramPathSize) return INVALID_HANDLE_VALUE;
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

HFILE OpenProgramFile() {
  char path[ProgramPathSize];
  const DWORD length = GetModuleFileNameA(nullptr, path, ProgramPathSize);
  if (length == 0 || length >= ProgramPathSize) return HFILE_ERROR;
  return _lopen(path, OF_READ | OF_SHARE_DENY_NONE);
}

std::FILE* OpenProgramStream(HINSTANCE instance) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return crt::fopen(path, "rb");
}
