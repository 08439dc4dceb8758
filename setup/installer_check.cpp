// The first stages of a run: the installer's own file held (platform/
// program_file.h) and examined (payload/installer_integrity.h), and the one
// message when either cannot be done.
#include "setup/installer_check.h"

#include "payload/installer_integrity.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/program_file.h"

namespace {

// The program's own caption: the title comes from the file and may be
// anything.
constexpr const char* InstallerCaption = "Screen Saver Setup";
constexpr const char* DamagedInstallerText =
    "This installer file is damaged or incomplete, so nothing has been installed.\n\n"
    "Please download it again.";
constexpr const char* InstallerInUseText =
    "Another program is using this installer file, so nothing has been installed.\n\n"
    "Wait until its download has finished, or close the program that has it open, and run "
    "the installer again.";

// The hold on the installer's own file, from the first stage to the end.
HANDLE heldFile = INVALID_HANDLE_VALUE;

int Refuse(const char* text) {
  MessageBoxA(nullptr, text, InstallerCaption, MB_OK | MB_ICONHAND);
  return 0;
}

}  // namespace

int HoldInstallerFile() {
  heldFile = OpenProgramFileToHold();
  if (heldFile != INVALID_HANDLE_VALUE) return 1;
  return Refuse(GetLastError() == ERROR_SHARING_VIOLATION ? InstallerInUseText
                                                          : DamagedInstallerText);
}

void ReleaseInstallerFile() {
  if (heldFile == INVALID_HANDLE_VALUE) return;
  CloseHandle(heldFile);
  heldFile = INVALID_HANDLE_VALUE;
}

int CheckInstallerFile() {
  if (ExamineInstallerFile() == InstallerSound) return 1;
  return Refuse(DamagedInstallerText);
}
