// The packer's commands, run as a person runs them: the reading commands on
// installer files that the packer's library wrote, and build on stubs that
// its PE writer made, checked by the reading commands.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "installer_writer.h"
#include "pe_image_writer.h"
#include "support/command_fixture.h"

namespace {

using test::Bytes;

using test::CommandResult;

// Runs saverpack with `arguments`, giving its exit status and what it printed.
CommandResult Saverpack(const std::string& arguments) {
  return test::RunCommand(std::string(SAVERPACK_PATH) + " " + arguments);
}

class SaverpackTest : public test::CommandTest {
 protected:
  // The names of the files in the test's folder.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

using SaverpackReadingTest = SaverpackTest;
using SaverpackBuildTest = SaverpackTest;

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

// Windows keeps no dots at the end of a name: the extracted file is named
// so that it is the file printed.
TEST_F(SaverpackReadingTest, ExtractedNamesEndInNoDot) {
  pack::InstallerLayout layout = Aquarium();
  layout.entries.resize(3);
  layout.entries.push_back(
      {test::BytesOf("dots"), pack::InstallerEntry::Storage::Stored, "...", 0});
  layout.entries.push_back(
      {test::BytesOf("a wave"), pack::InstallerEntry::Storage::Stored, "wave.", 0});
  const auto installer = Write("dots.exe", pack::WriteInstallerFile(layout));
  const auto out = folder_ / "out";
  const CommandResult run = Saverpack("extract " + installer.string() + " " + out.string());
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(Read(out / "003-___"), test::BytesOf("dots"));
  EXPECT_EQ(Read(out / "004-wave_"), test::BytesOf("a wave"));
  EXPECT_NE(run.output.find((out / "004-wave_").string()), std::string::npos) << run.output;
}

Bytes Stub();

// Help, for the program and each subcommand, and the version: stdout, status
// 0. Bad usage: the reason on stderr, status 2.
TEST_F(SaverpackReadingTest, HelpVersionAndBadUsage) {
  struct Case {
    const char* arguments;
    int status;
    const char* said;  // on stdout for status 0, on stderr otherwise
  };
  const Case cases[] = {
      {"--help", 0, "Subcommands:"},
      {"-h", 0, "test"},
      {"list --help", 0, "Usage: saverpack list [OPTIONS] FILE"},
      {"extract --help", 0, "DIR"},
      {"test --help", 0, "whether an installer file is sound"},
      {"build --help", 0, "--stub STUB.exe"},
      {"--version", 0, "saverpack 0.1"},
      {"", 2, "A subcommand is required"},
      {"frobnicate", 2, "--help"},
      {"list", 2, "FILE is required"},
      {"extract only-one", 2, "DIR is required"},
      {"test a b", 2, "not expected: b"},
      {"build", 2, "usage: saverpack build"},
  };
  for (const Case& c : cases) {
    const CommandResult run = Saverpack(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    const std::string& shown = c.status == 0 ? run.output : run.errors;
    EXPECT_NE(shown.find(c.said), std::string::npos) << c.arguments << ": " << shown;
  }
}

// test: the installer's own check of its file, then every entry written
// whole; the first fault is named, and only a sound file gives status 0.
TEST_F(SaverpackReadingTest, TestNamesTheFirstFault) {
  const Bytes sound = pack::WriteInstallerFile(Aquarium());
  const std::size_t checksum = static_cast<std::size_t>(sound[0x3C] | sound[0x3D] << 8) + 88;
  const auto withoutChecksum = [&](Bytes file) {
    for (std::size_t i = 0; i < 4; ++i) file[checksum + i] = 0;
    return file;
  };
  const std::string name = "fish.wav";
  const auto record = static_cast<std::size_t>(
      std::search(sound.begin(), sound.end(), name.begin(), name.end()) - sound.begin());
  // fish.wav is compressed: four times its decoded size is more than its
  // stored bytes give, which only decoding shows.
  Bytes tooLarge = withoutChecksum(sound);
  const std::size_t decodedSize = record - 4;
  std::uint32_t size = 0;
  for (std::size_t i = 0; i < 4; ++i) size |= std::uint32_t{tooLarge[decodedSize + i]} << (8 * i);
  size *= 4;
  for (std::size_t i = 0; i < 4; ++i) {
    tooLarge[decodedSize + i] = static_cast<std::uint8_t>(size >> (8 * i));
  }
  Bytes changed = sound;
  changed[sound.size() - 2] ^= 1;
  Bytes cut = sound;
  cut.resize(cut.size() - 3);
  // The two copies of a media file share their bytes, stored and compressed.
  pack::InstallerLayout copies = Aquarium();
  copies.entries.push_back(copies.entries[3]);
  copies.entries.push_back(copies.entries[2]);
  struct Case {
    const char* why;
    Bytes file;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"sound", sound, 0, "sound (5 entries)"},
      {"sound, without a checksum", withoutChecksum(sound), 0, "sound (5 entries)"},
      {"entries that share their bytes", pack::WriteInstallerFile(copies), 0, "sound (7 entries)"},
      {"a byte changed", changed, 1, "does not match its PE checksum"},
      {"cut short", cut, 1, "run past the end of the file"},
      {"a decoded size the stored bytes do not give", tooLarge, 1,
       "entry 3 (media) cannot be written whole"},
      {"the bare stub", Stub(), 1, "not an installer"},
  };
  for (const Case& c : cases) {
    const auto path = Write("tested.exe", c.file);
    const CommandResult run = Saverpack("test " + path.string());
    EXPECT_EQ(run.status, c.status) << c.why << ": " << run.errors;
    EXPECT_NE((run.output + run.errors).find(c.said), std::string::npos)
        << c.why << ": " << run.output << run.errors;
  }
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
      const CommandResult run = Saverpack(command);
      EXPECT_NE(run.status, 0) << c.name;
      EXPECT_NE(run.errors.find("not an installer"), std::string::npos) << c.name << run.errors;
    }
  }
  const CommandResult missing = Saverpack("list " + (folder_ / "missing.exe").string());
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.errors.find("cannot read the file"), std::string::npos) << missing.errors;
  EXPECT_EQ(Saverpack("frobnicate").status, 2);

  // A refused file leaves nothing behind in the temporary folder.
  const auto temporary = folder_ / "tmp";
  std::filesystem::create_directories(temporary);
  const auto text = Write("again.txt", test::BytesOf("not a program"));
  EXPECT_EQ(test::RunCommand("TMPDIR=" + temporary.string() + " " + SAVERPACK_PATH + " list " +
                             text.string())
                .status,
            1);
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

