// saverpack build's command line as a person writes it: the project file,
// the exit statuses of a wrong command line, and the program's -q and -v.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/saverpack_fixture.h"

namespace {

using test::Bytes;
using test::CommandResult;
using test::Saverpack;
using SaverpackProjectTest = test::SaverpackTest;
using SaverpackUsageTest = test::SaverpackTest;
using SaverpackCacheTest = test::SaverpackTest;

// The project file's folder is not the current one: its relative paths are
// taken from its folder, an option beside it replaces its key, and a media
// table's name is the stored name.
TEST_F(SaverpackProjectTest, BuildsFromTheProjectFile) {
  const auto project = folder_ / "project";
  std::filesystem::create_directories(project / "media");
  // Their beginnings are those of a WAV and of an AVI file, which the media
  // devices open.
  const Bytes fish =
      test::BytesOf(std::string("RIFF\0\0\0\0WAVE", 12) + std::string(19988, 'w') + "end");
  Bytes clip = test::PseudoRandomBytes(700, 5);
  const std::string riff("RIFF\0\0\0\0AVI ", 12);
  std::copy(riff.begin(), riff.end(), clip.begin());
  Write("project/stub.exe", test::StandInStub());
  Write("project/saver.scr", test::StandInProgram(test::BytesOf("a screen saver")));
  Write("project/remove.exe", test::StandInProgram(test::BytesOf("the uninstaller")));
  Write("project/licence.txt", test::BytesOf("Please read this first."));
  Write("project/media/fish.wav", fish);
  Write("project/media/a_very_long_clip_name.avi", clip);
  const auto file = Write("project/aquarium.toml", test::BytesOf(R"(title = "Aquarium"
stub = "stub.exe"
text = "licence.txt"
saver = "saver.scr"
uninstaller = "remove.exe"
numbering-base = 7
storage = "stored"
codepage = 1250
output = "aquarium.exe"

[[media]]
file = "media/fish.wav"
kind = "k"

[[media]]
file = "media/a_very_long_clip_name.avi"
name = "clip.avi"
kind = "0"
)"));
  const CommandResult build = Saverpack("build " + file.string() + " --numbering-base 9");
  ASSERT_EQ(build.status, 0) << build.errors;
  EXPECT_EQ(build.errors, "");  // the given name is not cut, so not warned about
  const auto installer = project / "aquarium.exe";
  const CommandResult list = Saverpack("list " + installer.string());
  ASSERT_EQ(list.status, 0) << list.errors;
  for (const char* row :
       {"title:          Aquarium\n", "text:           23 bytes\n", "numbering base: 9\n",
        "entries:        5\n", "20003       20003  media         fish.wav         k",
        "700         700  media         clip.avi         0"}) {
    EXPECT_NE(list.output.find(row), std::string::npos) << "missing " << row << "\n" << list.output;
  }
  EXPECT_EQ(list.output.find("compressed"), std::string::npos) << list.output;
  const auto out = folder_ / "out";
  ASSERT_EQ(Saverpack("extract --flat " + installer.string() + " " + out.string()).status, 0);
  EXPECT_EQ(Read(out / "002-uninstaller"), test::StandInProgram(test::BytesOf("the uninstaller")));
  EXPECT_EQ(Read(out / "004-clip.avi"), clip);

  // --media options replace the file's list; the flag's file is taken from
  // the current folder, not the project's.
  const auto other = Write("other.mid", test::BytesOf("midi"));
  const CommandResult replaced = Saverpack("build " + file.string() + " --media " + other.string() +
                                           ",m -o " + (folder_ / "two.exe").string());
  ASSERT_EQ(replaced.status, 0) << replaced.errors;
  EXPECT_NE(replaced.output.find("entries:        4\n"), std::string::npos) << replaced.output;
  EXPECT_NE(replaced.output.find("other.mid        m"), std::string::npos) << replaced.output;
}

// A wrong project file is a wrong file (status 1), named with the line at
// fault; nothing is written.
TEST_F(SaverpackProjectTest, ProjectFileFaultsNameTheLine) {
  Write("stub.exe", test::StandInStub());
  Write("saver.scr", test::StandInProgram(test::BytesOf("a screen saver")));
  Write("saverkit-uninstall.exe", test::StandInProgram(test::BytesOf("the uninstaller")));
  const std::string head = "stub = \"stub.exe\"\nsaver = \"saver.scr\"\noutput = \"t.exe\"\n";
  const struct {
    const char* label;
    std::string text;
    std::string message;
  } cases[] = {
      {"a syntax error", head + "title = \"T\n", "p.toml:4: "},
      {"a key of the wrong type", head + "title = \"T\"\nnumbering-base = \"seven\"\n",
       "p.toml:5: numbering-base must be a whole number from 0 to 65535"},
      {"a number out of range", head + "title = \"T\"\nnumbering-base = 65536\n",
       "p.toml:5: numbering-base must be a whole number from 0 to 65535"},
      {"a misspelt key", head + "titel = \"T\"\n", "p.toml:4: unknown key \"titel\""},
      {"werror is a flag only", head + "title = \"T\"\nwerror = true\n",
       "p.toml:5: unknown key \"werror\""},
      {"a path that is a number", "saver = 3\n", "p.toml:1: saver must be a string"},
      {"a storage word", head + "storage = \"squeezed\"\n",
       "p.toml:4: storage must be \"smaller\", \"stored\" or \"compressed\""},
      {"a bad kind", head + "title = \"T\"\n\n[[media]]\nfile = \"saver.scr\"\nkind = \"7\"\n",
       "p.toml:8: kind must be \"_\", \"0\" or a letter"},
      {"a media table without a file", head + "title = \"T\"\n\n[[media]]\nkind = \"k\"\n",
       "p.toml:6: a [[media]] table needs a file"},
      {"a misspelt media key",
       head + "title = \"T\"\n[[media]]\nfile = \"saver.scr\"\nkinds = \"k\"\n",
       "p.toml:7: unknown key \"kinds\" in [[media]]"},
      {"media that is not a list of tables", head + "title = \"T\"\nmedia = \"saver.scr\"\n",
       "p.toml:5: media must be a list of [[media]] tables"},
  };
  for (const auto& c : cases) {
    const auto project = Write("p.toml", test::BytesOf(c.text));
    const auto before = Files();
    const CommandResult build = Saverpack("build " + project.string());
    EXPECT_EQ(build.status, 1) << c.label << ": " << build.errors;
    EXPECT_NE(build.errors.find(project.string() + ":"), std::string::npos)
        << c.label << ": " << build.errors;
    EXPECT_NE(build.errors.find(c.message), std::string::npos)
        << c.label << ": expected \"" << c.message << "\" in:\n"
        << build.errors;
    EXPECT_EQ(Files(), before) << c.label << ": something was written";
  }
  const CommandResult missing = Saverpack("build " + (folder_ / "none.toml").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.errors.find((folder_ / "none.toml").string() + ": cannot read the file"),
            std::string::npos)
      << missing.errors;
}

// A wrong command line is status 2, said before anything is read whole or
// written: no output, and every input as it was.
TEST_F(SaverpackUsageTest, WrongCommandLinesAreStatusTwo) {
  const std::map<std::string, Bytes> inputs = {
      {"stub.exe", test::StandInStub()},
      {"saver.scr", test::StandInProgram(test::BytesOf("a screen saver"))},
      {"saverkit-uninstall.exe",
       test::StandInProgram(test::BytesOf("the uninstaller beside the stub"))},
      {"own.exe", test::StandInProgram(test::BytesOf("another uninstaller"))},
      {"licence.txt", test::BytesOf("a text")},
      {"saver.dat", test::BytesOf("settings")},
      {"fish.wav", test::BytesOf("a wave")},
      {"p.toml", test::BytesOf("title = \"T\"\nsaver = \"saver.scr\"\n")},
  };
  for (const auto& [name, bytes] : inputs) Write(name, bytes);
  const auto in = [&](const std::string& name) { return (folder_ / name).string(); };
  const std::string inFolder = (folder_ / ".").string() + "/";
  const std::string stub = " --stub " + in("stub.exe");
  const std::string common = stub + " --title T --saver " + in("saver.scr");
  const std::string out = " -o " + in("t.exe");
  const std::string all = common + " --text " + in("licence.txt") + " --companion " +
                          in("saver.dat") + " --media " + in("fish.wav") + ",k";
  const struct {
    std::string label, arguments, message;
  } cases[] = {
      {"an unknown option", common + " --colour blue" + out, "--colour"},
      {"no --title", stub + " --saver " + in("saver.scr") + out, "--title is required"},
      {"no --saver", stub + " --title T" + out, "--saver is required"},
      {"no -o", common, "-o is required"},
      {"no -o beside a project file", stub + " " + in("p.toml"), "-o is required (or its key in"},
      {"a numbering base that is no number", common + " --numbering-base seven" + out,
       "--numbering-base"},
      {"a numbering base past 65535", common + " --numbering-base 65536" + out, "65535"},
      {"a kind that is not _, 0 or a letter", common + " --media " + in("fish.wav") + ",7" + out,
       "must be _, 0 or a letter"},
      {"--store with --compress", common + " --store --compress" + out, "excludes"},
      {"a code page past 65535", common + " --codepage 70000" + out, "--codepage"},
      {"-o naming the stub", all + " -o " + inFolder + "stub.exe", "is the stub"},
      {"-o naming the saver", all + " -o " + inFolder + "saver.scr", "is the screen saver"},
      {"-o naming the text", all + " -o " + inFolder + "licence.txt", "is the text"},
      {"-o naming the companion", all + " -o " + in("saver.dat"), "is the companion file"},
      {"-o naming a media file", all + " -o " + in("fish.wav"), "is a media file"},
      {"-o naming the found uninstaller", all + " -o " + in("saverkit-uninstall.exe"),
       "is the uninstaller"},
      {"-o naming the given uninstaller",
       all + " --uninstaller " + in("own.exe") + " -o " + inFolder + "own.exe",
       "is the uninstaller"},
      {"-o naming the project file", stub + " " + in("p.toml") + " -o " + in("p.toml"),
       "is the project file"},
  };
  for (const auto& c : cases) {
    const CommandResult build = Saverpack("build" + c.arguments);
    EXPECT_EQ(build.status, 2) << c.label << ": " << build.errors;
    EXPECT_NE(build.errors.find(c.message), std::string::npos)
        << c.label << ": expected \"" << c.message << "\" in:\n"
        << build.errors;
    EXPECT_EQ(build.output, "") << c.label;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "t.exe")) << c.label;
    EXPECT_EQ(Files().size(), inputs.size()) << c.label << ": something was written";
    for (const auto& [name, bytes] : inputs) EXPECT_EQ(Read(folder_ / name), bytes) << c.label;
  }

