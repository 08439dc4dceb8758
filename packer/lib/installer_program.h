// Whether a program is the installer program: the stub that build packs
// into, and so the program of every installer file it makes.
//
// The installer takes from its own file, by number, the icon of its main
// window, the installation dialog and the text in it that it sets, the
// closing dialog, and the text dialog with the edit control it fills; every
// stub this project has built carries them (shell/resources/installer.rc). A
// program without them (a screen saver given as the stub) is no installer:
// packed, it would run as itself on Windows, show its own windows and
// install nothing. Used by build for the stub, by test and try for an
// installer file; relies on the dialog template reader.
#pragma once

#include <string>
#include <vector>

#include "packer/lib/resource_section.h"

namespace pack {

// Empty when `resources` (a program's whole resource tree) hold what the
// installer takes from its file; otherwise what is missing, for the person
// who gave the file ("it has no installation dialog (dialog 103 with its
// text 1001) and no ...").
std::string InstallerProgramProblem(const std::vector<Resource>& resources);

}  // namespace pack
