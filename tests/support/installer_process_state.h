// The installer's process-wide items as a new process has them (zeroed), for
// the tests and fuzz targets that run the installer many times in one host
// process. Header-only, so that the fuzz targets, which link no test
// library, share it with the tests' fixtures.
#pragma once

#include <cstring>

#include "install/installation_outcome.h"
#include "install/media_probe.h"
#include "install/shared_state.h"
#include "shell/program_instance.h"

namespace test {

inline void ClearInstallerProcessState() {
  ProgramInstance = nullptr;
  std::memset(TitleBuffer, 0, sizeof TitleBuffer);
  std::memset(ScreenSaverFileName, 0, sizeof ScreenSaverFileName);
  std::memset(UnplayableExtensions, 0, sizeof UnplayableExtensions);
  TotalInstalledBytes = 0;
  ClearInstallationOutcome();
}

}  // namespace test
