// saver-run as a person runs it: packer-made installer files run whole on a
// machine folder that lasts from one run to the next.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "installer_image.h"
#include "support/command_fixture.h"

namespace {

struct RunResult {
  int status;
  std::string output;  // stdout, then stderr
};

RunResult SaverRun(const std::string& arguments) {
  const test::CommandResult run = test::RunCommand(std::string(SAVER_RUN_PATH) + " " + arguments);
  return {run.status, run.output + run.errors};
}

class SaverRunTest : public test::CommandTest {
 protected:
  // An installer of "Aquarium" with one media file, in the test's folder.
  std::string Installer(const std::string& media) {
    using Storage = pack::InstallerEntry::Storage;
    pack::InstallerLayout layout;
    layout.text = "Please read this first.";
    layout.title = "Aquarium";
    layout.entries = {
        {test::BytesOf(std::string(3000, 'S')), Storage::Compressed, "", 0},
        {test::BytesOf("companion"), Storage::Stored, "", 0},
        {test::BytesOf("uninstaller"), Storage::Stored, "", 0},
        {test::BytesOf(std::string(2000, 'w')), Storage::Stored, media, '_'},
    };
    const pack::Bytes bytes = pack::WriteInstallerFile(layout);
    const auto path = Write("aquarium.exe", bytes);
    return path.string();
  }
  std::string Machine() const { return (folder_ / "machine").string(); }
};

void ExpectShown(const std::string& output, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    EXPECT_NE(output.find(part), std::string::npos) << "missing: " << part << "\n" << output;
  }
}

// Confirmation, text, completion and closing dialog, all OK: the saver is
// installed, registered, made active and started.
TEST_F(SaverRunTest, FullRun) {
  const RunResult run = SaverRun(Installer("fish.wav") + " --machine " + Machine() +
                                 " --answer ok --answer ok --answer OK --answer ok");
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectShown(run.output,
              {"== message box: Aquarium Setup ==", "Install the screen saver \"Aquarium\"",
               "== dialog 106", "Please read this first.", "== dialog 103: Aquarium Setup ==",
               "Installed into C:\\WINDOWS\\", "== dialog 104", "C:\\SETUP\\aquarium.exe",
               "(the installer)", "C:\\WINDOWS\\Aquarium.scr", "3000 bytes",
               "C:\\WINDOWS\\Savers\\Data\\Aquarium\\INSTALL.LOG:\n  C:\\WINDOWS\\Aquarium.scr\n",
               "\"DisplayName\"=\"Aquarium screen saver\"",
               "[boot] SCRNSAVE.EXE): C:\\WINDOWS\\Aquarium.scr", "Screen saving: on",
               "Programs started:\n  C:\\WINDOWS\\Aquarium.scr (show command 5)",
               "Opened by the shell:\n  (none)"});
  EXPECT_EQ(run.output.find("simulation noticed"), std::string::npos) << run.output;
}

// A command number with a notification code in its high word, given in
// hexadecimal, leaves the closing dialog open; the OK after it closes it.
TEST_F(SaverRunTest, HexadecimalCommandNumbers) {
  const RunResult run =
      SaverRun(Installer("fish.wav") + " --machine " + Machine() +
               " --answer ok --answer ok --answer ok --answer 0x10001 --answer ok");
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectShown(run.output,
              {"command number: 0x10001\n[ OK ] [ Cancel ]  answer ok, cancel or a command "
               "number: ok\n",
               "Programs started:\n  C:\\WINDOWS\\Aquarium.scr (show command 5)"});
  EXPECT_EQ(run.output.find("simulation noticed"), std::string::npos) << run.output;
}

// The machine folder is the same computer the next time: the saver is there
// (and the question comes), and so is the registry the first run wrote.
TEST_F(SaverRunTest, SecondRunIsASecondInstallation) {
  const std::string installer = Installer("fish.wav");
  ASSERT_EQ(SaverRun(installer + " --machine " + Machine() +
                     " --answer ok --answer ok --answer ok --answer ok")
                .status,
            0);
  const RunResult run = SaverRun(installer + " --machine " + Machine() + " --answer no");
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectShown(run.output, {"== message box: Screen saver found ==", "[ Yes ] [ No ]",
                           "\"DisplayName\"=\"Aquarium screen saver\"",
                           "Screen saving: not changed", "Programs started:\n  (none)"});
  EXPECT_EQ(run.output.find("== dialog"), std::string::npos) << "stopped at the question";
}

// Answers from a file; a media file no device plays: the unplayable-formats
// message, declined, and nothing is made active or started.
TEST_F(SaverRunTest, AnswersFromAFileAndUnplayableMedia) {
  const auto answers = folder_ / "answers.txt";
  std::ofstream(answers) << "ok\nok\ncancel\nok\n";
  const RunResult run = SaverRun(Installer("fish.xyz") + " --machine " + Machine() + " --answers " +
                                 answers.string());
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectShown(run.output, {"== message box: Missing media support ==", ".xyz",
                           "Active screen saver (C:\\WINDOWS\\SYSTEM.INI [boot] SCRNSAVE.EXE): "
                           "(not set)",
                           "Programs started:\n  (none)", "Opened by the shell:\n  (none)"});
  EXPECT_EQ(run.output.find("simulation noticed"), std::string::npos) << run.output;
}

TEST_F(SaverRunTest, WrongCommandLines) {
  EXPECT_EQ(SaverRun("").status, 2);
  EXPECT_EQ(SaverRun(Installer("a.wav") + " --answer maybe").status, 2);
  EXPECT_EQ(SaverRun(Installer("a.wav") + " --answer ok --answers x").status, 2);
  EXPECT_EQ(SaverRun(Installer("a.wav") + " --windows-dir WINDOWS").status, 2);
  const RunResult missing = SaverRun((folder_ / "missing.exe").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("cannot read the file"), std::string::npos) << missing.output;
  // Names the machine cannot have: a device name as the Windows directory is
  // a wrong value; as the installer's own name, a file that cannot be run.
  const RunResult device =
      SaverRun(Installer("a.wav") + " --machine " + Machine() + " --windows-dir 'C:\\CON'");
  EXPECT_EQ(device.status, 2);
  EXPECT_NE(device.output.find("C:\\CON is no folder the machine can have"), std::string::npos)
      << device.output;
  std::filesystem::rename(Installer("a.wav"), folder_ / "con.exe");
  const RunResult named = SaverRun((folder_ / "con.exe").string() + " --machine " + Machine());
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.output.find("cannot name the installer C:\\SETUP\\con.exe"), std::string::npos)
      << named.output;
}

}  // namespace
