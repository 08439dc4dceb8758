// The first stage of a run: the installer's own file examined
// (payload/installer_integrity.h), and the one message when it is damaged.
#include "setup/installer_check.h"

#include "payload/installer_integrity.h"
#include "platform/message_box.h"

namespace {

// The program's own caption: the title comes from the damaged file and may be
// anything.
constexpr const char* DamagedInstallerCaption = "Screen Saver Setup";
constexpr const char* DamagedInstallerText =
    "This installer file is damaged or incomplete, so nothing has been installed.\n\n"
    "Please download it again.";

}  // namespace

int CheckInstallerFile() {
  if (ExamineInstallerFile() == InstallerSound) return 1;
  MessageBoxA(nullptr, DamagedInstallerText, DamagedInstallerCaption, MB_OK | MB_ICONHAND);
  return 0;
}
