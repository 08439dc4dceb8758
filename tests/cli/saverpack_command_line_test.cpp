// The habits of authors at a shell that saverpack's command line takes in
// its stride, one row each: several files after one option, a pattern,
// names given beside files, a word where the subcommand goes, standard input
// and output, a file that cannot be read and why, legacy texts. Each row is
// a shell command line, run in a folder with a stub, a screen saver and
// media files; a build's installer is listed afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/saverpack_fixture.h"

namespace {

using test::Bytes;
using test::CommandResult;

class SaverpackCommandLineTest : public test::SaverpackTest {
 protected:
  void SetUp() override {
    SaverpackTest::SetUp();
    Write("stub.exe", test::StandInStub());
    Write("saver.scr", test::StandInProgram(test::BytesOf("a screen saver")));
    Write("saverkit-uninstall.exe", test::StandInProgram(test::BytesOf("the uninstaller")));
    std::filesystem::create_directories(folder_ / "media");
    for (const char* name : {"media/c.wav", "media/a.wav", "media/b.mid", "media/.hidden.wav"}) {
      Write(name, test::BytesOf(std::string("sound of ") + name));
    }
    // "Café" and a line break as a Windows editor of code page 1252 wrote it.
    Write("legacy.txt", test::BytesOf("Caf\xE9\r\n"));
    Write("undefined.txt", test::BytesOf("ab\x81"));
    Write("secret.txt", test::BytesOf("for no one"));
    std::filesystem::permissions(folder_ / "secret.txt", std::filesystem::perms::none);
    ASSERT_EQ(Shell(std::string(kBuild) + " -o built.exe").status, 0);
  }

  // `command` in the test's folder, with saverpack on the PATH and, in
  // $AS_ANOTHER, what runs a program as a user other than root (for whom
  // every file is readable).
  CommandResult Shell(const std::string& command) const {
    const std::string programs = std::filesystem::path(SAVERPACK_PATH).parent_path().string();
    const std::string another =
        geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    return test::RunCommand("cd " + folder_.string() + " && PATH=" + programs +
                            ":$PATH AS_ANOTHER='" + another + "' && (" + command + ")");
  }

