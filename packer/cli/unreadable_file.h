// Why a file the person named cannot be read, in words they can act on: no
// such file, a folder, no permission. Every command that opens a file the
// command line or a project file names says it the same way.
#pragma once

#include <filesystem>
#include <string>

namespace pack {

// "PATH: cannot read the file (WHY)", PATH as it was given. For a file that
// can be opened after all (it went away or changed while it was read), WHY
// is the system's word for the last failure.
std::string CannotReadFile(const std::filesystem::path& path);

// Throws std::runtime_error with CannotReadFile(path), after `where` (the
// project file's "FILE:LINE: " or nothing), unless `path` is a file that
// can be opened for reading.
void RequireReadableFile(const std::filesystem::path& path, const std::string& where = "");

}  // namespace pack
