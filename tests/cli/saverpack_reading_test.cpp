// The packer's commands, run as a person runs them: the reading commands on
// installer files that the packer's library wrote, and build on stubs that
// its PE writer made, checked by the reading commands.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "packer/lib/installer_writer.h"
#include "packer/lib/pe_image_writer.h"
#include "platform/host/machine.h"
#include "support/command_fixture.h"
#include "support/damaged_installers.h"
#include "support/resource_file.h"
#include "support/saverpack_fixture.h"

namespace {

using test::Bytes;
using test::CommandResult;
using test::Saverpack;
using test::SaverpackTest;
using test::StandInProgram;
using test::StandInStub;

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
  layout.otherResources = test::InstallerResources();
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
  const CommandResult run = Saverpack("extract --flat " + installer.string() + " " + out.string());
  ASSERT_EQ(run.status, 0) << run.output;
  const char* const names[] = {"000-screen-saver", "001-companion", "002-uninstaller",
                               "003-fish.wav", "004-.._.._evil_x"};
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    EXPECT_EQ(Read(out / names[i]), layout.entries[i].bytes) << names[i];
  }
  // An outside name never reaches out of the folder: the entries, the
  // project file and the text are all there is.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out),
                          std::filesystem::directory_iterator()),
            7);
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
  const CommandResult run = Saverpack("extract --flat " + installer.string() + " " + out.string());
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(Read(out / "003-___"), test::BytesOf("dots"));
  EXPECT_EQ(Read(out / "004-wave_"), test::BytesOf("a wave"));
  EXPECT_NE(run.output.find((out / "004-wave_").string()), std::string::npos) << run.output;
}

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
      {"build", 2, "--title is required"},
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
  // A tool that appended bytes after the packer wrote the CheckSum.
  Bytes appended = sound;
  const Bytes overlay = test::BytesOf("appended by another tool");
  appended.insert(appended.end(), overlay.begin(), overlay.end());
  // The two copies of a media file share their bytes, stored and compressed.
  pack::InstallerLayout copies = Aquarium();
  copies.entries.push_back(copies.entries[3]);
  copies.entries.push_back(copies.entries[2]);
  // Sound to the installer's check, but packed into a program without the
  // installer's resources, as into a screen saver given as the stub.
  pack::InstallerLayout notTheStub = Aquarium();
  notTheStub.otherResources.clear();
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
      {"bytes appended after the CheckSum was written", appended, 1,
       "damaged: the file does not match its PE checksum (changed or damaged on its way)"},
      {"cut short", cut, 1, "run past the end of the file"},
      {"a decoded size the stored bytes do not give", tooLarge, 1,
       "entry 3 (media) cannot be written whole"},
      {"the bare stub", test::StandInStub(), 1, "not an installer"},
      {"another program than the stub", pack::WriteInstallerFile(notTheStub), 1,
       "its program is not the installer stub: it has no program icon (icon 101), no "
       "installation dialog (dialog 103 with its text 1001), no closing dialog (dialog 104) and "
       "no text dialog (dialog 106 with its edit control 1009); on Windows it would run as that "
       "program and install nothing"},
  };
  for (const Case& c : cases) {
    const auto path = Write("tested.exe", c.file);
    const CommandResult run = Saverpack("test " + path.string());
    EXPECT_EQ(run.status, c.status) << c.why << ": " << run.errors;
    EXPECT_NE((run.output + run.errors).find(c.said), std::string::npos)
        << c.why << ": " << run.output << run.errors;
  }
}

