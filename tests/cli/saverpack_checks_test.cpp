// saverpack build's checks of its inputs, run as a person runs it: each bad
// input refused with its reason, status 1 and nothing written, before a big
// file is read; and a good build whose text, title and names arrive in the
// installer in its code page, read back with the installer's own reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "packer/lib/bytes.h"
#include "packer/lib/pe_image_writer.h"
#include "payload/payload.h"
#include "payload/payload_locator.h"
#include "platform/files.h"
#include "platform/host/machine.h"
#include "support/saverpack_fixture.h"

namespace {

using test::Bytes;
using test::CommandResult;
using test::Saverpack;

// A value for the shell command line.
std::string Quoted(const std::string& value) {
  return "'" + value + "'";
}

class SaverpackChecksTest : public test::SaverpackTest {
 protected:
  void SetUp() override {
    SaverpackTest::SetUp();
    stub_ = Write("stub.exe", test::StandInStub()).string();
    saver_ = Write("saver.scr", Program()).string();
    Write("saverkit-uninstall.exe", test::StandInProgram(test::BytesOf("uninstaller")));
  }

  static Bytes Program() { return test::StandInProgram(test::BytesOf("a screen saver")); }

  // A file of `size` bytes that takes no room on the disk.
  std::string Sparse(const std::string& name, std::uintmax_t size) {
    const auto path = folder_ / name;
    Write(name, {});
    std::filesystem::resize_file(path, size);
    return path.string();
  }

  // build with the stub, a title and the screen saver unless `arguments`
  // give their own.
  CommandResult Build(const std::string& arguments, const std::string& title = "Aquarium") {
    return Saverpack("build --stub " + stub_ + " --title " + Quoted(title) + " " +
                     (arguments.find("--saver") == std::string::npos ? "--saver " + saver_ : "") +
                     " " + arguments + " -o " + (folder_ / "out.exe").string());
  }

