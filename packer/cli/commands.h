// The packer's commands, one file each. Each returns the exit status and
// throws std::runtime_error with a message for the person at the terminal:
// a UsageError for a command line that is wrong (status 2), any other for a
// file that is (status 1).
#pragma once

#include <filesystem>
#include <stdexcept>

namespace pack {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class InstallerFile;
struct BuildArguments;

int ListCommand(const std::filesystem::path& installer);
int ExtractCommand(const std::filesystem::path& installer, const std::filesystem::path& folder);
// 0 for a sound installer file; 1, with its first fault on stderr, otherwise.
int TestCommand(const std::filesystem::path& installer);
int BuildCommand(const BuildArguments& args);

// What list prints: the payload header, one row per entry, and the totals.
void PrintContents(const InstallerFile& file);

}  // namespace pack
