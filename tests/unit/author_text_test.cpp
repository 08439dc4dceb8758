// The author's UTF-8 made into the installer's text and names.
#include "packer/lib/author_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(AuthorTextTest, TextLosesItsMarkAndGetsCrLf) {
  const struct {
    const char* why;
    std::string utf8;
    std::string text;
  } cases[] = {
      {"byte order mark dropped", "\xEF\xBB\xBF\xC2\xA9 M\xC3\xBCller", "\xA9 M\xFCller"},
      {"LF, lone CR and CR LF", "a\nb\rc\r\nd\n", "a\r\nb\r\nc\r\nd\r\n"},
      {"CR CR LF is two breaks", "a\r\r\nb", "a\r\n\r\nb"},
      {"empty lines kept", "\n\n", "\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(pack::InstallerText(c.utf8, 1252), c.text) << c.why;
}

TEST(AuthorTextTest, RefusalsSayWhereAndWhat) {
  const struct {
    const char* why;
    std::string utf8;
    unsigned codePage;
    std::size_t line, column;
    std::string message;
  } cases[] = {
      {"a NUL", "one\r\ntwo\0three"s, 1252, 2, 4, "a NUL byte"},
      {"a NUL after a mark", "\xEF\xBB\xBFx\0"s, 1252, 1, 2, "a NUL byte"},
      // Columns count characters: "\xC3\xBC" (ü) is one.
      {"missing in 1252", "ok\n\xC3\xBC\xC5\x81", 1252, 2, 2,
       "\"\xC5\x81\" (U+0141) is not in code page 1252"},
      {"missing in 932", "\xE6\x97\xA5\xE2\x82\xAC", 932, 1, 2, "(U+20AC) is not in code page 932"},
      {"not UTF-8", "a\rb\xFF", 1252, 2, 2, "byte 0xFF is not UTF-8"},
      {"a surrogate", "\xED\xA0\x80", 1252, 1, 1, "byte 0xED is not UTF-8"},
  };
  for (const auto& c : cases) {
    try {
      pack::InstallerText(c.utf8, c.codePage);
      ADD_FAILURE() << c.why << ": converted";
    } catch (const pack::AuthorTextError& error) {
      EXPECT_EQ(error.line, c.line) << c.why;
      EXPECT_EQ(error.column, c.column) << c.why;
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.why << ": " << error.what();
    }
  }
}

TEST(AuthorTextTest, NamesAreCutByWholeCharacters) {
  const struct {
    const char* why;
    std::string utf8;
    unsigned codePage;
    std::string bytes;  // in the code page
    bool cut;
  } cases[] = {
      {"fits", "reef.wav", 1252, "reef.wav", false},
      // 17 bytes in UTF-8, 15 in 1252: it fits once converted.
      {"fits once converted",
       "Gr\xC3\xB6\xC3\x9F"
       "e_Welle.wav",
       1252,
       "Gr\xF6\xDF"
       "e_Welle.wav",
       false},
      {"extension kept", "a_very_long_clip_name.avi", 1252, "a_very_long.avi", true},
      {"long extension cut with the rest", "abcdefgh.longextension", 1252, "abcdefgh.longex", true},
      {"no extension", "abcdefghijklmnopq", 1252, "abcdefghijklmno", true},
      // Two bytes a character in 932: 11 bytes are left before the
      // extension, and a sixth character would need 12.
      {"two-byte characters",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC"
       "\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.mid",
       932, "\x93\xFA\x96\x7B\x8C\xEA\x93\xFA\x96\x7B.mid", true},
      // Three bytes in UTF-8, one in 932.
      {"one-byte katakana in 932",
       "\xEF\xBD\xB1\xEF\xBD\xB1\xEF\xBD\xB1\xEF\xBD\xB1\xEF\xBD\xB1"
       "\xEF\xBD\xB1\xEF\xBD\xB1\xEF\xBD\xB1\xEF\xBD\xB1\xEF\xBD\xB1"
       "\xEF\xBD\xB1\xEF\xBD\xB1.wav",
       932, std::string(11, '\xB1') + ".wav", true},
  };
  for (const auto& c : cases) {
    const pack::FittedName name = pack::FitName(c.utf8, c.codePage, 15);
    EXPECT_EQ(name.bytes, c.bytes) << c.why;
    EXPECT_EQ(name.cut, c.cut) << c.why;
    EXPECT_LE(name.bytes.size(), 15u) << c.why;
    // What the messages show is what is stored.
    EXPECT_EQ(pack::InstallerName(name.utf8, c.codePage), name.bytes) << c.why;
  }
}

TEST(AuthorTextTest, FileNameKeysIgnoreCase) {
  EXPECT_EQ(pack::FileNameKey("Reef.WAV"), pack::FileNameKey("reef.wav"));
  EXPECT_EQ(pack::FileNameKey("\xC3\x9C"
                              "ber.mid"),
            pack::FileNameKey("\xC3\xBC"
                              "BER.MID"));
  EXPECT_NE(pack::FileNameKey("reef1.wav"), pack::FileNameKey("reef2.wav"));
}

}  // namespace
