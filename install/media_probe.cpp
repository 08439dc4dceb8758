// The media probe: two opens through the media control interface
// (platform/media.h), and the list of extensions that neither opened.
#include "install/media_probe.h"

#include <cstring>

#include "naming/item_lists.h"
#include "platform/media.h"

char UnplayableExtensions[UnplayableExtensionsSize];

namespace {

constexpr const char* MediaDeviceType = "MPEGVideo";

}  // namespace

void ProbeMediaFile(const char* path) {
  MCI_OPEN_PARMSA open = {};
  open.lpstrDeviceType = MediaDeviceType;
  open.lpstrElementName = path;
  const DWORD_PTR parameters = reinterpret_cast<DWORD_PTR>(&open);
  // The first open lets the file name decide the device; lpstrDeviceType counts only once
  // MCI_OPEN_TYPE is set. A successful first open skips the second, so at most one device is left
  // to close.
  if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT, parameters) == 0 ||
      mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, parameters) == 0) {
    MCI_GENERIC_PARMS close = {};
    mciSendCommandA(open.wDeviceID, MCI_CLOSE, 0, reinterpret_cast<DWORD_PTR>(&close));
    return;
  }
  const char* extension = std::strrchr(path, '.');
  // The match is on text, case included: with ".mpeg" listed, ".mpe" counts as present, while
  // ".MPEG" is added as a new item.
  if (extension == nullptr || std::strstr(UnplayableExtensions, extension) != nullptr) return;
  AppendListItem(UnplayableExtensions, UnplayableExtensionsSize, extension);
}
