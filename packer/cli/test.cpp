// saverpack test: whether an installer file is sound, as the installer itself
// would find it and a little further: the installer's own check of its file
// (the payload, the catalogue's bounds, the sizes, the CheckSum when there is
// one), then every entry written whole into a temporary folder and its size
// held against the catalogue's. The first fault found is named; the status
// is 0 only for a sound file.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "packer/cli/commands.h"
#include "packer/cli/installer_file.h"
#include "payload/installer_integrity.h"

namespace pack {

int TestCommand(const std::filesystem::path& installer) {
  const InstallerFile file(installer);
  const InstallerFileState state = file.State();
  if (state != InstallerSound) {
    std::fprintf(stderr, "saverpack: %s: %s\n", file.name().c_str(), FaultText(state).c_str());
    return 1;
  }
  // The installer's check cannot see it, but a payload packed into another
  // program (a screen saver given as the stub) would run as that program on
  // Windows and install nothing.
  std::string problem;
  try {
    problem = file.ProgramProblem();
  } catch (const std::invalid_argument& error) {
    problem = std::string("its resources cannot be read: ") + error.what();
  }
  if (!problem.empty()) {
    std::fprintf(stderr,
                 "saverpack: %s: its program is not the installer stub: %s; on Windows it "
                 "would run as that program and install nothing\n",
                 file.name().c_str(), problem.c_str());
    return 1;
  }
  const TemporaryFolder folder;
  const auto& entries = file.contents().entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::filesystem::path target = folder.path() / ("entry-" + std::to_string(i));
    try {
      file.Extract(i, target);
    } catch (const std::exception&) {
      std::fprintf(stderr, "saverpack: %s: damaged: entry %zu (%s) cannot be written whole\n",
                   file.name().c_str(), i, EntryRole(i).c_str());
      return 1;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(target, error);
    if (error || size != InstalledSize(entries[i])) {
      std::fprintf(stderr, "saverpack: %s: damaged: entry %zu (%s) gives %ju bytes, not %u\n",
                   file.name().c_str(), i, EntryRole(i).c_str(),
                   static_cast<std::uintmax_t>(error ? 0 : size), InstalledSize(entries[i]));
      return 1;
    }
    std::filesystem::remove(target, error);
  }
  std::printf("%s: sound (%zu entries)\n", file.name().c_str(), entries.size());
  return 0;
}

}  // namespace pack
