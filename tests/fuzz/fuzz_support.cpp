// The machine that every fuzz target's input runs on, and the check that
// stops a run with the broken invariant named.
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/host/machine.h"

namespace fuzz {
namespace {

// One folder per process, so that parallel fuzzing jobs and the replay tests
// that CTest runs side by side never share a machine.
class MachineFolder {
 public:
  MachineFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("saverkit-fuzz-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
  }
  ~MachineFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  MachineFolder(const MachineFolder&) = delete;
  MachineFolder& operator=(const MachineFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const std::filesystem::path& Folder() {
  static const MachineFolder folder;
  return folder.path();
}

}  // namespace

void StartMachineWithProgram(const std::uint8_t* data, std::size_t size) {
  // The first reset closes what the last input left open; then nothing of it
  // stays, neither its files nor its registry.
  sim::ResetMachine(Folder());
  std::filesystem::remove_all(Folder());
  sim::ResetMachine(Folder());
  sim::SetModuleFileName(ProgramPath);
  const auto path = sim::HostPath(ProgramPath);
  FUZZ_CHECK(path.has_value());
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  FUZZ_CHECK(out.good());
}

Bytes ReadMachineFile(const char* windowsPath) {
  const auto path = sim::HostPath(windowsPath);
  if (!path) return {};
  std::error_code error;
  const auto size = std::filesystem::file_size(*path, error);
  if (error) return {};
  // One read, not a byte at a time: this runs for every input.
  Bytes bytes(static_cast<std::size_t>(size));
  std::ifstream in(*path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void Fail(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
