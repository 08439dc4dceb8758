// Where every entry goes: a table over index, kind, numbering, names, titles
// and Windows directories.
#include "install/target_paths.h"

#include <gtest/gtest.h>

#include <cstring>

#include "naming/target_names.h"
#include "platform/host/machine.h"
#include "support/installer_fixture.h"

namespace {

// Builds a catalogue entry from zeroed memory, so a name shorter than the field is followed by
// zero bytes. At most EntryNameSize bytes are copied: a longer name is cut without notice, and one
// that fills the field has no terminator behind it.
CatalogueEntry Media(const std::string& name, BYTE kind) {
  CatalogueEntry entry = {};
  entry.storedSize = 1;
  std::memcpy(entry.name, name.data(), std::min(name.size(), std::size_t{EntryNameSize}));
  entry.kind = kind;
  return entry;
}

class TargetPathsTest : public test::InstallerTest {};

// The index picks the rule: 1 is the title with .dat, 2 is UNINSTAL.EXE, and from 3 on the file
// gets the number base + index - 3. Index 12 with base 1 gives 0010. Index 102 with base 65535
// gives 65634, which a WORD cannot hold, so the sum has to be made in a wider type.
TEST_F(TargetPathsTest, TargetOfEveryEntry) {
  struct Case {
    const char* why;
    std::string title;
    std::string windows;
    int index;
    CatalogueEntry entry;
    WORD base;
    std::string expected;
  };
  const std::string data = "C:\\WINDOWS\\Savers\\Data\\Aquarium";
  // Kind '_' gives the prefix Media_, kind 0 gives Media, and the two other values tried give
  // Extra. In names, trailing spaces go first and then the dots and spaces left at the end become
  // underscores: "fish . .  " loses two spaces, and the remaining " . ." turns into four
  // underscores. Leading dots stay, since with the separators replaced they cannot climb out of
  // the folder.
  const Case cases[] = {
      {"companion", "Aquarium", "C:\\WINDOWS", 1, {}, 1, data + "\\Aquarium.dat"},
      {"uninstaller", "Aquarium", "C:\\WINDOWS", 2, {}, 1, data + "\\UNINSTAL.EXE"},
      {"kind _", "Aquarium", "C:\\WINDOWS", 3, Media("fish.wav", '_'), 1,
       data + "\\Media_0001fish.wav"},
      {"kind 0", "Aquarium", "C:\\WINDOWS", 3, Media("fish.wav", 0), 1,
       data + "\\Media0001fish.wav"},
      {"kind letter", "Aquarium", "C:\\WINDOWS", 3, Media("fish.wav", 'k'), 1,
       data + "\\Extra0001fish.wav"},
      {"kind 0xFF", "Aquarium", "C:\\WINDOWS", 3, Media("fish.wav", 0xFF), 1,
       data + "\\Extra0001fish.wav"},
      {"tenth media file", "Aquarium", "C:\\WINDOWS", 12, Media("a", '_'), 1,
       data + "\\Media_0010a"},
      {"base 9998", "Aquarium", "C:\\WINDOWS", 3, Media("a", '_'), 9998, data + "\\Media_9998a"},
      {"base 9998, second", "Aquarium", "C:\\WINDOWS", 4, Media("a", '_'), 9998,
       data + "\\Media_9999a"},
      {"base 9998, third", "Aquarium", "C:\\WINDOWS", 5, Media("a", '_'), 9998,
       data + "\\Media_10000a"},
      {"base 65535", "Aquarium", "C:\\WINDOWS", 3, Media("a", '_'), 65535, data + "\\Media_65535a"},
      {"base 65535, 100th", "Aquarium", "C:\\WINDOWS", 102, Media("a", '_'), 65535,
       data + "\\Media_65634a"},
      {"15-character name", "Aquarium", "C:\\WINDOWS", 3, Media("ABCDEFGHIJKLMNO", '_'), 1,
       data + "\\Media_0001ABCDEFGHIJKLMNO"},
      {"trailing spaces", "Aquarium", "C:\\WINDOWS", 3, Media("fish.wav   ", '_'), 1,
       data + "\\Media_0001fish.wav"},
      {"spaces only", "Aquarium", "C:\\WINDOWS", 3, Media("     ", '_'), 1, data + "\\Media_0001"},
      {"separators and ..", "Aquarium", "C:\\WINDOWS", 3, Media("..\\..\\evil.exe", '_'), 1,
       data + "\\Media_0001.._.._evil.exe"},
      {"trailing dots, which Windows would drop, become underscores", "Aquarium", "C:\\WINDOWS", 3,
       Media("..", '_'), 1, data + "\\Media_0001__"},
      {"dots and spaces at the end", "Aquarium", "C:\\WINDOWS", 3, Media("fish . .  ", '_'), 1,
       data + "\\Media_0001fish____"},
      {"slash, colon, wildcards", "Aquarium", "C:\\WINDOWS", 3, Media("a/b:c*?\"<>|", '_'), 1,
       data + "\\Media_0001a_b_c______"},
      {"title with dots",
       "Mr. Fish v1.2",
       "C:\\WINDOWS",
       1,
       {},
       1,
       "C:\\WINDOWS\\Savers\\Data\\Mr. Fish v1.2\\Mr. Fish v1.2.dat"},
      {"drive root", "Aquarium", "C:\\", 1, {}, 1, "C:\\Savers\\Data\\Aquarium\\Aquarium.dat"},
      {"drive root, uninstaller",
       "Aquarium",
       "C:\\",
       2,
       {},
       1,
       "C:\\Savers\\Data\\Aquarium\\UNINSTAL.EXE"},
  };
  for (const Case& c : cases) {
    // The title is chosen while the previous case's Windows directory is still set, so the drive
    // root cases pass only if the folder follows the directory in force when NameTarget runs.
    ChooseTitle(c.title);
    sim::SetWindowsDirectory(c.windows);
    // Starts non-empty, so that a target left unwritten or merely appended to shows up as a
    // mismatch.
    char target[MAX_PATH] = "previous entry's target";
    EXPECT_TRUE(NameTarget(c.index, c.entry, c.base, target)) << c.why;
    EXPECT_EQ(std::string(target), c.expected) << c.why;
  }
}

// The folders on the way exist afterwards; entry 0 keeps its path and
// creates nothing.
TEST_F(TargetPathsTest, FoldersOnTheWay) {
  char target[MAX_PATH] = "C:\\WINDOWS\\Aquarium.scr";
  EXPECT_TRUE(NameTarget(0, {}, 1, target));
  EXPECT_STREQ(target, "C:\\WINDOWS\\Aquarium.scr");
  EXPECT_FALSE(MachineFileExists("C:\\WINDOWS\\Savers"));

  // The check before this call found no Savers folder, so the folders seen below come from naming
  // this target.
  EXPECT_TRUE(NameTarget(3, Media("x.wav", '_'), 1, target));
  EXPECT_TRUE(std::filesystem::is_directory(*sim::HostPath(DataFolder())));
}

// A target that would not fit in MAX_PATH is refused: nothing is named and no
// file can be created at a cut path. DataFolder itself (243 characters here)
// still fits, so the uninstaller keeps its place.
TEST_F(TargetPathsTest, TargetThatWouldNotFitIsRefused) {
  ChooseTitle(std::string(220, 'T'));
  char target[MAX_PATH] = "previous";
  EXPECT_FALSE(NameTarget(1, {}, 1, target));
  EXPECT_STREQ(target, "");
  EXPECT_TRUE(NameTarget(2, {}, 1, target));
  EXPECT_EQ(std::string(target), DataFolder() + "\\UNINSTAL.EXE");
  EXPECT_FALSE(NameTarget(3, Media("fifteen-chars-x", '_'), 1, target));
  EXPECT_TRUE(NameTarget(3, Media("a              ", '_'), 1, target))
      << "the spaces at the name's end, which the path does not keep, do not count";
  EXPECT_EQ(std::string(target), DataFolder() + "\\Media_0001a");
  ChooseTitle(std::string(240, 'T'));
  EXPECT_FALSE(NameTarget(2, {}, 1, target)) << "DataFolder alone does not fit";
}

TEST_F(TargetPathsTest, MediaNumberFill) {
  struct Case {
    DWORD value;
    const char* text;
  };
  // Four digits are a minimum width, not a limit: smaller numbers are filled with zeros and larger
  // ones keep all their digits. The largest DWORD takes ten digits and a terminator, within the 16
  // bytes given.
  for (const Case c : {Case{0, "0000"}, Case{1, "0001"}, Case{10, "0010"}, Case{9999, "9999"},
                       Case{10000, "10000"}, Case{4294967295u, "4294967295"}}) {
    char text[16];
    FormatMediaNumber(c.value, text);
    EXPECT_STREQ(text, c.text) << c.value;
  }
}

}  // namespace
