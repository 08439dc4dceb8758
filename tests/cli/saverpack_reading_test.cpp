// The packer's reading commands, run as a person runs them, on installer
// files that the packer's library wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "installer_image.h"
#include "support/machine_fixture.h"

namespace {

using test::Bytes;

struct CommandResult {
  int status;
  std::string output;
};

// Runs saverpack with `arguments`, giving its exit status and what it printed
// (stdout, or stderr with `errors`).
CommandResult Saverpack(const std::string& arguments, bool errors = false) {
  const std::string command = std::string(SAVERPACK_PATH) + " " + arguments +
                              (errors ? " 2>&1 >/dev/null" : " 2>/dev/null");
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  std::array<char, 4096> buffer;
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
    output.append(buffer.data(), got);
  }
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class SaverpackReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / "saverkit-tests" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path Write(const std::string& name, const Bytes& bytes) {
    const auto path = folder_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  static Bytes Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path folder_;
};

pack::InstallerLayout Aquarium() {
  using Storage = pack::InstallerEntry::Storage;
  pack::InstallerLayout layout;
  layout.text = "Please read this first.";
  layout.title = "Aquarium";
  layout.numberingBase = 7;
  layout.entries = {
      {test::BytesOf(std::string(3000, 'S')), Storage::Compressed, "", 0},
      {test::BytesOf("companion"), Storage::Stored, "", 0},
      {test::PseudoRandomBytes(5000, 1), Storage::Stored, "", 0},
      {test::BytesOf(std::string(20000, 'w') + "end"), Storage::Compressed, "fish.wav", '_'},
      {test::BytesOf("jpeg"), Storage::Stored, "../../evil/x", 'k'},
  };
  return layout;
}

TEST_F(SaverpackReadingTest, ListShowsTheHeaderAndEveryEntry) {
  const auto installer = Write("aquarium.exe", pack::WriteInstallerFile(Aquarium()));
  const CommandResult run = Saverpack("list " + installer.string());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("title:          Aquarium\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("text:           23 bytes\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("numbering base: 7\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("entries:        5\n"), std::string::npos) << run.output;
  for (const char* row : {"compressed", "3000  screen saver", "stored", "9  companion",
                          "20003  media         fish.wav         _", "../../evil/x     k"}) {
    EXPECT_NE(run.output.find(row), std::string::npos) << "missing " << row << "\n" << run.output;
  }
}

TEST_F(SaverpackReadingTest, ExtractWritesEveryEntryByteExact) {
  const pack::InstallerLayout layout = Aquarium();
  const auto installer = Write("aquarium.exe", pack::WriteInstallerFile(layout));
  const auto out = folder_ / "out";
  const CommandResult run = Saverpack("extract " + installer.string() + " " + out.string());
  ASSERT_EQ(run.status, 0) << run.output;
  const char* const names[] = {"000-screen-saver", "001-companion", "002-uninstaller",
                               "003-fish.wav", "004-.._.._evil_x"};
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    EXPECT_EQ(Read(out / names[i]), layout.entries[i].bytes) << names[i];
  }
  // An outside name never reaches out of the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out),
                          std::filesystem::directory_iterator()),
            5);
}

TEST_F(SaverpackReadingTest, NotAnInstaller) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  pack::PeLayout noResources;
  noResources.sectionsBefore.push_back({".text", Bytes(16, 0xC3)});
  noResources.resourceSectionName = ".data";
  const Case cases[] = {
      {"text.txt", test::BytesOf("just some text, not a program\n")},
      {"empty.exe", {}},
      {"nores.exe", pack::WritePeImage(noResources)},
  };
  for (const Case& c : cases) {
    const auto path = Write(c.name, c.bytes);
    for (const std::string& command :
         {"list " + path.string(), "extract " + path.string() + " " + (folder_ / "x").string()}) {
      const CommandResult run = Saverpack(command, true);
      EXPECT_NE(run.status, 0) << c.name;
      EXPECT_NE(run.output.find("not an installer"), std::string::npos) << c.name << run.output;
    }
  }
  const CommandResult missing = Saverpack("list " + (folder_ / "missing.exe").string(), true);
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.output.find("cannot read the file"), std::string::npos) << missing.output;
  EXPECT_EQ(Saverpack("frobnicate", true).status, 2);
}

}  // namespace
