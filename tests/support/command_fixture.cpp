// Running the project's commands in a folder of the test's own.
#include "support/command_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace test {

CommandResult RunCommand(const std::string& command) {
  char errorsPath[] = "/tmp/saverkit-stderr-XXXXXX";
  const int fd = mkstemp(errorsPath);
  if (fd < 0) return {-1, "", "cannot make a file for stderr"};
  close(fd);
  const std::string line = command + " 2>" + errorsPath + " </dev/null";
  std::FILE* pipe = popen(line.c_str(), "r");
  std::string output;
  std::array<char, 4096> buffer;
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
    output.append(buffer.data(), got);
  }
  const int status = pclose(pipe);
  std::ifstream in(errorsPath);
  std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(errorsPath);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output, errors};
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SchemaProblem(const std::filesystem::path& schema, const std::string& json) {
  char documentPath[] = "/tmp/saverkit-json-XXXXXX";
  const int fd = mkstemp(documentPath);
  if (fd < 0) return "cannot make a file for the document";
  close(fd);
  std::ofstream(documentPath, std::ios::binary) << json;
  // Debian's own Python, which python3-jsonschema is installed for.
  const CommandResult check = RunCommand(std::string("/usr/bin/python3 ") + JSON_SCHEMA_CHECK +
                                         " " + schema.string() + " " + documentPath);
  std::remove(documentPath);
  if (check.status == 0) return "";
  return check.output + check.errors +
         (check.output.empty() && check.errors.empty() ? "failed" : "");
}

void CommandTest::SetUp() {
  folder_ = CurrentTestFolder();
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
}

void CommandTest::TearDown() {
  std::filesystem::remove_all(folder_);
}

std::filesystem::path CommandTest::Write(const std::string& name, const Bytes& bytes) {
  const auto path = folder_ / name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

Bytes CommandTest::Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test
