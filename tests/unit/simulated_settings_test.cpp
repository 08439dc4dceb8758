// The simulated machine's system settings (platform/host/settings.cpp), with
// which the installer makes its screen saver the current one: profile files
// written as the platform writes them, and the screen-saving switch.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "platform/settings.h"
#include "support/simulation_fixture.h"

namespace {

using test::BytesOf;
using Lines = std::vector<std::string>;

// Writes and reads profile files through the platform calls and flips the screen-saving switch,
// checking the resulting text byte for byte. The write test is a table: each case lays down a
// file, or none, makes its writes in order and compares the whole file afterwards. The reading
// test starts from a file it writes itself, so it does not depend on the writing calls. Both rely
// on the Windows directory, where a file name without a path is looked up.
class SimulatedSettingsTest : public test::SimulationTest {};

TEST_F(SimulatedSettingsTest, ProfileWritesKeepTheRestOfTheFile) {
  // One call's arguments; the file name comes from the case, since its writes all go to one file.
  struct Write {
    const char* section;
    const char* key;
    const char* value;
  };
  struct Case {
    const char* why;
    const char* windowsDirectory;
    const char* fileName;
    const char* path;    // where the file lies
    const char* before;  // nullptr: no file yet
    std::vector<Write> writes;
    const char* after;
  };
  // The second case finds [Boot] by "boot" and puts the key before the blank line that ends the
  // section; the second write then replaces the value but keeps the key's first spelling. The
  // third file has bare line feeds, and the write turns them into CR LF.
  const Case cases[] = {
      {"new file, then a second section",
       "C:\\WINDOWS",
       "SYSTEM.INI",
       "C:\\WINDOWS\\SYSTEM.INI",
       nullptr,
       {{"boot", "SCRNSAVE.EXE", "C:\\WINDOWS\\AQUARI~1.SCR"}, {"desktop", "Pattern", "none"}},
       "[boot]\r\nSCRNSAVE.EXE=C:\\WINDOWS\\AQUARI~1.SCR\r\n\r\n[desktop]\r\nPattern=none\r\n"},
      {"key added at its section's end, then replaced",
       "C:\\",
       "SYSTEM.INI",
       "C:\\SYSTEM.INI",
       "[display]\r\ncolours=256\r\n\r\n[Boot]\r\nshell=shell.exe\r\n\r\n[drivers]\r\nwave=w\r\n",
       {{"boot", "SCRNSAVE.EXE", "C:\\OLD.SCR"}, {"BOOT", "scrnsave.exe", "C:\\AQUARI~1.SCR"}},
       "[display]\r\ncolours=256\r\n\r\n[Boot]\r\nshell=shell.exe\r\nSCRNSAVE.EXE=C:\\AQUARI~1.SCR"
       "\r\n\r\n[drivers]\r\nwave=w\r\n"},
      {"a path is used as given",
       "C:\\WINDOWS",
       "C:\\SETUP\\SAVER.INI",
       "C:\\SETUP\\SAVER.INI",
       "[boot]\nshell=shell.exe\n",
       {{"boot", "SCRNSAVE.EXE", "A"}, {"boot", "SCRNSAVE.EXE", "B"}},
       "[boot]\r\nshell=shell.exe\r\nSCRNSAVE.EXE=B\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    sim::SetWindowsDirectory(c.windowsDirectory);
    if (c.before != nullptr) WriteMachineFile(c.path, BytesOf(c.before));
    for (const Write& w : c.writes) {
      EXPECT_TRUE(WritePrivateProfileStringA(w.section, w.key, w.value, c.fileName));
      // The event repeats section and key as the caller spelled them, whatever the file has, but
      // gives the full path even for a bare name.
      EXPECT_EQ(sim::Events().back(), std::string("profile ") + c.path + " [" + w.section + "] " +
                                          w.key + " = \"" + w.value + "\"");
    }
    EXPECT_EQ(Text(c.path), c.after);
  }
  // The folder does not exist: the write must fail and must not create it.
  sim::SetWindowsDirectory("C:\\GONE");
  EXPECT_FALSE(WritePrivateProfileStringA("boot", "SCRNSAVE.EXE", "x", "SYSTEM.INI"));
  EXPECT_FALSE(MachineFileExists("C:\\GONE\\SYSTEM.INI"));
}

TEST_F(SimulatedSettingsTest, ScreenSavingSwitch) {
  // Before the first call the switch has no state, which is different from being off.
  EXPECT_EQ(sim::ScreenSaveActive(), std::nullopt);
  EXPECT_TRUE(SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_UPDATEINIFILE));
  EXPECT_EQ(sim::ScreenSaveActive(), true);
  EXPECT_TRUE(SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0));
  EXPECT_EQ(sim::ScreenSaveActive(), false);
  // An action the machine does not know fails, changes nothing and leaves no event.
  EXPECT_FALSE(SystemParametersInfoA(0x0010, 0, nullptr, 0)) << "another action";
  EXPECT_EQ(sim::ScreenSaveActive(), false);
  EXPECT_EQ(sim::Events(), (Lines{"system parameter SPI_SETSCREENSAVEACTIVE 1 (update ini file)",
                                  "system parameter SPI_SETSCREENSAVEACTIVE 0"}));
}

// A key is read back from its section, without regard to case and trimmed;
// a missing one gives the default; a long value is cut to the buffer.
TEST_F(SimulatedSettingsTest, ProfileValuesAreReadBack) {
  // The same key stands first in another section, so a search that ignores sections would find
  // "wrong".
  WriteMachineFile("C:\\WINDOWS\\SYSTEM.INI",
                   BytesOf("[drivers]\r\nSCRNSAVE.EXE=wrong\r\n[Boot]\r\n  scrnsave.exe =  "
                           "C:\\WINDOWS\\AQUARI~1.SCR \r\n"));
  char value[64];
  EXPECT_EQ(
      GetPrivateProfileStringA("boot", "SCRNSAVE.EXE", "none", value, sizeof value, "SYSTEM.INI"),
      23u);
  EXPECT_STREQ(value, "C:\\WINDOWS\\AQUARI~1.SCR");
  EXPECT_EQ(GetPrivateProfileStringA("boot", "shell", "none", value, sizeof value, "SYSTEM.INI"),
            4u);
  EXPECT_STREQ(value, "none");
  EXPECT_EQ(GetPrivateProfileStringA("boot", "x", nullptr, value, sizeof value, "MISSING.INI"), 0u);
  EXPECT_STREQ(value, "");
  // With room for 8 bytes, 7 characters and the terminator fit; the result counts the characters
  // copied, not the length of the full value.
  EXPECT_EQ(GetPrivateProfileStringA("boot", "SCRNSAVE.EXE", "", value, 8, "SYSTEM.INI"), 7u);
  EXPECT_STREQ(value, "C:\\WIND");
}

}  // namespace
