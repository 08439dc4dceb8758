// A fresh simulated machine for every test, in a folder of its own, with the
// installer stub's dialogs and icon, and the helpers that put packer-made
// installer files on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test {

using Bytes = std::vector<std::uint8_t>;

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the machine afresh in an empty folder, as at the start of a test,
  // with the installer stub's resources as the running program's.
  virtual void FreshMachine();

  // Puts `bytes` on the machine as the running program's own file.
  void InstallProgramFile(const Bytes& bytes);
  // Writes a file at a Windows path of the machine.
  void WriteMachineFile(const std::string& windowsPath, const Bytes& bytes);
  // The bytes of a file at a Windows path of the machine.
  Bytes ReadMachineFile(const std::string& windowsPath);
  bool MachineFileExists(const std::string& windowsPath);

  std::filesystem::path folder_;
};

// The program path every test uses.
inline constexpr const char* ProgramPath = "C:\\SETUP\\SETUP.EXE";

// What the fixture's members do, on the simulated machine that is running:
// a file at a Windows path, and the running program's own file.
void PutMachineFile(const std::string& windowsPath, const Bytes& bytes);
void PutProgramFile(const Bytes& bytes);

Bytes BytesOf(const std::string& text);

// Deterministic filler: `size` bytes from a simple generator seeded by `seed`.
Bytes PseudoRandomBytes(std::size_t size, std::uint32_t seed);

// The running test's own folder for what it makes: below one folder per
// build tree, so that the test programs of two checkouts can run at once.
std::filesystem::path CurrentTestFolder();

}  // namespace test
