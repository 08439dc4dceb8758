// The names the packer works out for the installer's, with the installer's
// own rules: the title's problems and the paths of everything installed.
#include "installed_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(InstalledPathsTest, EveryPathTheInstallerWrites) {
  const std::string data = "C:\\WINDOWS\\Savers\\Data\\Mr. Fish";
  const std::vector<std::string> expected = {
      "C:\\WINDOWS\\Mr. Fish.scr",
      data + "\\Mr. Fish.dat",
      data + "\\UNINSTAL.EXE",
      data + "\\INSTALL.LOG",
      data + "\\Media_0007reef.wav",
      data + "\\Media0008tune.mid",
      // The installer's own rules for a media name: unsafe characters, and
      // dots and spaces at the end.
      data + "\\Extra0009a_b_",
  };
  EXPECT_EQ(pack::InstalledPaths("Mr. Fish  ", "C:\\WINDOWS", 7,
                                 {{"reef.wav", '_'}, {"tune.mid", 0}, {"a:b.", 'k'}}),
            expected);
  // A drive root ends in its backslash already.
  EXPECT_EQ(pack::InstalledPaths("T", "C:\\", 1, {})[0], "C:\\T.scr");
}

// The companion file's path holds the title twice, beside 28 characters: a
// title of 115 gives 258, the longest title that fits; one of 116 gives 260.
TEST(InstalledPathsTest, LongestTitleThatFits) {
  const auto longest = [](std::size_t length) {
    std::size_t size = 0;
    for (const std::string& path :
         pack::InstalledPaths(std::string(length, 'T'), pack::kUsualWindowsDirectory, 1, {})) {
      size = std::max(size, path.size());
    }
    return size;
  };
  EXPECT_EQ(longest(115), 258u);
  EXPECT_EQ(longest(116), 260u);
  EXPECT_TRUE(pack::PathFits(std::string(259, 'p')));
  EXPECT_FALSE(pack::PathFits(std::string(260, 'p')));
}

TEST(InstalledPathsTest, TitlesTheInstallerWouldChange) {
  const struct {
    const char* title;
    const char* problem;  // the start of it; "" for a title taken as it is
  } cases[] = {
      {"Aquarium", ""},
      {"Aquarium  ", ""},  // the spaces go, and nothing else changes
      {"CONSOLE", ""},
      {"COM0", ""},
      {"Mr. Fish v1.2", ""},
      {"   ", "is nothing but spaces"},
      {"a/b", "holds a character"},
      {"tab\there", "holds a character"},
      {"CON", "is a name that Windows keeps for a device"},
      {"aux.txt", "is a name that Windows keeps for a device"},
      {"lpt9  ", "is a name that Windows keeps for a device"},
      {"Com1 .saver", "is a name that Windows keeps for a device"},
      {"Aquarium.", "ends in a dot"},
      {"Aquarium. ", "ends in a dot"},
      {"...", "ends in a dot"},
  };
  for (const auto& c : cases) {
    const std::string problem = pack::TitleProblem(c.title);
    EXPECT_EQ(problem.find(c.problem), 0u) << "\"" << c.title << "\": " << problem;
    if (c.problem[0] == '\0') {
      EXPECT_EQ(problem, "") << c.title;
    }
  }
}

TEST(InstalledPathsTest, MediaNamesTheInstallerWouldChange) {
  const struct {
    const char* name;
    const char* problem;  // the start of it; "" for a name taken as it is
  } cases[] = {
      {"reef.wav", ""},
      {"CON.wav", ""},  // after its number it names no device
      {"a:b.wav", "holds a character"},
      {"bell\x07.wav", "holds a character"},
      {"reef.wav ", "ends in a space or a dot"},
      {"reef.", "ends in a space or a dot"},
  };
  for (const auto& c : cases) {
    const std::string problem = pack::MediaNameProblem(c.name);
    EXPECT_EQ(problem.find(c.problem), 0u) << "\"" << c.name << "\": " << problem;
    if (c.problem[0] == '\0') {
      EXPECT_EQ(problem, "") << c.name;
    }
  }
}

}  // namespace
