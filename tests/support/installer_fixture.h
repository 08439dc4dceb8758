// The simulated machine with the installer's process-wide state cleared, as
// at the start of the program, and a screen saver title already chosen.
#pragma once

#include <string>
#include <vector>

#include "packer/lib/installer_writer.h"
#include "platform/win32_types.h"
#include "support/machine_fixture.h"

namespace test {

class InstallerTest : public MachineTest {
 protected:
  void SetUp() override;
  // Also clears the installer's process-wide state, as a new process has it,
  // and chooses the title again.
  void FreshMachine() override;

  // Sets the title as the setup sequence leaves it for the installation
  // dialog: TitleBuffer and ScreenSaverFileName (title + ".scr").
  void ChooseTitle(const std::string& title);

  // Puts a packer-made installer with these entries on the machine.
  void InstallProgram(const std::vector<pack::InstallerEntry>& entries, WORD numberingBase = 1);

  // Runs the installation dialog to its end.
  void RunInstallationDialog();

  // DataFolder for the chosen title in C:\WINDOWS.
  std::string DataFolder() const;

  std::string title_ = "Aquarium";
};

pack::InstallerEntry Stored(const Bytes& bytes, const std::string& name = "", BYTE kind = '_');
pack::InstallerEntry Compressed(const Bytes& bytes, const std::string& name = "", BYTE kind = '_');

}  // namespace test