  // Named from the current folder, x and ./x are one file too.
  const CommandResult relative =
      test::RunCommand("cd " + folder_.string() + " && " + SAVERPACK_PATH +
                       " build --stub stub.exe --title T --saver saver.scr -o ./saver.scr");
  EXPECT_EQ(relative.status, 2) << relative.errors;
  EXPECT_NE(relative.errors.find("is the screen saver"), std::string::npos) << relative.errors;
  EXPECT_EQ(Read(folder_ / "saver.scr"), inputs.at("saver.scr"));

  // This saverpack is not installed: with no --stub it says where it looked.
  const CommandResult noStub = Saverpack("build --title T --saver " + in("saver.scr") + out);
  EXPECT_EQ(noStub.status, 2);
  EXPECT_NE(noStub.errors.find("share/saverkit/saverkit-setup-stub.exe is not there"),
            std::string::npos)
      << noStub.errors;
  EXPECT_NE(noStub.errors.find("--stub"), std::string::npos) << noStub.errors;
}

// -q and -v are the program's, before or after the subcommand: -q leaves on
// stdout only what was asked for, -v names every step on stderr.
TEST_F(SaverpackUsageTest, QuietAndVerbose) {
  Write("saverkit-uninstall.exe", test::StandInProgram(test::BytesOf("the uninstaller")));
  const std::string stub = Write("stub.exe", test::StandInStub()).string();
  const std::string saver =
      Write("saver.scr", test::StandInProgram(test::BytesOf(std::string(5000, 's')))).string();
  const std::string installer = (folder_ / "t.exe").string();
  const std::string build =
      "build --stub " + stub + " --title T --saver " + saver + " -o " + installer;
  for (const std::string& arguments : {"-q " + build, build + " -q", build + " --quiet"}) {
    const CommandResult run = Saverpack(arguments);
    EXPECT_EQ(run.status, 0) << arguments << ": " << run.errors;
    EXPECT_EQ(run.output, "") << arguments;
    EXPECT_EQ(run.errors, "") << arguments;
  }
  for (const std::string& arguments : {"-v " + build, build + " -v"}) {
    const CommandResult run = Saverpack(arguments);
    ASSERT_EQ(run.status, 0) << arguments << ": " << run.errors;
    EXPECT_NE(run.output.find("built " + installer), std::string::npos) << arguments;
    const std::string steps[] = {
        "reading " + stub,
        "reading " + saver,
        "writing " + folder_.string() + "/.t.exe.",
        "checking " + folder_.string() + "/.t.exe.",
        "entry 0 (screen saver): " + std::to_string(std::filesystem::file_size(saver)) +
            " bytes, compressed to",
        "entry 1 (companion): 15 bytes, stored",
        "renaming "};
    for (const std::string& step : steps) {
      EXPECT_NE(run.errors.find("saverpack: " + step), std::string::npos)
          << arguments << ": no \"" << step << "\" in:\n"
          << run.errors;
    }
  }
  const CommandResult extract =
      Saverpack("extract -q --flat " + installer + " " + (folder_ / "x").string());
  EXPECT_EQ(extract.status, 0);
  EXPECT_EQ(extract.output, "");
  EXPECT_TRUE(std::filesystem::exists(folder_ / "x" / "000-screen-saver"));
  const CommandResult list = Saverpack("-q list " + installer);
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.output.find("entries:        3\n"), std::string::npos) << list.output;
  EXPECT_EQ(Saverpack("-q -v list " + installer).status, 2);

  // --werror: the warning of a media name that is cut is a fault, and
  // nothing is written.
  const std::string media = Write("a_very_long_clip_name.avi", test::BytesOf("clip")).string();
  std::filesystem::remove(installer);
  const CommandResult strict = Saverpack(build + " --werror --media " + media);
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.errors.find("longer than 15 bytes"), std::string::npos) << strict.errors;
  EXPECT_FALSE(std::filesystem::exists(installer));
}

