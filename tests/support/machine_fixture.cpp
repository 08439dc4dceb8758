// A fresh simulated machine per test, and the checks every test ends with:
// nothing left open, nothing left for the simulation to decide.
#include "support/machine_fixture.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/host/machine.h"
#include "support/resource_file.h"

namespace test {

std::filesystem::path CurrentTestFolder() {
  // The build tree, told by where the test program lies; named by a hash
  // so that the folder stays the same from run to run.
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::size_t tree = std::hash<std::string>{}(program.parent_path().string());
  char treeName[32];
  std::snprintf(treeName, sizeof treeName, "%016zx", tree);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::filesystem::temp_directory_path() / "saverkit-tests" / treeName /
         (std::string(info->test_suite_name()) + "." + info->name());
}

void MachineTest::SetUp() {
  folder_ = CurrentTestFolder();
  FreshMachine();
}

void MachineTest::FreshMachine() {
  sim::ResetMachine(folder_);
  std::filesystem::remove_all(folder_);
  sim::ResetMachine(folder_);
  LoadInstallerResources();
}

void MachineTest::TearDown() {
  EXPECT_EQ(sim::OpenFileCount(), 0u) << "a file handle or stream was left open";
  EXPECT_EQ(sim::OpenMediaDevices(), 0u) << "a media device was left open";
  EXPECT_EQ(sim::OpenRegistryKeys(), 0u) << "a registry key was left open";
  EXPECT_EQ(sim::LoadedLibraries(), 0u) << "a library was left loaded";
  EXPECT_EQ(sim::GlobalBlocks(), 0u) << "a global memory block was left allocated";
  for (const std::string& problem : sim::Problems())
    ADD_FAILURE() << "machine problem: " << problem;
  std::filesystem::remove_all(folder_);
}

void MachineTest::InstallProgramFile(const Bytes& bytes) {
  PutProgramFile(bytes);
}

void MachineTest::WriteMachineFile(const std::string& windowsPath, const Bytes& bytes) {
  PutMachineFile(windowsPath, bytes);
}

Bytes MachineTest::ReadMachineFile(const std::string& windowsPath) {
  const auto path = sim::HostPath(windowsPath);
  if (!path) return {};
  std::ifstream in(*path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool MachineTest::MachineFileExists(const std::string& windowsPath) {
  const auto path = sim::HostPath(windowsPath);
  return path && std::filesystem::exists(*path);
}

void PutMachineFile(const std::string& windowsPath, const Bytes& bytes) {
  const auto path = sim::HostPath(windowsPath);
  ASSERT_TRUE(path) << windowsPath;
  std::filesystem::create_directories(path->parent_path());
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void PutProgramFile(const Bytes& bytes) {
  PutMachineFile(ProgramPath, bytes);
  sim::SetModuleFileName(ProgramPath);
}

Bytes BytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes PseudoRandomBytes(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

}  // namespace test
