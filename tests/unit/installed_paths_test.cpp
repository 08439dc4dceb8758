// The names the packer works out for the installer's, with the installer's
// own rules: the title's problems and the paths of everything installed, as
// the installer itself names them.
#include "packer/lib/installed_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "install/shared_state.h"
#include "install/target_paths.h"
#include "naming/bounded_text.h"
#include "naming/target_names.h"
#include "platform/host/machine.h"
#include "support/installer_fixture.h"

namespace {

TEST(InstalledPathsTest, EveryPathTheInstallerWrites) {
  const std::string data = "C:\\WINDOWS\\Savers\\Data\\Mr. Fish";
  const std::vector<std::string> expected = {
      "C:\\WINDOWS\\Mr. Fish.scr",
      data + "\\Mr. Fish.dat",
      data + "\\UNINSTAL.EXE",
      data + "\\Media_0007reef.wav",
      data + "\\Media0008tune.mid",
      // The installer's own rules for a media name: unsafe characters, and
      // dots and spaces at the end.
      data + "\\Extra0009a_b_",
  };
  const pack::InstalledPlaces places = pack::InstalledPaths(
      "Mr. Fish  ", "C:\\WINDOWS", 7,
      {{"ignored", '_'}, {}, {}, {"reef.wav", '_'}, {"tune.mid", 0}, {"a:b.", 'k'}});
  EXPECT_EQ(places.entries, expected);
  EXPECT_EQ(places.log, data + "\\INSTALL.LOG");
  // A drive root ends in its backslash already.
  EXPECT_EQ(pack::InstalledPaths("T", "C:\\", 1, {{}}).entries[0], "C:\\T.scr");
  // A title of spaces alone names nothing.
  EXPECT_EQ(pack::InstalledPaths("   ", "C:\\", 1, {{}, {}}).entries,
            (std::vector<std::string>{"", ""}));
}

// The companion file's path holds the title twice, beside 28 characters: a
// title of 115 gives 258, the longest title that fits; one of 116 gives 260.
TEST(InstalledPathsTest, LongestTitleThatFits) {
  const auto longest = [](std::size_t length) {
    const pack::InstalledPlaces places = pack::InstalledPaths(
        std::string(length, 'T'), pack::kUsualWindowsDirectory, 1, {{}, {}, {}});
    std::size_t size = places.log.size();
    for (const std::string& path : places.entries) size = std::max(size, path.size());
    return size;
  };
  EXPECT_EQ(longest(115), 258u);
  EXPECT_EQ(longest(116), 260u);
  EXPECT_TRUE(pack::PathFits(std::string(259, 'p')));
  EXPECT_FALSE(pack::PathFits(std::string(260, 'p')));
}

// The packer names, in buffers of any length, what the installer names in its
// MAX_PATH ones: where a path fits, the same path, and where the installer
// refuses one, a path that does not fit. Titles and names about the longest
// that fit, the installer run on the machine as its set-up and its run do.
class InstalledPathsAgreementTest : public test::InstallerTest {};

TEST_F(InstalledPathsAgreementTest, WhatTheInstallerNames) {
  struct Case {
    const char* why;
    std::string title;
    std::string windows;
    std::string media;
  };
  const Case cases[] = {
      {"the longest title that fits", std::string(115, 'T'), "C:\\WINDOWS", "a"},
      {"one more: the companion does not fit", std::string(116, 'T'), "C:\\WINDOWS", "a"},
      {"a drive root leaves room for it", std::string(116, 'T'), "C:\\", "a"},
      {"the media file alone does not fit", std::string(220, 'T'), "C:\\WINDOWS", "x.wav"},
      {"nor DataFolder", std::string(240, 'T'), "C:\\WINDOWS", "a"},
      {"a name whose spaces make it too long", std::string(220, 'T'), "C:\\WINDOWS",
       "a              "},
      {"a title too long for a file name", std::string(257, 'T'), "C:\\", "a"},
      {"spaces alone", "     ", "C:\\WINDOWS", "a"},
      {"a long Windows directory", "Aquarium", "C:\\" + std::string(230, 'W'), "a"},
  };
  for (const Case& c : cases) {
    FreshMachine();
    sim::SetWindowsDirectory(c.windows);
    CopyText(TitleBuffer, sizeof TitleBuffer, c.title.c_str());
    TrimTitle(TitleBuffer);
    FormScreenSaverFileName();
    CatalogueEntry media = {};
    std::memcpy(media.name, c.media.data(), std::min(c.media.size(), std::size_t{EntryNameSize}));
    media.kind = '_';
    std::vector<std::string> installer;
    char target[MAX_PATH];
    NameScreenSaverTarget(target);
    for (int i = 0; i < 4; ++i) {
      NameTarget(i, i == 3 ? media : CatalogueEntry{}, 1, target);
      installer.emplace_back(target);
    }

    const pack::InstalledPlaces packer =
        pack::InstalledPaths(c.title, c.windows, 1, {{}, {}, {}, {c.media, '_'}});
    ASSERT_EQ(packer.entries.size(), 4u) << c.why;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::string& path = packer.entries[i];
      EXPECT_EQ(pack::PathFits(path) ? path : "", installer[i]) << c.why << ", entry " << i;
    }
  }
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