// With --cache, a rebuild takes the streams of the unchanged entries from the
// folder and compresses only the file that changed (-v says which), and
// every build writes the file that a build without the cache writes.
TEST_F(SaverpackCacheTest, RebuildCompressesOnlyWhatChanged) {
  Write("stub.exe", test::StandInStub());
  Write("saverkit-uninstall.exe", test::StandInProgram(test::BytesOf(std::string(3000, 'u'))));
  Write("saver.scr", test::StandInProgram(test::BytesOf(std::string(5000, 's'))));
  Write("fish.wav", test::BytesOf(std::string(40000, 'w') + "fish"));
  Write("tune.mid", test::BytesOf(std::string(30000, 'm') + "tune"));
  const std::string build = "build --stub " + (folder_ / "stub.exe").string() +
                            " --title T --saver " + (folder_ / "saver.scr").string() + " --media " +
                            (folder_ / "fish.wav").string() + " --media " +
                            (folder_ / "tune.mid").string() + " -o ";
  const std::string cached = " -v --cache " + (folder_ / "cache").string();
  // How -v says each compressed entry's stored bytes were had: entry 1, the
  // placeholder companion, is stored as it is.
  const auto expectOrigins = [](const CommandResult& run, const std::string& build0,
                                const std::string& build4) {
    ASSERT_EQ(run.status, 0) << run.errors;
    for (const char* entry : {"0", "2", "3", "4"}) {
      const std::size_t at = run.errors.find(std::string("saverpack: entry ") + entry + " (");
      ASSERT_NE(at, std::string::npos) << run.errors;
      const std::string line = run.errors.substr(at, run.errors.find('\n', at) - at);
      EXPECT_TRUE(line.ends_with(std::string(entry) == "4" ? build4 : build0)) << line;
    }
  };
  const std::string compressed = "bytes, compressed";
  const std::string fromCache = "bytes, its stream taken from the cache";

  ASSERT_EQ(Saverpack(build + (folder_ / "fresh.exe").string()).status, 0);
  expectOrigins(Saverpack(build + (folder_ / "first.exe").string() + cached), compressed,
                compressed);
  expectOrigins(Saverpack(build + (folder_ / "second.exe").string() + cached), fromCache,
                fromCache);
  const Bytes fresh = Read(folder_ / "fresh.exe");
  EXPECT_TRUE(Read(folder_ / "first.exe") == fresh);
  EXPECT_TRUE(Read(folder_ / "second.exe") == fresh);

  Write("tune.mid", test::BytesOf(std::string(30000, 'm') + "tuned"));
  ASSERT_EQ(Saverpack(build + (folder_ / "fresh.exe").string()).status, 0);
  expectOrigins(Saverpack(build + (folder_ / "changed.exe").string() + cached), fromCache,
                compressed);
  EXPECT_TRUE(Read(folder_ / "changed.exe") == Read(folder_ / "fresh.exe"));

  // A cache that cannot be a folder is a wrong file; nothing is written.
  const CommandResult refused = Saverpack(build + (folder_ / "none.exe").string() + " --cache " +
                                          (folder_ / "fish.wav").string());
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(
      refused.errors.find((folder_ / "fish.wav").string() + ": cannot make the cache folder there"),
      std::string::npos)
      << refused.errors;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "none.exe"));
}

}  // namespace
