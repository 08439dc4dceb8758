// Whether a file given as the screen saver or the uninstaller is what the
// installer can install as one: Windows starts the screen saver with /s and
// the uninstaller from the list of installed programs, and on the 32-bit
// systems the installer is made for it takes a 32-bit GUI program for either:
// a PE32 image for i386, an executable (no DLL) of the Windows GUI
// subsystem. Relies on the numbers of payload/pe_format.h.
#pragma once

#include <string>

#include "packer/lib/bytes.h"

namespace pack {

// Empty for such a program; otherwise what the file is instead, for the
// person who gave it ("not a program", "a console program", ...).
std::string ProgramProblem(const Bytes& file);

}  // namespace pack