// ---------------------------------------------------------------------------
// build

// A stub as the linker lays out the installer program: code, the program's
// resources, relocations behind them.
Bytes Stub() {
  pack::PeLayout layout;
  layout.sectionsBefore.push_back({".text", test::PseudoRandomBytes(600, 1)});
  layout.sectionsAfter.push_back({".reloc", test::PseudoRandomBytes(200, 2)});
  layout.resources = {
      {std::uint16_t{3}, std::uint16_t{1}, 0x0409, test::PseudoRandomBytes(300, 3)},
      {std::uint16_t{5}, std::uint16_t{103}, 0x0409, test::BytesOf("installation dialog")},
      {std::uint16_t{5}, std::uint16_t{104}, 0x0409, test::BytesOf("closing dialog")},
      {std::uint16_t{5}, std::uint16_t{106}, 0x0409, test::BytesOf("text dialog")},
      {std::uint16_t{14}, std::uint16_t{101}, 0x0409, Bytes{0, 0, 1, 0, 1, 0}},
      {std::uint16_t{24}, std::uint16_t{1}, 0x0409, test::BytesOf("<assembly/>")},
  };
  return pack::WritePeImage(layout);
}

// The bare stub is no installer; an entry that cannot be decoded whole (its
// stored bytes cut, its size forged to 2 GiB) fails the extraction at once,
// with no file of it left.
TEST_F(SaverpackReadingTest, BareStubAndDamagedEntries) {
  const auto stub = Write("stub.exe", Stub());
  const CommandResult listed = Saverpack("list " + stub.string());
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(listed.errors.find("not an installer"), std::string::npos) << listed.errors;

  const Bytes sound = pack::WriteInstallerFile(Aquarium());
  const std::string name = "fish.wav";
  const auto record = std::search(sound.begin(), sound.end(), name.begin(), name.end());
  ASSERT_NE(record, sound.end());
  Bytes forged = sound;
  const auto decodedSize = static_cast<std::size_t>(record - sound.begin()) - 4;
  for (std::size_t i = 0; i < 4; ++i) forged[decodedSize + i] = i == 3 ? 0x7F : 0xF0;
  Bytes cut = sound;
  cut.resize(cut.size() - 5);  // inside the last entry, stored
  for (const auto& [file, entry] : {std::pair{forged, "003-fish.wav"}, {cut, "004-.._.._evil_x"}}) {
    const auto installer = Write("damaged.exe", file);
    const auto out = folder_ / "out";
    std::filesystem::remove_all(out);
    const CommandResult run = Saverpack("extract " + installer.string() + " " + out.string());
    EXPECT_EQ(run.status, 1) << entry;
    EXPECT_NE(run.errors.find("cannot be written whole"), std::string::npos) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(out / entry)) << entry;
  }
}

