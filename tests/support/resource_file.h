// The resources of a .res file, as the resource compiler writes them: here,
// the installer stub's own (shell/resources/installer.rc), which the build
// compiles for the tests and fuzz targets (INSTALLER_RES_PATH), so that they
// read the bytes the stub carries and give the simulated machine the stub's
// own dialogs. No test library: the fuzz targets take it too.
#pragma once

#include <filesystem>
#include <vector>

#include "packer/lib/resource_section.h"

namespace test {

// Every resource of the file, in its order; the empty entry that opens it is
// left out. Throws std::runtime_error for a file that cannot be read whole.
std::vector<pack::Resource> ReadResourceFile(const std::filesystem::path& path);

// The installer stub's resources.
std::vector<pack::Resource> InstallerResources();

// Gives the simulated machine the installer stub's dialogs and icon, as the
// running program's (run::LoadProgramResources): the installer's code run on
// the machine shows the stub's own dialogs.
void LoadInstallerResources();

}  // namespace test
