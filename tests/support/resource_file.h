// The resources of a .res file, as the resource compiler writes them: here,
// the installer stub's own (shell/resources/installer.rc), which the build
// compiles for the tests (INSTALLER_RES_PATH), so that they read the bytes
// the stub carries.
#pragma once

#include <filesystem>
#include <vector>

#include "resource_section.h"

namespace test {

// Every resource of the file, in its order; the empty entry that opens it is
// left out. Fails the test (and gives nothing) for a file that cannot be read.
std::vector<pack::Resource> ReadResourceFile(const std::filesystem::path& path);

// The installer stub's resources.
std::vector<pack::Resource> InstallerResources();

}  // namespace test