  std::string stub_, saver_;
};

TEST_F(SaverpackChecksTest, RefusesBadInputsAndWritesNothing) {
  constexpr std::size_t optionalHeader =
      pack::kPeImageNtHeadersOffset + pe::SignatureSize + pe::FileHeaderSize;
  Bytes console = Program();
  pack::PutU16(console, optionalHeader + pe::SubsystemField, pe::SubsystemWindowsCui);
  Bytes wide = Program();
  pack::PutU16(wide, optionalHeader + pe::MagicField, pe::Pe32PlusMagic);
  const std::string text = Write("licence.txt", test::BytesOf("one\r\ntwo\nthr\xC5\x81"
                                                              "e"))
                               .string();
  const std::string nul = Write("nul.txt", test::BytesOf(std::string("ab\ncd\0ef", 8))).string();
  const std::string lines = Write("lines.txt", Bytes(40000, '\n')).string();
  const std::string wave = Write("reef.wav", test::BytesOf("RIFF")).string();
  const std::string bigText = Sparse("big.txt", 300000);
  // Sparse files the size of real media: refused from their sizes alone.
  const std::string huge = Sparse("huge.avi", 2362232012);
  const std::string nearly = Sparse("nearly.avi", 0x7FFFFFFF);
  const std::string also = Sparse("also.avi", 0x7FFFFFFF);
  const std::string folder = (folder_ / "folder.avi").string();
  std::filesystem::create_directory(folder);
  const struct {
    std::string label, arguments, message;
    std::string title = "Aquarium";
    int status = 1;
  } cases[] = {
      {"a character 1252 lacks", "--text " + text,
       text + ": line 3, column 4: \"\xC5\x81\" (U+0141) is not in code page 1252"},
      {"a NUL", "--text " + nul, nul + ": line 2, column 3: a NUL byte"},
      {"a text that grows past 65535 bytes", "--text " + lines,
       "a text of 80000 bytes in code page 1252 is longer than 65535 bytes"},
      {"a text file too big to read", "--text " + bigText,
       "a text of 300000 bytes cannot become one of 65535 bytes or fewer"},
      {"a title character 1252 lacks", "",
       "--title \"\xC5\x81\xC3\xB3"
       "d\xC5\xBA\", character 1",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA"},
      {"a media name 1252 lacks", "--media " + Write("\xC5\x81za.wav", test::BytesOf("w")).string(),
       "its name, character 1: \"\xC5\x81\" (U+0141) is not in code page 1252"},
      {"two names the same once cut",
       "--media " + Write("Sunrise_over_the_sea.wav", test::BytesOf("1")).string() + " --media " +
           Write("sunrise_over_the_bay.WAV", test::BytesOf("2")).string(),
       "are both stored as \"sunrise_ove.WAV\", which Windows takes for the same name"},
      {"a media file of 2.2 GB", "--media " + wave + " --media " + huge,
       huge + ": a file of 2362232012 bytes; the installer takes files under 2 GiB"},
      {"files past 4 GiB together", "--media " + nearly + " --media " + also,
       also + ": with this file the files come to"},
      {"files stored whole past 2 GiB", "--store --media " + nearly,
       nearly + ": with this file the files stored whole (--store) come to"},
      {"a folder for a media file", "--media " + folder, folder + ": cannot read the file"},
      {"a screen saver that is a text", "--saver " + text,
       text + ": the screen saver must be a 32-bit Windows GUI program; this is not a program"},
      {"a console screen saver", "--saver " + Write("console.scr", console).string(),
       "this is a console program"},
      {"a 64-bit screen saver", "--saver " + Write("wide.scr", wide).string(),
       "this is a 64-bit program"},
      {"an uninstaller that is a text", "--uninstaller " + wave,
       wave + ": the uninstaller must be a 32-bit Windows GUI program; this is not a program"},
      {"a title whose data folder cannot fit", "",
       "is too long: under C:\\WINDOWS the installer would write C:\\WINDOWS\\Savers\\Data\\" +
           std::string(116, 'T') + "\\" + std::string(116, 'T') +
           ".dat, a path of 260 characters, and a Windows path holds 259 at most",
       std::string(116, 'T')},
      {"a device name", "", "--title \"Con.scr\" is a name that Windows keeps for a device",
       "Con.scr"},
      {"a trailing dot", "", "--title \"Aquarium.\" ends in a dot", "Aquarium."},
      {"only spaces", "", "is nothing but spaces", "   "},
      {"a warning made an error", "--werror --media " + Write("odd.xyz", Bytes(9, 1)).string(),
       "a .xyz file is none that the media devices of a stock Windows open; the installer will "
       "report it as unplayable and leave the screen saver inactive (a warning, which --werror "
       "makes an error)"},
      {"a .wav whose bytes are none", "--werror --media " + wave,
       "media file \"reef.wav\": its bytes are no WAV audio, which a .wav file must hold for the "
       "media devices of a stock Windows to open it"},
      {"a picture, which no media device shows",
       "--werror --media " + Write("sky.jpg", Bytes(9, 0xFF)).string(),
       "a .jpg file is none that the media devices of a stock Windows open"},
      {"a code page that is not an ANSI one", "--codepage 437",
       "--codepage: the code page must be one of", "", 2},
  };
  const std::set<std::string> before = Files();
  for (const auto& c : cases) {
    const CommandResult build = Build(c.arguments, c.title.empty() ? "Aquarium" : c.title);
    EXPECT_EQ(build.status, c.status) << c.label << "\n" << build.errors;
    EXPECT_NE(build.errors.find(c.message), std::string::npos)
        << c.label << ": expected \"" << c.message << "\" in:\n"
        << build.errors;
    EXPECT_EQ(Files(), before) << c.label << ": something was written";
  }
}

// Warnings without --werror: the build goes on, and says what the installer
// will do.
TEST_F(SaverpackChecksTest, WarnsAndBuilds) {
  const CommandResult build = Build("--media " + Write("odd.xyz", Bytes(9, 1)).string() +
                                        " --media " + Write("tune", Bytes(9, 2)).string(),
                                    "Aquarium  ");
  ASSERT_EQ(build.status, 0) << build.errors;
  for (const char* said :
       {"warning: media file \"odd.xyz\": a .xyz file is none that the media devices",
        "warning: media file \"tune\": without an extension is none",
        "note: the title ends in spaces, which the installer drops: it shows \"Aquarium\" and "
        "installs Aquarium.scr"}) {
    EXPECT_NE(build.errors.find(said), std::string::npos) << said << "\n" << build.errors;
  }
}

struct Payload {
  std::string text, title;
  std::vector<std::string> names;
};

// The payload of `installer` as the installer reads it, on a simulated
// machine in `machine`.
Payload ReadBack(const std::filesystem::path& installer, const std::filesystem::path& machine) {
  sim::ResetMachine(machine);
  const auto program = sim::HostPath("C:\\SETUP.EXE");
  std::filesystem::create_directories(program->parent_path());
  std::filesystem::copy_file(installer, *program,
                             std::filesystem::copy_options::overwrite_existing);
  sim::SetModuleFileName("C:\\SETUP.EXE");
  Payload payload;
  const HFILE file = OpenPayload();
  WORD length = 0;
  EXPECT_TRUE(ReadTextLength(file, &length));
  payload.text.resize(length);
  EXPECT_EQ(_lread(file, payload.text.data(), length), length);
  _lclose(file);
  char title[TitleBufferSize] = {};
  ReadTitle(title);
  payload.title = title;
  WORD numberingBase = 0;
  const HFILE catalogue = OpenCatalogue(&numberingBase);
  CatalogueEntry entry;
  for (int index = 0; NextCatalogueEntry(catalogue, &entry); ++index) {
    if (index >= 3) payload.names.emplace_back(entry.name, strnlen(entry.name, EntryNameSize));
  }
  _lclose(catalogue);
  return payload;
}

TEST_F(SaverpackChecksTest, TextTitleAndNamesArriveInTheCodePage) {
  const std::string text =
      Write("licence.txt", test::BytesOf("\xEF\xBB\xBF\xC2\xA9 2026 M\xC3\xBCller\nline two\r"))
          .string();
  const std::string media = Write(
                                "Gr\xC3\xB6\xC3\x9F"
                                "e_der_Welle.wav",
                                test::BytesOf("RIFF"))
                                .string();
  ASSERT_EQ(Build("--text " + text + " --media " + media, "Caf\xC3\xA9 M\xC3\xBCller").status, 0);
  Payload payload = ReadBack(folder_ / "out.exe", folder_ / "machine");
  EXPECT_EQ(payload.text, "\xA9 2026 M\xFCller\r\nline two\r\n");
  EXPECT_EQ(payload.title, "Caf\xE9 M\xFCller");
  EXPECT_EQ(payload.names, std::vector<std::string>{"Gr\xF6\xDF"
                                                    "e_der_W.wav"});

  // Another code page, in which the title's letters are.
  std::filesystem::remove(folder_ / "out.exe");
  const CommandResult polish = Build("--codepage 1250",
                                     "\xC5\x81\xC3\xB3"
                                     "d\xC5\xBA");
  ASSERT_EQ(polish.status, 0) << polish.errors;
  payload = ReadBack(folder_ / "out.exe", folder_ / "machine");
  EXPECT_EQ(payload.title,
            "\xA3\xF3"
            "d\x9F");
}

}  // namespace