// test on every damage of the table that the installer's own check is tested
// on: status 1, the file named with the first fault found (for a changed
// byte, the CheckSum, before any entry is written), and status 0 for the
// sound file.
TEST_F(SaverpackReadingTest, TestFindsEveryDamageOfTheInstallersTable) {
  sim::ResetMachine(folder_ / "machine");  // where the table finds the file's parts
  const std::map<InstallerFileState, std::string> said = {
      {InstallerSound, ": sound (5 entries)"},
      {InstallerWithoutPayload, ": not an installer (no payload found in the file)"},
      {InstallerCatalogueCut,
       ": not an installer, or one cut short: its first resource holds no catalogue that ends "
       "inside the file"},
      {InstallerEntryOutside,
       ": not an installer, or one cut short: an entry's stored bytes run past the end of the "
       "file"},
      {InstallerChecksumWrong, ": damaged: the file does not match its PE checksum"},
  };
  const std::vector<test::Damage> damages = test::DamagedInstallers();
  ASSERT_FALSE(damages.empty());
  for (const test::Damage& d : damages) {
    const auto path = Write("tested.exe", d.file);
    const CommandResult run = Saverpack("test " + path.string());
    const bool sound = d.withChecksum == InstallerSound;
    EXPECT_EQ(run.status, sound ? 0 : 1) << d.damage << ": " << run.errors;
    const std::string& shown = sound ? run.output : run.errors;
    EXPECT_NE(shown.find(path.string() + said.at(d.withChecksum)), std::string::npos)
        << d.damage << ": " << shown;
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

// The bare stub is no installer, and a file cut short cannot be told from
// it: its first resource does not read as a payload, so there is nothing to
// list or extract. An entry that cannot be decoded whole (its size forged to
// 2 GiB, the CheckSum then wrong) fails the extraction at once, with no file
// of it left.
TEST_F(SaverpackReadingTest, BareStubAndDamagedEntries) {
  const Bytes sound = pack::WriteInstallerFile(Aquarium());
  Bytes cut = sound;
  cut.resize(cut.size() - 5);  // inside the last entry, stored
  for (const auto& [name, file] : {std::pair{"stub.exe", StandInStub()}, {"cut.exe", cut}}) {
    const auto path = Write(name, file);
    for (const std::string& command :
         {"list " + path.string(), "extract " + path.string() + " " + (folder_ / "x").string()}) {
      const CommandResult run = Saverpack(command);
      EXPECT_EQ(run.status, 1) << command;
      EXPECT_NE(run.errors.find(path.string() + ": not an installer"), std::string::npos)
          << command << ": " << run.errors;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ / "x"));

  const std::string name = "fish.wav";
  const auto record = std::search(sound.begin(), sound.end(), name.begin(), name.end());
  ASSERT_NE(record, sound.end());
  Bytes forged = sound;
  const auto decodedSize = static_cast<std::size_t>(record - sound.begin()) - 4;
  for (std::size_t i = 0; i < 4; ++i) forged[decodedSize + i] = i == 3 ? 0x7F : 0xF0;
  const auto installer = Write("damaged.exe", forged);
  const auto out = folder_ / "out";
  const CommandResult run = Saverpack("extract --flat " + installer.string() + " " + out.string());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("cannot be written whole"), std::string::npos) << run.errors;
  EXPECT_FALSE(std::filesystem::exists(out / "003-fish.wav"));
}

// The sound files that the packer does not make (the payload under a
// numeric type with no CheckSum, a resource size that covers the payload's
// header alone, a terminating record's decodedSize near 4 GiB) are read as
// the installer reads them: listed, tested sound and extracted byte for
// byte.
TEST_F(SaverpackReadingTest, SoundFilesThePackerDoesNotMake) {
  sim::ResetMachine(folder_ / "machine");  // where the variants find the file's parts
  for (const test::SoundVariant& variant : test::SoundVariants()) {
    const auto path = Write("variant.exe", variant.file);
    const CommandResult listed = Saverpack("list " + path.string());
    EXPECT_EQ(listed.status, 0) << variant.what << ": " << listed.errors;
    EXPECT_NE(listed.output.find("fish.wav"), std::string::npos) << variant.what;
    const CommandResult tested = Saverpack("test " + path.string());
    EXPECT_EQ(tested.status, 0) << variant.what << ": " << tested.errors;
    EXPECT_NE(tested.output.find(path.string() + ": sound (5 entries)"), std::string::npos)
        << variant.what << ": " << tested.output;
    const auto out = folder_ / "out";
    std::filesystem::remove_all(out);
    const CommandResult extracted =
        Saverpack("extract --flat " + path.string() + " " + out.string());
    EXPECT_EQ(extracted.status, 0) << variant.what << ": " << extracted.errors;
    EXPECT_EQ(Read(out / "003-fish.wav"), Bytes(5000, 'w')) << variant.what;
    EXPECT_EQ(Read(out / "000-screen-saver"), test::PseudoRandomBytes(3000, 1)) << variant.what;
  }
}

TEST_F(SaverpackBuildTest, ListAndExtractGiveBackWhatWasBuilt) {
  const Bytes saver = StandInProgram(test::BytesOf(std::string(6000, 's') + "saver"));
  const Bytes companion = test::PseudoRandomBytes(3000, 4);  // does not compress
  const Bytes uninstaller = StandInProgram(test::BytesOf("uninstaller program"));
  const Bytes fish = test::BytesOf(std::string(20000, 'w') + "end");
  const Bytes clip = test::PseudoRandomBytes(700, 5);
  const std::string stub = Write("setup-stub.exe", test::StandInStub()).string();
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
  const std::string saverRow = std::to_string(saver.size()) + "  screen saver";
  for (const char* row : {"title:          Aquarium\n", "text:           23 bytes\n",
                          "numbering base: 7\n", "entries:        5\n", saverRow.c_str(),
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
  // Where the installer puts them, below the Windows directory.
  const auto data = out / "Savers" / "Data" / "Aquarium";
  EXPECT_EQ(Read(out / "Aquarium.scr"), saver);
  EXPECT_EQ(Read(data / "Aquarium.dat"), companion);
  EXPECT_EQ(Read(data / "UNINSTAL.EXE"), uninstaller);
  EXPECT_EQ(Read(data / "Extra0007fish.wav"), fish);
  EXPECT_EQ(Read(data / "Media_0008a_very_long.avi"), clip);
}

// Without --companion the installer gets a placeholder for the companion
// file; without --uninstaller the project's uninstaller, found beside the stub
// or where the Windows build puts it (../uninstall/ from the stub's folder),
// the first of the two that is there. --uninstaller replaces it.
TEST_F(SaverpackBuildTest, CarriesTheProjectsUninstallerAndAPlaceholderCompanion) {
  const Bytes beside = StandInProgram(test::BytesOf("the uninstaller beside the stub"));
  const Bytes built = StandInProgram(test::BytesOf("the uninstaller of the build tree"));
  const Bytes given = StandInProgram(test::BytesOf("the author's own uninstaller"));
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
  const std::string saver =
      Write("saver.scr", StandInProgram(test::BytesOf("a screen saver"))).string();
  const std::string own = Write("own.exe", given).string();
  int number = 0;
  for (const auto& c : cases) {
    const auto tree = folder_ / ("tree" + std::to_string(++number));
    std::filesystem::create_directories(tree / "shell");
    std::filesystem::create_directories(tree / "uninstall");
    const auto stub = Write("stub.exe", test::StandInStub());
    std::filesystem::rename(stub, tree / "shell" / "stub.exe");
    if (c.besideStub) {
      std::filesystem::rename(Write("u", beside), tree / "shell" / "saverkit-uninstall.exe");
    }
    if (c.inBuildTree) {
      std::filesystem::rename(Write("u", built), tree / "uninstall" / "saverkit-uninstall.exe");
    }
    const auto installer = tree / "t.exe";
    const CommandResult build =
        Saverpack("build --stub " + (tree / "shell" / "stub.exe").string() + " --title T --saver " +
                  saver + (c.option ? " --uninstaller " + own : "") + " -o " + installer.string());
    ASSERT_EQ(build.status, 0) << c.label << "\n" << build.errors;
    const auto out = tree / "out";
    const CommandResult extract =
        Saverpack("extract --flat " + installer.string() + " " + out.string());
    ASSERT_EQ(extract.status, 0) << c.label << "\n" << extract.errors;
    EXPECT_EQ(Read(out / "001-companion"), test::BytesOf("; no settings\r\n")) << c.label;
    EXPECT_EQ(Read(out / "002-uninstaller"), c.expected) << c.label;
  }
}

TEST_F(SaverpackBuildTest, StorageFollowsTheOption) {
  Write("saverkit-uninstall.exe", StandInProgram(test::BytesOf("uninstaller")));
  const std::string common =
      "build --stub " + Write("stub.exe", test::StandInStub()).string() + " --title T --saver " +
      Write("saver.scr", StandInProgram(Bytes(5000, 'x'))).string() + " --companion " +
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

// Runs `command` (a shell command line) with a pseudo-terminal as its
// standard input, output and error, giving its exit status and everything it
// wrote to the terminal.
CommandResult RunOnTerminal(const std::string& command) {
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child < 0) return {-1, "", "cannot open a pseudo-terminal"};
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  std::array<char, 4096> buffer;
  // The read fails (EIO) once the program has closed its end.
  for (ssize_t got; (got = read(terminal, buffer.data(), buffer.size())) > 0;) {
    shown.append(buffer.data(), static_cast<std::size_t>(got));
  }
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown, ""};
}

// The build's progress: nothing on stderr when it is a pipe; on a terminal,
// for a build that takes more than a moment, one line drawn again in place
// at most a few times a second with the entry and the share of the bytes
// done, wiped at the end; for one over at once, nothing.
TEST_F(SaverpackBuildTest, ShowsProgressOnATerminalOnly) {
  Write("saverkit-uninstall.exe", StandInProgram(test::BytesOf("uninstaller")));
  // Random bytes are the slowest to compress: about 2 s in the sanitized build.
  Bytes waveOfNoise = test::PseudoRandomBytes(600000, 8);
  const std::string riff("RIFF\0\0\0\0WAVE", 12);
  std::copy(riff.begin(), riff.end(), waveOfNoise.begin());
  const std::string build =
      std::string(SAVERPACK_PATH) + " build --stub " + Write("stub.exe", StandInStub()).string() +
      " --title T --saver " + Write("saver.scr", StandInProgram(test::BytesOf("saver"))).string() +
      " --media " + Write("big.wav", waveOfNoise).string() + " -o " + (folder_ / "t.exe").string();
  const CommandResult piped = test::RunCommand(build);
  ASSERT_EQ(piped.status, 0) << piped.errors;
  EXPECT_EQ(piped.errors, "");

  const auto started = std::chrono::steady_clock::now();
  const CommandResult run = RunOnTerminal(build + " >/dev/null");
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string& shown = run.output;
  const std::string line = "\rsaverpack: packing entry 3 (big.wav), ";
  std::size_t draws = 0;
  for (std::size_t at = shown.find(line); at != std::string::npos; at = shown.find(line, at + 1)) {
    ++draws;
  }
  if (took.count() > 1.0) {
    EXPECT_GE(draws, 1u) << shown;
    EXPECT_LE(static_cast<double>(draws), took.count() * 4 + 1) << shown;
    EXPECT_NE(shown.find("% of the bytes done"), std::string::npos) << shown;
    // The last thing on the terminal wipes the widest line drawn.
    const std::size_t lastLine = shown.rfind(line);
    const std::size_t wipe = shown.find('\r', lastLine + 1);
    ASSERT_NE(wipe, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(wipe), "\r" + std::string(wipe - lastLine - 1, ' ') + "\r") << shown;
  } else if (took.count() < 0.4) {
    EXPECT_EQ(shown, "") << "a build of " << took.count() << " s";
  }
}

TEST_F(SaverpackBuildTest, RefusesAndWritesNothing) {
  pack::PeLayout signedLayout;
  signedLayout.sectionsBefore.push_back({".text", Bytes(16, 0xC3)});
  signedLayout.certificate = Bytes(32, 0x30);
  signedLayout.resources = test::InstallerResources();
  // A screen saver as the sample saver is made: its name in a string table,
  // none of the installer program's resources.
  pack::PeLayout saverLayout;
  saverLayout.sectionsBefore.push_back({".text", Bytes(16, 0xC3)});
  saverLayout.resources = {{std::uint16_t{6}, std::uint16_t{1}, 0x0409, test::BytesOf("Saver")}};
  const std::string stub = Write("stub.exe", test::StandInStub()).string();
  const std::string saverAsStub = Write("aurora.scr", pack::WritePeImage(saverLayout)).string();
  const std::string signedStub = Write("signed.exe", pack::WritePeImage(signedLayout)).string();
  const std::string text = Write("notes.txt", test::BytesOf("not a program")).string();
  const std::string file = Write("file.bin", test::BytesOf("some bytes")).string();
  const std::string program = Write("saver.scr", StandInProgram(Bytes(16, 0xC3))).string();
  const std::string empty = Write("empty.bin", {}).string();
  const std::string out = (folder_ / "out.exe").string();
  const std::string saver = " --title T --saver " + program;
  // The project's uninstaller beside the stubs, so that each case fails for
  // its own reason; and a stub with none beside it or in the build tree.
  Write("saverkit-uninstall.exe", StandInProgram(test::BytesOf("uninstaller")));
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
       "no uninstaller: " + (folder_ / "alone" / "shell" / "saverkit-uninstall.exe").string() +
           ", " +
           (folder_ / "alone" / "shell" / ".." / "uninstall" / "saverkit-uninstall.exe").string() +
           " and ",
       2},
      {"a kind that is not _, 0 or a letter",
       "--stub " + stub + saver + " --companion " + file + " --uninstaller " + file + " --media " +
           file + ",7 -o " + out,
       "must be _, 0 or a letter", 2},
      {"numbering base past 65535", "--stub " + stub + saver + " --numbering-base 65536 -o " + out,
       "not in range 0 to 65535", 2},
      {"title of 261 bytes",
       "--stub " + stub + " --title " + std::string(261, 'T') + " --saver " + file + " -o " + out,
       "longer than 260 bytes"},
      {"an empty entry", "--stub " + stub + " --title T --saver " + empty + " -o " + out,
       "an empty file cannot be an entry"},
      {"a missing input", "--stub " + stub + " --title T --saver " + file + "x -o " + out,
       "cannot read the file"},
      {"a stub that is no program", "--stub " + text + saver + " -o " + out, "MZ header"},
      {"a signed stub", "--stub " + signedStub + saver + " -o " + out, "is signed"},
      {"a screen saver as the stub", "--stub " + saverAsStub + saver + " -o " + out,
       saverAsStub + ": not the installer program: it has no program icon (icon 101), no "
                     "installation dialog (dialog 103 with its text 1001), no closing dialog "
                     "(dialog 104) and no text dialog (dialog 106 with its edit control 1009)"},
      {"an output that is a folder",
       "--stub " + stub + saver + " -o " + (folder_ / "folder.exe").string(),
       "cannot put the file in place"},
      {"an unknown option", "--stub " + stub + saver + " --colour blue -o " + out,
       "not expected: --colour", 2},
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
