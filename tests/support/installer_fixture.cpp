// The installer's process-wide state set as a new process has it, and
// packer-made installer files put on the machine.
#include "support/installer_fixture.h"

#include <cstring>

#include "install/installation_run.h"
#include "install/shared_state.h"
#include "platform/host/machine.h"
#include "support/installer_process_state.h"

namespace test {

void InstallerTest::SetUp() {
  MachineTest::SetUp();
}

void InstallerTest::FreshMachine() {
  MachineTest::FreshMachine();
  ClearInstallerProcessState();
  ChooseTitle(title_);
}

void InstallerTest::ChooseTitle(const std::string& title) {
  title_ = title;
  std::memset(TitleBuffer, 0, sizeof TitleBuffer);
  std::memcpy(TitleBuffer, title.data(), std::min(title.size(), std::size_t{260}));
  const std::string fileName = title + ".scr";
  std::memset(ScreenSaverFileName, 0, sizeof ScreenSaverFileName);
  std::memcpy(ScreenSaverFileName, fileName.data(), std::min(fileName.size(), std::size_t{259}));
}

void InstallerTest::InstallProgram(const std::vector<pack::InstallerEntry>& entries,
                                   WORD numberingBase) {
  pack::InstallerLayout layout;
  layout.title = title_;
  layout.numberingBase = numberingBase;
  layout.entries = entries;
  InstallProgramFile(pack::WriteInstallerFile(layout));
}

void InstallerTest::RunInstallationDialog() {
  DialogBoxParamA(nullptr, MAKEINTRESOURCEA(InstallDialogResource), nullptr, InstallDialogProc, 0);
}

std::string InstallerTest::DataFolder() const {
  return "C:\\WINDOWS\\Savers\\Data\\" + title_;
}

pack::InstallerEntry Stored(const Bytes& bytes, const std::string& name, BYTE kind) {
  return {bytes, pack::InstallerEntry::Storage::Stored, name, kind};
}

pack::InstallerEntry Compressed(const Bytes& bytes, const std::string& name, BYTE kind) {
  return {bytes, pack::InstallerEntry::Storage::Compressed, name, kind};
}

}  // namespace test
