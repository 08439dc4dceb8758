// The record of what an installation run could not do, filled by the run
// (installation_run.cpp) and read by the outcome message (setup/).
#include "install/installation_outcome.h"

#include <cstring>

#include "naming/item_lists.h"

char NotInstalledList[NotInstalledListSize];
int NotInstalledCount;
int NotInstalledListed;
bool InstallLogFailed;
bool RegistrationFailed;

void ClearInstallationOutcome() {
  NotInstalledList[0] = '\0';
  NotInstalledCount = 0;
  NotInstalledListed = 0;
  InstallLogFailed = false;
  RegistrationFailed = false;
}

void NoteNotInstalled(const char* target) {
  ++NotInstalledCount;
  const char* lastSeparator = std::strrchr(target, '\\');
  const char* name = lastSeparator != nullptr ? lastSeparator + 1 : target;
  if (lastSeparator == nullptr && std::strstr(NotInstalledList, name) != nullptr) {
    // Already told by the same text.
    ++NotInstalledListed;
    return;
  }
  if (AppendListItem(NotInstalledList, NotInstalledListSize, name)) ++NotInstalledListed;
}
