// The simulated machine's 8.3 short names (platform/host/short_names.cpp),
// which the screen saver's path in SYSTEM.INI is written with: names kept,
// shortened and numbered, and a volume without short names.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/files.h"
#include "platform/host/machine.h"
#include "support/machine_fixture.h"

namespace {

using test::BytesOf;

// Checks GetShortPathNameA against files made on the simulated machine. One test runs a table of
// cases, each on a fresh machine with at most one file, and compares both the return value and the
// buffer; the other puts two files in one folder so that they compete for a short name.
class SimulatedShortNamesTest : public test::MachineTest {};

TEST_F(SimulatedShortNamesTest, ShortPathNames) {
  struct Case {
    const char* why;
    const char* file;  // made before the call; "" for none
    const char* query;
    bool shortNames;
    // The size told to the call, not that of the real array, which is larger.
    DWORD size;
    // On success the length without the terminator, but the size needed with it when the buffer is
    // too small: UNDERW~1.SCR in C:\WINDOWS makes 23 characters, so size 23 gives 24 and size 24
    // gives 23.
    DWORD result;
    const char* text;  // the buffer afterwards; nullptr: left untouched
  };
  // Spaces and inner dots drop out of the short name (my.fish.tank becomes MYFISH), while + and ;
  // turn into underscores.
  const Case cases[] = {
      {"long name", "C:\\WINDOWS\\Underwater.scr", "C:\\WINDOWS\\Underwater.scr", true, 260, 23,
       "C:\\WINDOWS\\UNDERW~1.SCR"},
      {"name with a space", "C:\\WINDOWS\\My Fish.scr", "C:\\WINDOWS\\My Fish.scr", true, 260, 23,
       "C:\\WINDOWS\\MYFISH~1.SCR"},
      {"already 8.3", "C:\\WINDOWS\\FISH.SCR", "C:\\WINDOWS\\FISH.SCR", true, 260, 19,
       "C:\\WINDOWS\\FISH.SCR"},
      {"mixed-case 8.3 name and drive kept as given", "C:\\WINDOWS\\Aquarium.scr",
       "c:\\windows\\Aquarium.scr", true, 260, 23, "c:\\windows\\Aquarium.scr"},
      {"extension longer than three", "C:\\WINDOWS\\Fish.jpeg", "C:\\WINDOWS\\Fish.jpeg", true, 260,
       21, "C:\\WINDOWS\\FISH~1.JPE"},
      {"no extension", "C:\\WINDOWS\\Underwater", "C:\\WINDOWS\\Underwater", true, 260, 19,
       "C:\\WINDOWS\\UNDERW~1"},
      {"several dots", "C:\\WINDOWS\\my.fish.tank.scr", "C:\\WINDOWS\\my.fish.tank.scr", true, 260,
       23, "C:\\WINDOWS\\MYFISH~1.SCR"},
      {"characters a short name may not hold", "C:\\WINDOWS\\a+b;c.scr", "C:\\WINDOWS\\a+b;c.scr",
       true, 260, 22, "C:\\WINDOWS\\A_B_C~1.SCR"},
      {"long folder names too", "C:\\Program Files\\Saver\\Underwater.scr",
       "C:\\Program Files\\Saver\\Underwater.scr", true, 260, 30,
       "C:\\PROGRA~1\\Saver\\UNDERW~1.SCR"},
      {"missing file", "", "C:\\WINDOWS\\Missing.scr", true, 260, 0, nullptr},
      {"trailing dot and space are no part of the name", "C:\\WINDOWS\\Underwater.scr",
       "C:\\WINDOWS\\Underwater.scr. ", true, 260, 23, "C:\\WINDOWS\\UNDERW~1.SCR"},
      {"short names off", "C:\\WINDOWS\\Underwater.scr", "C:\\WINDOWS\\Underwater.scr", false, 260,
       25, "C:\\WINDOWS\\Underwater.scr"},
      {"buffer one short", "C:\\WINDOWS\\Underwater.scr", "C:\\WINDOWS\\Underwater.scr", true, 23,
       24, nullptr},
      {"buffer just fits", "C:\\WINDOWS\\Underwater.scr", "C:\\WINDOWS\\Underwater.scr", true, 24,
       23, "C:\\WINDOWS\\UNDERW~1.SCR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // My Fish.scr and my.fish.tank.scr both expect MYFISH~1.SCR, which holds only if no earlier
    // case's file is still there.
    FreshMachine();
    sim::SetShortNames(c.shortNames);
    if (*c.file != '\0') WriteMachineFile(c.file, BytesOf("x"));
    char buffer[300];
    // The filler shows whether the call wrote at all, and the terminator in the last byte, beyond
    // the largest size passed, keeps the buffer a valid string for the comparison.
    std::memset(buffer, '#', sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    EXPECT_EQ(GetShortPathNameA(c.query, buffer, c.size), c.result);
    if (c.text != nullptr) {
      EXPECT_STREQ(buffer, c.text);
    } else {
      EXPECT_EQ(buffer[0], '#') << "the buffer was written";
    }
  }
}

// Long names whose short forms agree get numbers of their own.
TEST_F(SimulatedShortNamesTest, ShortNamesThatWouldCollideAreNumbered) {
  // Both names cut down to AQUARI and SCR, so only the number can tell them apart.
  WriteMachineFile("C:\\WINDOWS\\Aquarium Lite.scr", BytesOf("x"));
  WriteMachineFile("C:\\WINDOWS\\Aquarium Deluxe.scr", BytesOf("x"));
  char first[MAX_PATH];
  char second[MAX_PATH];
  // The file made second is asked for first and expects ~1, so numbers don't follow the order of
  // creation. The assertions stop the test before an unfilled buffer is compared.
  ASSERT_NE(GetShortPathNameA("C:\\WINDOWS\\Aquarium Deluxe.scr", first, MAX_PATH), 0u);
  ASSERT_NE(GetShortPathNameA("C:\\WINDOWS\\Aquarium Lite.scr", second, MAX_PATH), 0u);
  EXPECT_STREQ(first, "C:\\WINDOWS\\AQUARI~1.SCR");
  EXPECT_STREQ(second, "C:\\WINDOWS\\AQUARI~2.SCR");
}

}  // namespace
