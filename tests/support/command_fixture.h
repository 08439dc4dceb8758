// The project's commands run as a person runs them, in a folder of the
// test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/machine_fixture.h"

namespace test {

struct CommandResult {
  int status;
  std::string output;  // stdout
  std::string errors;  // stderr
};

// Runs `command` (a shell command line) with no input, giving its exit status
// and what it printed.
CommandResult RunCommand(const std::string& command);

// The whole of a text file; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

// Why `json` is not a document of the JSON Schema in `schema`: the first
// fault the schema finds; empty when it is one.
std::string SchemaProblem(const std::filesystem::path& schema, const std::string& json);

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path Write(const std::string& name, const Bytes& bytes);
  static Bytes Read(const std::filesystem::path& path);

  std::filesystem::path folder_;
};

}  // namespace test