  static constexpr const char* kBuild =
      "saverpack build --stub stub.exe --title Aquarium --saver saver.scr";
};

// A media entry's row in the listing: its stored name and its kind.
std::string Entry(const std::string& name, char kind) {
  return name + std::string(17 - name.size(), ' ') + kind;
}

TEST_F(SaverpackCommandLineTest, TakesWhatAuthorsWrite) {
  const std::string build = kBuild;
  const std::string project = "title = \"Aquarium\"\nstub = \"stub.exe\"\nsaver = \"saver.scr\"\n";
  const struct {
    const char* habit;
    std::string command;
    int status;
    std::string said;                   // on stdout or stderr
    std::string projectFile = "";       // written as p.toml first, when given
    std::vector<std::string> listed{};  // in this order in `list out.exe`
  } rows[] = {
      {"--media takes several files",
       build + " --media media/a.wav media/b.mid -o out.exe",
       0,
       "",
       "",
       {"entries:        5", Entry("a.wav", '_'), Entry("b.mid", '_')}},
      {"so a shell pattern works",
       build + " --media media/*.wav -o out.exe",
       0,
       "",
       "",
       {"entries:        5", Entry("a.wav", '_'), Entry("c.wav", '_')}},
      {"FILE,KIND,NAME gives the stored name",
       build + " --media media/a.wav,k,reef.wav -o out.exe",
       0,
       "",
       "",
       {Entry("reef.wav", 'k')}},
      {"a file's own comma is kept before a kind", build + " --media media/a.wav,k,_ -o out.exe", 1,
       "media/a.wav,k: cannot read the file (no such file)"},
      {"a [[media]] folder: its files, hidden ones left out, in sorted order",
       "saverpack build p.toml -o out.exe",
       0,
       "",
       project + "[[media]]\nfiles = \"media\"\nkind = \"m\"\n",
       {"entries:        6", Entry("a.wav", 'm'), Entry("b.mid", 'm'), Entry("c.wav", 'm')}},
      {"a [[media]] pattern",
       "saverpack build p.toml -o out.exe",
       0,
       "",
       project + "[[media]]\nfiles = \"media/*.wav\"\n",
       {"entries:        5", Entry("a.wav", '_'), Entry("c.wav", '_')}},
      {"a pattern that names nothing, with its line", "saverpack build p.toml -o out.exe", 1,
       "p.toml:5: files: \"media/*.ogg\" names no file",
       project + "[[media]]\nfiles = \"media/*.ogg\"\n"},
      {"a name goes with file, not files", "saverpack build p.toml -o out.exe", 1,
       "p.toml:4: a [[media]] table with files gives each its own name",
       project + "[[media]]\nfiles = \"media\"\nname = \"x.wav\"\n"},
      {"a positional that is no project file", build + " saver.scr -o out.exe", 2,
       "saverpack: build: not a project file: saver.scr"},
      {"a misspelt subcommand", "saverpack biuld", 2,
       "saverpack: 'biuld' is not a command; did you mean 'build'?"},
      {"an unknown subcommand, --help after it", "saverpack frobnicate --help", 2,
       "saverpack: 'frobnicate' is not a command"},
      {"the parser's own errors name the program", "saverpack list built.exe --colour blue", 2,
       "saverpack: The following arguments were not expected"},
      {"no such file", "saverpack list none.exe", 1,
       "saverpack: none.exe: cannot read the file (no such file)"},
      {"a folder", build + " --media media -o out.exe", 1,
       "media: cannot read the file (it is a folder)"},
      {"no permission", "$AS_ANOTHER saverpack list secret.txt", 1,
       "secret.txt: cannot read the file (no permission to read it)"},
      {"a project file's value found wrong later names its line",
       "saverpack build p.toml -o out.exe", 1,
       "p.toml:1: --title \"CON\" is a name that Windows keeps for a device",
       "title = \"CON\"\nstub = \"stub.exe\"\nsaver = \"saver.scr\"\n"},
      {"a project file's missing file names its line", "saverpack build p.toml -o out.exe", 1,
       "p.toml:2: none.scr: cannot read the file (no such file)",
       "title = \"Aquarium\"\nsaver = \"none.scr\"\nstub = \"stub.exe\"\n"},
      {"UTF-8 is the text's default", build + " --text legacy.txt -o out.exe", 1,
       "legacy.txt: line 1, column 4: byte 0xE9 is not UTF-8"},
      {"--text-encoding takes a text in its code page",
       build + " --text legacy.txt "
               "--text-encoding 1252 -o out.exe",
       0,
       "",
       "",
       {"text:           6 bytes"}},
      {"and so does the project file's text-encoding",
       "saverpack build p.toml -o out.exe",
       0,
       "",
       project + "text = \"legacy.txt\"\ntext-encoding = 1252\n",
       {"text:           6 bytes"}},
      {"a byte the text's code page lacks",
       build + " --text undefined.txt --text-encoding 1252 "
               "-o out.exe",
       1, "undefined.txt: line 1, column 3: byte 0x81 is no character of code page 1252"},
      {"a text encoding that is none",
       build + " --text legacy.txt --text-encoding latin1 -o out.exe", 2,
       "the text encoding must be utf-8 or one of Windows' ANSI code pages"},
      {"characters outside ASCII are noted with the code page",
       "saverpack build --stub stub.exe --title Caf\xC3\xA9 --saver saver.scr -o out.exe", 0,
       "saverpack: note: the title, the text or a media name holds characters outside ASCII: "
       "they show right on Windows whose ANSI code page is 1252 (Western European)"},
      {"-o - writes the installer to standard output",
       build + " -o - > out.exe",
       0,
       "",
       "",
       {"entries:        3"}},
      {"but not to a terminal", "script -qec '" + build + " -o -' /dev/null", 2,
       "standard output, which is a terminal here"},
      {"list - reads standard input", "saverpack list - < built.exe", 0,
       "title:          Aquarium"},
      {"test - too", "saverpack test - < built.exe", 0, "standard input: sound (3 entries)"},
      {"a wrong kind is told as one", build + " --media media/a.wav,zz -o out.exe", 2,
       "--media media/a.wav,zz: the kind \"zz\" must be _, 0 or a letter"},
      {"list's help gives the exit statuses", "saverpack list --help", 0, "Exit status: 0 success"},
      {"extract's too", "saverpack extract --help", 0, "Exit status: 0 success"},
      {"try's too", "saverpack try --help", 0, "Exit status: "},
  };
  for (const auto& row : rows) {
    std::filesystem::remove(folder_ / "out.exe");
    if (!row.projectFile.empty()) Write("p.toml", test::BytesOf(row.projectFile));
    const CommandResult run = Shell(row.command);
    const std::string shown = run.output + run.errors;
    EXPECT_EQ(run.status, row.status) << row.habit << ":\n" << shown;
    EXPECT_NE(shown.find(row.said), std::string::npos)
        << row.habit << ": expected \"" << row.said << "\" in:\n"
        << shown;
    if (row.status != 0) {
      std::istringstream lines(run.errors);
      for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("saverpack: ", 0), 0u) << row.habit << ": " << line;
      }
    }
    if (row.listed.empty()) continue;
    const CommandResult list = Shell("saverpack list out.exe");
    ASSERT_EQ(list.status, 0) << row.habit << ": " << list.errors;
    std::size_t at = 0;
    for (const std::string& listed : row.listed) {
      at = list.output.find(listed, at);
      EXPECT_NE(at, std::string::npos) << row.habit << ": no \"" << listed << "\" in order in:\n"
                                       << list.output;
      if (at == std::string::npos) break;
    }
  }
}

// A file that is no installer is refused before the machine is touched: a
// machine folder that was not there is not made, and one that was is left
// as it was.
TEST_F(SaverpackCommandLineTest, TryLeavesNoTraceOfAFileThatIsNoInstaller) {
  const CommandResult fresh = Shell("saverpack try legacy.txt --machine fresh");
  EXPECT_EQ(fresh.status, 1) << fresh.errors;
  EXPECT_NE(fresh.errors.find("legacy.txt: not an installer"), std::string::npos) << fresh.errors;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "fresh"));

  // Cancel at the confirmation: nothing is written, which try's status says.
  ASSERT_EQ(Shell("saverpack try built.exe --machine used --answer cancel").status, 3);
  const CommandResult used = Shell("saverpack try legacy.txt --machine used");
  EXPECT_EQ(used.status, 1) << used.errors;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "used" / "c" / "SETUP" / "legacy.txt"));
}

}  // namespace
