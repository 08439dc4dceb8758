// The packer's commands, one file each. Each returns the exit status and
// throws std::runtime_error with a message for the person at the terminal.
#pragma once

#include <filesystem>

namespace pack {

int ListCommand(const std::filesystem::path& installer);
int ExtractCommand(const std::filesystem::path& installer, const std::filesystem::path& folder);

}  // namespace pack
