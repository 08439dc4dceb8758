// The first check of a run: the installer's own file must be whole before the
// user is asked anything.
#pragma once

// Examines the program's own file (payload/installer_integrity.h). 1 when it
// is sound; otherwise one message box says that the file is damaged or
// incomplete and should be downloaded again, and the result is 0: the run
// stops with nothing written.
int CheckInstallerFile();