TEST_F(SaverpackBuildTest, ListAndExtractGiveBackWhatWasBuilt) {
  const Bytes saver = test::BytesOf(std::string(6000, 's') + "saver");
  const Bytes companion = test::PseudoRandomBytes(3000, 4);  // does not compress
  const Bytes uninstaller = test::BytesOf("uninstaller program");
  const Bytes fish = test::BytesOf(std::string(20000, 'w') + "end");
  const Bytes clip = test::PseudoRandomBytes(700, 5);
  const std::string stub = Write("setup-stub.exe", Stub()).string();
  const std::string arguments =
      "build --stub " + stub + " --title Aquarium --text " +
      Write("licence.txt", test::BytesOf("Please read this first.")).string() +
      " --numbering-base 7 --saver " + Write("aquarium.scr", saver).string() + " --companion " +
      Write("aquarium.dat", companion).string() + " --uninstaller " +
      Write("remove.exe", uninstaller).string() + " --media " + Write("fish.wav", fish).string() +
      ",k --media " + Write("a_very_long_clip_name.avi", clip).string() + " -o " +
      (folder_ / "aquarium.exe").string();
  const CommandResult build = Saverpack(arguments);
  ASSERT_EQ(build.status, 0) << build.errors;
  EXPECT_NE(build.output.find("built " + (folder_ / "aquarium.exe").string()), std::string::npos)
      << build.output;
  EXPECT_NE(build.errors.find("warning: media name \"a_very_long_clip_name.avi\" is longer than "
                              "15 bytes; it is stored as \"a_very_long.avi\""),
            std::string::npos)
      << build.errors;
  // Nothing but the inputs and the installer: no temporary file is left.
  EXPECT_EQ(Files(), (std::set<std::string>{"setup-stub.exe", "licence.txt", "aquarium.scr",
                                            "aquarium.dat", "remove.exe", "fish.wav",
                                            "a_very_long_clip_name.avi", "aquarium.exe"}));

  const CommandResult list = Saverpack("list " + (folder_ / "aquarium.exe").string());
  ASSERT_EQ(list.status, 0) << list.errors;
  // build printed the same listing.
  EXPECT_NE(build.output.find(list.output), std::string::npos) << build.output;
  for (const char* row : {"title:          Aquarium\n", "text:           23 bytes\n",
                          "numbering base: 7\n", "entries:        5\n", "    6005  screen saver",
                          "3000        3000  companion", "20003  media         fish.wav         k",
                          "700         700  media         a_very_long.avi  _", "total"}) {
    EXPECT_NE(list.output.find(row), std::string::npos) << "missing " << row << "\n" << list.output;
  }
  EXPECT_NE(list.output.find("    0  compressed"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("    1  stored"), std::string::npos) << list.output;

  const auto out = folder_ / "out";
  const CommandResult extract =
      Saverpack("extract " + (folder_ / "aquarium.exe").string() + " " + out.string());
  ASSERT_EQ(extract.status, 0) << extract.errors;
  EXPECT_EQ(Read(out / "000-screen-saver"), saver);
  EXPECT_EQ(Read(out / "001-companion"), companion);
  EXPECT_EQ(Read(out / "002-uninstaller"), uninstaller);
  EXPECT_EQ(Read(out / "003-fish.wav"), fish);
  EXPECT_EQ(Read(out / "004-a_very_long.avi"), clip);
}

// Without --companion the installer gets a placeholder for the companion
// file; without --uninstaller the project's uninstaller, found beside the stub
// or where the Windows build puts it (../uninstall/ from the stub's folder),
// the first of the two that is there. --uninstaller replaces it.
TEST_F(SaverpackBuildTest, CarriesTheProjectsUninstallerAndAPlaceholderCompanion) {
  const Bytes beside = test::BytesOf("the uninstaller beside the stub");
  const Bytes built = test::BytesOf("the uninstaller of the build tree");
  const Bytes given = test::BytesOf("the author's own uninstaller");
  const struct {
    const char* label;
    bool besideStub, inBuildTree, option;
    Bytes expected;
  } cases[] = {
      {"beside the stub", true, false, false, beside},
      {"in the build tree", false, true, false, built},
      {"both: beside the stub first", true, true, false, beside},
      {"--uninstaller", true, true, true, given},
  };
  const std::string saver = Write("saver.scr", test::BytesOf("a screen saver")).string();
  const std::string own = Write("own.exe", given).string();
  int number = 0;
  for (const auto& c : cases) {
    const auto tree = folder_ / ("tree" + std::to_string(++number));
    std::filesystem::create_directories(tree / "shell");
    std::filesystem::create_directories(tree / "uninstall");
    const auto stub = Write("stub.exe", Stub());
    std::filesystem::rename(stub, tree / "shell" / "stub.exe");
    if (c.besideStub) {
      std::filesystem::rename(Write("u", beside), tree / "shell" / "saver-uninstall.exe");
    }
    if (c.inBuildTree) {
      std::filesystem::rename(Write("u", built), tree / "uninstall" / "saver-uninstall.exe");
    }
    const auto installer = tree / "t.exe";
    const CommandResult build =
        Saverpack("build --stub " + (tree / "shell" / "stub.exe").string() + " --title T --saver " +
                  saver + (c.option ? " --uninstaller " + own : "") + " -o " + installer.string());
    ASSERT_EQ(build.status, 0) << c.label << "\n" << build.errors;
    const auto out = tree / "out";
    const CommandResult extract = Saverpack("extract " + installer.string() + " " + out.string());
    ASSERT_EQ(extract.status, 0) << c.label << "\n" << extract.errors;
    EXPECT_EQ(Read(out / "001-companion"), test::BytesOf("; no settings\r\n")) << c.label;
    EXPECT_EQ(Read(out / "002-uninstaller"), c.expected) << c.label;
  }
}

TEST_F(SaverpackBuildTest, StorageFollowsTheOption) {
  Write("saver-uninstall.exe", test::BytesOf("uninstaller"));
  const std::string common =
      "build --stub " + Write("stub.exe", Stub()).string() + " --title T --saver " +
      Write("saver.scr", test::BytesOf(std::string(5000, 'x'))).string() + " --companion " +
      Write("noise.bin", test::PseudoRandomBytes(2000, 6)).string() + " -o " +
      (folder_ / "t.exe").string();
  const struct {
    const char* option;
    const char* saver;
    const char* companion;
  } cases[] = {
      {"", "compressed", "stored"},
      {"--store", "stored", "stored"},
      {"--compress", "compressed", "compressed"},
  };
  for (const auto& c : cases) {
    const CommandResult build = Saverpack(common + " " + c.option);
    ASSERT_EQ(build.status, 0) << c.option << build.errors;
    EXPECT_NE(build.output.find(std::string("    0  ") + c.saver), std::string::npos)
        << "option \"" << c.option << "\"\n"
        << build.output;
    EXPECT_NE(build.output.find(std::string("    1  ") + c.companion), std::string::npos)
        << "option \"" << c.option << "\"\n"
        << build.output;
  }
}

TEST_F(SaverpackBuildTest, RefusesAndWritesNothing) {
  pack::PeLayout signedLayout;
  signedLayout.sectionsBefore.push_back({".text", Bytes(16, 0xC3)});
  signedLayout.certificate = Bytes(32, 0x30);
  const std::string stub = Write("stub.exe", Stub()).string();
  const std::string signedStub = Write("signed.exe", pack::WritePeImage(signedLayout)).string();
  const std::string text = Write("notes.txt", test::BytesOf("not a program")).string();
  const std::string file = Write("file.bin", test::BytesOf("some bytes")).string();
  const std::string empty = Write("empty.bin", {}).string();
  const std::string out = (folder_ / "out.exe").string();
  const std::string saver = " --title T --saver " + file;
  // The project's uninstaller beside the stubs, so that each case fails for
  // its own reason; and a stub with none beside it or in the build tree.
  Write("saver-uninstall.exe", test::BytesOf("uninstaller"));
  std::filesystem::create_directories(folder_ / "alone" / "shell");
  const std::string lone = (folder_ / "alone" / "shell" / "stub.exe").string();
  std::filesystem::copy_file(stub, lone);
  // A folder in the output's place fails the last step, the rename.
  std::filesystem::create_directory(folder_ / "folder.exe");
  // Status 2 for a wrong command line, 1 for a wrong file.
  const struct {
    std::string label, arguments, message;
    int status = 1;
  } cases[] = {
      {"no --saver", "--stub " + stub + " --title T -o " + out, "--saver is required", 2},
      {"no -o", "--stub " + stub + saver, "-o is required", 2},
      {"no uninstaller beside the stub or in the build tree",
       "--stub " + lone + saver + " -o " + out,
       "no uninstaller: " + (folder_ / "alone" / "shell" / "saver-uninstall.exe").string() +
           " and " +
           (folder_ / "alone" / "shell" / ".." / "uninstall" / "saver-uninstall.exe").string() +
           " are not there; give one with --uninstaller FILE"},
      {"a kind that is not _, 0 or a letter",
       "--stub " + stub + saver + " --companion " + file + " --uninstaller " + file + " --media " +
           file + ",7 -o " + out,
       "must be _, 0 or a letter", 2},
      {"numbering base past 65535", "--stub " + stub + saver + " --numbering-base 65536 -o " + out,
       "not a number from 0 to 65535", 2},
      {"title of 261 bytes",
       "--stub " + stub + " --title " + std::string(261, 'T') + " --saver " + file + " -o " + out,
       "longer than 260 bytes"},
      {"an empty entry", "--stub " + stub + " --title T --saver " + empty + " -o " + out,
       "an empty file cannot be an entry"},
      {"a missing input", "--stub " + stub + " --title T --saver " + file + "x -o " + out,
       "cannot read the file"},
      {"a stub that is no program", "--stub " + text + saver + " -o " + out, "MZ header"},
      {"a signed stub", "--stub " + signedStub + saver + " -o " + out, "is signed"},
      {"an output that is a folder",
       "--stub " + stub + saver + " -o " + (folder_ / "folder.exe").string(),
       "cannot put the file in place"},
      {"an unknown option", "--stub " + stub + saver + " --colour blue -o " + out,
       "unknown option --colour", 2},
  };
  const std::set<std::string> before = Files();
  for (const auto& c : cases) {
    const CommandResult build = Saverpack("build " + c.arguments);
    EXPECT_EQ(build.status, c.status) << c.label;
    EXPECT_NE(build.errors.find(c.message), std::string::npos)
        << c.label << ": expected \"" << c.message << "\" in:\n"
        << build.errors;
    EXPECT_EQ(Files(), before) << c.label << ": something was written";
  }
}

}  // namespace
