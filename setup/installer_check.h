// The first stages of a run: the installer's own file held against change
// and checked whole before the user is asked anything.
#pragma once

// The installer runs with administrator rights and reads its own file again
// and again, by its path, and the file usually lies where programs without
// those rights can change it. So before its first read it holds the file
// (platform/program_file.h): one handle that lets others read it but neither
// write, delete nor rename it, so that every later read reads the very file
// that the check below examines. 1 when it is held; otherwise one message
// box says why not (the file is in use by another program, or cannot be had,
// as for a damaged file), and the result is 0: the run stops with nothing
// written.
int HoldInstallerFile();
// Gives the hold up, once the run has ended; nothing when there is none.
void ReleaseInstallerFile();

// Examines the program's own file (payload/installer_integrity.h). 1 when it
// is sound; otherwise one message box says that the file is damaged or
// incomplete and should be downloaded again, and the result is 0: the run
// stops with nothing written.
int CheckInstallerFile();
