#include "packer/lib/code_page.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(CodePageTest, ConvertsBothWays) {
  struct Case {
    unsigned codePage;
    std::string utf8;
    std::string ansi;
  };
  const Case cases[] = {
      {1252, "plain", "plain"},
      {1252, "\xC2\xA9 2026 M\xC3\xBCller \xE2\x82\xAC", "\xA9 2026 M\xFCller \x80"},
      {1251, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      // Two bytes a character in the Japanese one.
      {932, "\xE6\x97\xA5\xE6\x9C\xAC", "\x93\xFA\x96\x7B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pack::ToCodePage(c.utf8, c.codePage), c.ansi) << c.codePage << " " << c.utf8;
    EXPECT_EQ(pack::FromCodePage(c.ansi, c.codePage), c.utf8) << c.codePage << " " << c.utf8;
  }
}

TEST(CodePageTest, NamesWhereAConversionStops) {
  struct Case {
    bool toCodePage;
    std::string text;
    std::size_t offset;
  };
  const Case cases[] = {
      {true, "ab\xC4\x80z", 2},   // U+0100 is not in 1252
      {true, "abc\xFF", 3},       // not UTF-8
      {true, "abcd\xE2\x82", 4},  // a character cut off at the end
      {false, "x\x81y", 1},       // 0x81 is undefined in 1252
  };
  for (const Case& c : cases) {
    try {
      if (c.toCodePage) {
        pack::ToCodePage(c.text, 1252);
      } else {
        pack::FromCodePage(c.text, 1252);
      }
      ADD_FAILURE() << "converted " << c.text;
    } catch (const pack::CodePageError& error) {
      EXPECT_EQ(error.offset, c.offset) << c.text;
    }
  }
}

// Every byte that does not convert is replaced, and the conversion goes on
// after it: undefined bytes anywhere, a lead byte of a two-byte code page
// without its trail.
TEST(CodePageTest, ShowsWhatDoesNotConvert) {
  const auto shown = [](unsigned char byte) { return "<" + std::to_string(byte) + ">"; };
  struct Case {
    unsigned codePage;
    std::string text;
    std::string utf8;
  };
  const Case cases[] = {
      {1252, "caf\xE9", "caf\xC3\xA9"},
      {1252, "\x81x\x8D\x8F\xE9", "<129>x<141><143>\xC3\xA9"},
      {932, "\x93\xFA\x93", "\xE6\x97\xA5<147>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pack::FromCodePageShowing(c.text, c.codePage, shown), c.utf8) << c.text;
  }
}

TEST(CodePageTest, OnlyAnsiCodePages) {
  EXPECT_TRUE(pack::IsAnsiCodePage(1252));
  EXPECT_TRUE(pack::IsAnsiCodePage(874));
  EXPECT_FALSE(pack::IsAnsiCodePage(437));    // an OEM code page
  EXPECT_FALSE(pack::IsAnsiCodePage(65001));  // UTF-8 itself
  EXPECT_THROW(pack::ToCodePage("a", 850), std::invalid_argument);
  // As every message names them: the numbers alone, a run by its ends.
  EXPECT_EQ(pack::AnsiCodePagesText(), "874, 932, 936, 949, 950, 1250 to 1258");
}

}  // namespace
