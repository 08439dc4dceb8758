// The program's own file on the simulated machine: the path that
// GetModuleFileNameA reports, which a test can make fail, be cut or name a
// missing file.
#include "platform/program_file.h"

#include "platform/crt.h"
#include "platform/files.h"

namespace {

// The locator's path buffer holds 256 bytes; a path that did not fit has been
// cut and would name another file.
constexpr DWORD ProgramPathSize = 256;

}  // namespace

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
