// The fixture of the simulated machine's own tests, one file for each area
// of platform/host (tests/unit/simulated_*_test.cpp): a fresh machine, as
// test::MachineTest gives it, and the calls that more than one of those
// files makes. They are members, so that a test calls them by their names
// alone.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/dialogs.h"
#include "platform/media.h"
#include "platform/registry.h"
#include "support/machine_fixture.h"

namespace test {

class SimulationTest : public MachineTest {
 protected:
  // The text of a file at a Windows path of the machine.
  std::string Text(const std::string& windowsPath);

  // Every entry of drive C by its host path below the drive, with a file's
  // bytes or "(folder)": what a refused call must leave as it was.
  using Tree = std::map<std::string, std::string>;
  Tree DriveC();

  // MCI_OPEN of a file, with `flags` saying which fields of `open` count.
  static MCIERROR OpenMedia(MCI_OPEN_PARMSA* open, DWORD flags);

  // The installer's uninstall key, below HKEY_LOCAL_MACHINE and in full.
  static constexpr const char* UninstallKey =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Aquarium";
  static inline const std::string FullUninstallKey =
      std::string("HKEY_LOCAL_MACHINE\\") + UninstallKey;
  // Creates (or opens) a key below HKEY_LOCAL_MACHINE, as the installer does.
  static LSTATUS CreateKey(const char* path, HKEY* key, DWORD* disposition = nullptr);

  // DialogBoxParamA takes a plain function; RunDialog's hands every message
  // to the procedure of the test at hand.
  static inline std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> procedure;
  static INT_PTR RunDialog(int resource, LPARAM parameter = 0);
  // Ends the dialog on IDOK or IDCANCEL with that command, as the
  // installer's dialogs do.
  static INT_PTR EndsOnOkOrCancel(HWND dialog, UINT message, WPARAM wParam);

 private:
  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace test
