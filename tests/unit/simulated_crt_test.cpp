// The simulated machine's C-library calls (platform/host/crt.cpp) beyond the
// streams' writes, which the files' tests hold to the disk's budget and the
// read-only marks: stat, by which the installer looks for a screen saver of
// the same name.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/crt.h"
#include "platform/host/machine.h"
#include "support/machine_fixture.h"

namespace {

class SimulatedCrtTest : public test::MachineTest {};

TEST_F(SimulatedCrtTest, StatFindsFilesAndFoldersLikeWindows) {
  WriteMachineFile("C:\\WINDOWS\\Aquarium.scr", test::BytesOf("12345"));
  std::filesystem::create_directories(*sim::HostPath("C:\\WINDOWS\\Folder.scr"));
  struct Case {
    const char* path;
    bool found;
    bool folder;
  };
  for (const Case& c :
       {Case{"C:\\WINDOWS\\Aquarium.scr", true, false},
        Case{"c:\\windows\\AQUARIUM.SCR", true, false}, Case{"C:\\WINDOWS\\Folder.scr", true, true},
        Case{"C:\\WINDOWS\\Folder.scr\\", true, true},
        Case{"C:\\WINDOWS\\Missing.scr", false, false}, Case{"Q:\\Aquarium.scr", false, false},
        Case{"Aquarium.scr", false, false}}) {
    struct stat info {};
    EXPECT_EQ(crt::stat(c.path, &info) == 0, c.found) << c.path;
    if (c.found) {
      EXPECT_EQ(S_ISDIR(info.st_mode), c.folder) << c.path;
      if (!c.folder) {
        EXPECT_EQ(info.st_size, 5) << c.path;
      }
    }
  }
}

}  // namespace
