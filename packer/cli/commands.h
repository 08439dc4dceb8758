// The packer's commands, one file each. Each returns the exit status and
// throws std::runtime_error with a message for the person at the terminal:
// a UsageError for a command line that is wrong (status 2), any other for a
// file that is (status 1).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "packer/cli/installer_file.h"

namespace pack {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct BuildArguments;

struct ListOptions {
  // As given on the command line, in UTF-8.
  std::string windowsDirectory = kUsualWindowsDirectory;
  bool json = false;
  // The code page the payload's texts are in.
  unsigned codePage = kUsualCodePage;
};

struct ExtractOptions {
  // One file per entry under its stored name, not the installed tree.
  bool flat = false;
  unsigned codePage = kUsualCodePage;
};

int ListCommand(const std::filesystem::path& installer, const ListOptions& options);
int ExtractCommand(const std::filesystem::path& installer, const std::filesystem::path& folder,
                   const ExtractOptions& options);
// 0 for a sound installer file; 1, with its first fault on stderr, otherwise.
int TestCommand(const std::filesystem::path& installer);
int BuildCommand(const BuildArguments& args);

// What list prints: the payload header, one row per entry with its installed
// path, and the totals.
void PrintContents(const InstallerFile& file, const ListOptions& options = {});

}  // namespace pack
