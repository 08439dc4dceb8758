// Libraries come from the system directory only (see library_search.h): the
// media control interface, in a library that the system does not keep a
// known copy of, is loaded by its full path there at its first use instead
// of being imported, and so are the libraries that reach the shell's own
// process (shell_user.cpp).
#include "platform/media.h"
#include "platform/windows/system_library.h"

HMODULE LoadSystemLibrary(const char* fileName) {
  char path[MAX_PATH];
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  const int nameLength = lstrlenA(fileName);
  if (length == 0 || length + 1 + static_cast<UINT>(nameLength) >= MAX_PATH) return nullptr;
  path[length] = '\\';
  lstrcpyA(path + length + 1, fileName);
  return LoadLibraryA(path);
}

namespace {

using MciSendCommandProc = MCIERROR(WINAPI*)(MCIDEVICEID, UINT, DWORD_PTR, DWORD_PTR);

MciSendCommandProc MediaControl() {
  static MciSendCommandProc send = nullptr;
  static bool looked = false;
  if (!looked) {
    looked = true;
    send = SystemRoutine<MciSendCommandProc>(LoadSystemLibrary("winmm.dll"), "mciSendCommandA");
  }
  return send;
}

}  // namespace

MCIERROR WINAPI SystemMciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags,
                                      DWORD_PTR parameters) {
  const MciSendCommandProc send = MediaControl();
  // Without the media control interface no file opens.
  return send != nullptr ? send(device, message, flags, parameters) : MCIERR_DEVICE_NOT_INSTALLED;
}
