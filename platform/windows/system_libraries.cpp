// Libraries come from the system directory only (see library_search.h): the
// media control interface, in a library that the system does not keep a
// known copy of, is loaded by its full path there at its first use instead
// of being imported.
#include "platform/media.h"

namespace {

using MciSendCommandProc = MCIERROR(WINAPI*)(MCIDEVICEID, UINT, DWORD_PTR, DWORD_PTR);

MciSendCommandProc MediaControl() {
  static MciSendCommandProc send = nullptr;
  static bool looked = false;
  if (!looked) {
    looked = true;
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    constexpr char Library[] = "\\winmm.dll";
    if (length != 0 && length + sizeof Library <= MAX_PATH) {
      lstrcpyA(path + length, Library);
      const HMODULE winmm = LoadLibraryA(path);
      if (winmm != nullptr) {
        send = reinterpret_cast<MciSendCommandProc>(
            reinterpret_cast<void*>(GetProcAddress(winmm, "mciSendCommandA")));
      }
    }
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
