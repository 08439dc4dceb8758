// What an installation run could not do, kept for the outcome message: the
// files that were not written whole, and the steps around them that failed.
// The run clears it at its start; the setup sequence reads it afterwards.
#pragma once

#include <cstddef>

// Small enough that the outcome message holds it with its other texts.
inline constexpr std::size_t NotInstalledListSize = 160;

// The installed file names (the last part of each target path) of the
// entries that were not written whole, in catalogue order, each followed by
// LineSeparator; as many as fit in its 159 characters.
extern char NotInstalledList[NotInstalledListSize];
// How many entries were not written whole, those left out of the list too.
extern int NotInstalledCount;
// How many of them the list tells of (entries without a path share one text).
extern int NotInstalledListed;
// The install log could not be opened, or a line of it not written: the
// uninstaller will not find everything.
extern bool InstallLogFailed;
// The uninstaller's registration was refused.
extern bool RegistrationFailed;

// Empties the record, as before a run.
void ClearInstallationOutcome();

// Records an entry that was not written whole: `target` is its path, whose
// last part the list takes, or a text for entries that have none (such as
// one whose path would not fit), which the list takes once.
void NoteNotInstalled(const char* target);

// True when every entry that the run reached was written whole.
inline bool EveryEntryInstalled() {
  return NotInstalledCount == 0;
}
