// The first stages of a run: the installer's own file held against change
// and checked whole before the user is asked anything.
#pragma once

// Holds the program's own file for the rest of the run (platform/
// program_file.h), so that what the check below examines is what the run
// installs. 1 when it is held; otherwise one message box says why not (the
// file is in use by another program, or cannot be had, as for a damaged
// file), and the result is 0: the run stops with nothing written. The run
// gives the hold up when it ends (ReleaseProgramFile).
int HoldInstallerFile();

// Examines the program's own file (payload/installer_integrity.h). 1 when it
// is sound; otherwise one message box says that the file is damaged or
// incomplete and should be downloaded again, and the result is 0: the run
// stops with nothing written.
int CheckInstallerFile();
