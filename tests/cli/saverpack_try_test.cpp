// saverpack try as a person runs it: packer-made installer files, with the
// real stub's dialogs, run whole on a machine folder that lasts from one run
// to the next; then saver-uninstall-run on the machine they installed on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "packer/lib/installer_writer.h"
#include "packer/lib/pe_image_writer.h"
#include "packer/lib/pe_reader.h"
#include "payload/payload_format.h"
#include "payload/pe_format.h"
#include "support/command_fixture.h"
#include "support/resource_file.h"

namespace {

struct RunResult {
  int status;
  std::string output;  // stdout, then stderr
};

RunResult Try(const std::string& arguments) {
  const test::CommandResult run =
      test::RunCommand(std::string(SAVERPACK_PATH) + " try " + arguments);
  return {run.status, run.output + run.errors};
}

// 2000 bytes that begin as a WAV file does.
const std::string MediaBytes = std::string("RIFF\xc8\x07\0\0WAVE", 12) + std::string(1988, 'w');

class SaverpackTryTest : public test::CommandTest {
 protected:
  // An installer of "Aquarium" with one media file and the stub's resources,
  // in the test's folder.
  std::string Installer(const std::string& media) {
    using Storage = pack::InstallerEntry::Storage;
    pack::InstallerLayout layout;
    layout.text = "Please read this first.\r\n\r\nThen install.";
    layout.title = "Aquarium";
    layout.entries = {
        {test::BytesOf(std::string(3000, 'S')), Storage::Compressed, "", 0},
        {test::BytesOf("companion"), Storage::Stored, "", 0},
        {test::BytesOf("uninstaller"), Storage::Stored, "", 0},
        {test::BytesOf(MediaBytes), Storage::Stored, media, '_'},
    };
    layout.otherResources = test::InstallerResources();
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

void ExpectNotShown(const std::string& output, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    EXPECT_EQ(output.find(part), std::string::npos) << "shown: " << part << "\n" << output;
  }
}

// The files of the report, by Windows path, with their sizes.
std::map<std::string, std::uintmax_t> ReportedFiles(const std::string& output) {
  std::map<std::string, std::uintmax_t> files;
  const std::size_t start = output.find("\nFiles:\n");
  const std::size_t end = output.find("\nInstall log:\n");
  if (start == std::string::npos || end == std::string::npos) return files;
  std::istringstream lines(output.substr(start + 8, end - start - 8));
  std::string line;
  while (std::getline(lines, line)) {
    // "  C:\PATH      123 bytes[  (the installer)]"; a path may hold spaces.
    const std::size_t bytes = line.find(" bytes");
    const std::size_t number = line.find_last_of(' ', bytes - 1);
    if (line.size() < 2 || bytes == std::string::npos || number == std::string::npos) continue;
    std::string path = line.substr(2, number - 2);
    path.erase(path.find_last_not_of(' ') + 1);
    files[path] = std::stoull(line.substr(number + 1, bytes - number - 1));
  }
  return files;
}

const std::string Saver = "C:\\WINDOWS\\Aquarium.scr";
const std::string DataFolder = "C:\\WINDOWS\\Savers\\Data\\Aquarium\\";

// Confirmation, text, completion and closing dialog, all OK: each shown as
// the user sees it (the dialogs from the stub's templates, with the texts the
// installer sets), and the saver is installed, registered, made active and
// started.
TEST_F(SaverpackTryTest, FullRun) {
  const RunResult run = Try(Installer("fish.wav") + " --machine " + Machine() +
                            " --answer ok --answer ok --answer OK --answer ok");
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectShown(
      run.output,
      {"== message box: Aquarium Setup ==\n(icon: information)\n"
       "Install the screen saver \"Aquarium\" into C:\\WINDOWS?\n\n"
       "It takes 5,020 bytes of disk space.\n[ OK ] [ Cancel ]\n",
       "== dialog: Before You Install ==\nPlease read the following text. Choose Accept "
       "to install the screen saver, or Cancel to stop Setup.\n| Please read this "
       "first.\n|\n| Then install.\n[ Accept ] [ Cancel ]\n",
       // Its buttons are not shown: the run starts by itself.
       "== dialog: Aquarium Setup ==\n(icon)\nInstalling Aquarium\n"
       "Please wait while the files are copied.\n\n",
       "== message box: Aquarium Setup ==\n(icon: warning)\nInstalled into "
       "C:\\WINDOWS\\\n[ OK ]\n",
       "== dialog: Setup Finished ==\n(icon)\nSetup has finished.\nThank you for "
       "installing this screen saver.\n[ OK ] [ Close ]\n",
       "C:\\SETUP\\aquarium.exe", "(the installer)", "C:\\WINDOWS\\Aquarium.scr", "3000 bytes",
       "C:\\WINDOWS\\Savers\\Data\\Aquarium\\INSTALL.LOG:\n  C:\\WINDOWS\\Aquarium.scr\n",
       "\"DisplayName\"=\"Aquarium screen saver\"",
       "[boot] SCRNSAVE.EXE): C:\\WINDOWS\\Aquarium.scr", "Screen saving: on",
       "Programs started:\n  C:\\WINDOWS\\Aquarium.scr (show command 5, as the shell's user)",
       "Opened by the shell:\n  (none)\n\nThe installation is complete (status 0).\n"});
  ExpectNotShown(run.output, {"simulation noticed", "== dialog 10", "&Accept"});
}

// --record: every box and dialog in the order they came, with what the user
// saw of it and the answer it got.
TEST_F(SaverpackTryTest, RecordAsJson) {
  const auto record = folder_ / "record.json";
  // The record names the installer as it was given, not as the file system
  // resolves it.
  const std::filesystem::path installer = Installer("fish.wav");
  const std::string given = (installer.parent_path() / "." / installer.filename()).string();
  const RunResult run = Try(given + " --machine " + Machine() + " --record " + record.string() +
                            " --answer ok --answer ok --answer ok --answer 2");
  ASSERT_EQ(run.status, 0) << run.output;
  std::ifstream in(record);
  const nlohmann::json json = nlohmann::json::parse(in);
  EXPECT_EQ(test::SchemaProblem(RECORD_SCHEMA, json.dump()), "");
  // The schema holds the record to its names: the old spelling of a field,
  // or a status the verdict does not give, is no record of it.
  nlohmann::json renamed = json;
  renamed["exit status"] = renamed["exit_status"];
  renamed.erase("exit_status");
  EXPECT_NE(test::SchemaProblem(RECORD_SCHEMA, renamed.dump()), "");
  nlohmann::json status = json;
  status["installation"]["status"] = 1;
  EXPECT_NE(test::SchemaProblem(RECORD_SCHEMA, status.dump()), "");
  EXPECT_EQ(json["format"], 1);
  EXPECT_EQ(json["exit_status"], 0);
  EXPECT_EQ(json["installer"], given);
  const nlohmann::json& windows = json["windows"];
  ASSERT_EQ(windows.size(), 5u) << json.dump(2);
  // kind, caption, icon (boxes), answer or result.
  const std::tuple<std::string, std::string, std::string, int> expected[] = {
      {"message box", "Aquarium Setup", "information", 1},
      {"dialog", "Before You Install", "", 1},
      {"dialog", "Aquarium Setup", "", 1},
      {"message box", "Aquarium Setup", "warning", 1},
      {"dialog", "Setup Finished", "", 2},
  };
  for (std::size_t i = 0; i < windows.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& [kind, caption, icon, answer] = expected[i];
    EXPECT_EQ(windows[i]["kind"], kind);
    EXPECT_EQ(windows[i]["caption"], caption);
    if (kind == "message box") {
      EXPECT_EQ(windows[i]["icon"], icon);
      EXPECT_EQ(windows[i]["answer"], answer);
    } else {
      EXPECT_EQ(windows[i]["result"], answer);
    }
  }
  EXPECT_EQ(windows[0]["buttons"], nlohmann::json({"OK", "Cancel"}));
  EXPECT_EQ(windows[1]["resource"], 106);
  EXPECT_EQ(windows[1]["controls"], nlohmann::json::parse(R"([
              {"class": "Static", "id": -1, "text": "Please read the following text. Choose Accept to install the screen saver, or Cancel to stop Setup."},
              {"class": "Edit", "id": 1009, "text": "Please read this first.\r\n\r\nThen install."}])"));
  EXPECT_EQ(windows[1]["buttons"], nlohmann::json::parse(R"([
              {"id": 1, "label": "Accept"}, {"id": 2, "label": "Cancel"}])"));
  EXPECT_EQ(windows[2]["controls"][0], nlohmann::json::parse(R"({"class": "Static", "id": -1,
              "icon": true})"));
  EXPECT_EQ(windows[2]["buttons"], nlohmann::json::array()) << "not shown";
  EXPECT_EQ(windows[4]["buttons"][1]["label"], "Close");

  // What the run left: every file it wrote with its size and CRC-32, the
  // uninstall entry, the active screen saver by its setting and by the file
  // it names, and the program started by its long path, as the shell's user.
  std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> files;
  for (const auto& file : json["files"]) {
    files[file["path"]] = {file["size"].get<std::uint64_t>(), file["crc32"].get<std::uint32_t>()};
  }
  EXPECT_EQ(files.size(), 6u) << json["files"].dump(2);
  // zlib.crc32 of MediaBytes and of b"companion".
  EXPECT_EQ(files[DataFolder + "Media_0001fish.wav"],
            std::make_pair(std::uint64_t{2000}, 0x5c5a332au));
  EXPECT_EQ(files[DataFolder + "Aquarium.dat"], std::make_pair(std::uint64_t{9}, 0x1bad2e69u));
  EXPECT_EQ(files.count("C:\\WINDOWS\\SYSTEM.INI"), 1u);
  EXPECT_EQ(json["uninstall_entries"], nlohmann::json::parse(R"({"Aquarium": {
              "DisplayName": "Aquarium screen saver",
              "UninstallString": "\"C:\\WINDOWS\\Savers\\Data\\Aquarium\\UNINSTAL.EXE\""}})"));
  EXPECT_EQ(json["screen_saver"]["file"], Saver);
  EXPECT_EQ(json["screen_saving"], true);
  EXPECT_EQ(json["started"], nlohmann::json::array({{{"path", Saver}, {"as_shell_user", true}}}));
  EXPECT_EQ(json["opened"], nlohmann::json::array());
  EXPECT_EQ(json["installation"],
            nlohmann::json::parse(R"({"complete": true, "status": 0, "problems": []})"));
}

// A payload in a program that is not the installer (one of the packer's own
// test images, which carries no resources but the payload; or a screen saver
// given as the stub) is refused as no installer, by both kinds of try: on
// Windows it would run as that program. Its program's resource tree cannot be
// read (a damaged type entry behind the payload's, which the installer never
// reads): it runs on a machine that has none of its dialogs, so the installer
// stops where it cannot create the first, and writes nothing.
TEST_F(SaverpackTryTest, ProgramsThatAreNotTheStub) {
  using Storage = pack::InstallerEntry::Storage;
  pack::InstallerLayout layout;
  layout.text = "Please read this first.";
  layout.title = "Aquarium";
  layout.entries = {{test::BytesOf("saver"), Storage::Stored, "", 0},
                    {test::BytesOf("companion"), Storage::Stored, "", 0},
                    {test::BytesOf("uninstaller"), Storage::Stored, "", 0}};
  const auto bare = Write("bare.exe", pack::WriteInstallerFile(layout));
  const RunResult refused = Try(bare.string() + " --machine " + Machine() + " --answer ok");
  EXPECT_EQ(refused.status, 1) << refused.output;
  ExpectShown(refused.output,
              {bare.string() + ": not an installer (its program is not the installer stub: it "
                               "has no program icon (icon 101), no installation dialog"});
  EXPECT_EQ(refused.output.find("Running"), std::string::npos) << refused.output;
  // Under Wine it would run as the program it is: refused the same way,
  // before Wine is looked for.
  const RunResult underWine = Try(bare.string() + " --wine --answer ok");
  EXPECT_EQ(underWine.status, 1) << underWine.output;
  ExpectShown(underWine.output, {bare.string() + ": not an installer (its program is not the "
                                                 "installer stub: it has no program icon"});
  EXPECT_EQ(underWine.output.find("Wine"), std::string::npos) << underWine.output;

  // The dialogs' own type follows the payload's in the root directory; its
  // entry is made to name a directory past the section's end.
  layout.otherResources = {test::InstallerResources().front()};
  pack::Bytes file = pack::WriteInstallerFile(layout);
  const std::size_t root = pack::ParsePeImage(file).rsrc().rawOffset;
  pack::PutU32(file, root + 16 + 8 + 4, 0xFFFFFFF0u);
  pack::PutU32(file, pack::kPeImageCheckSumOffset, 0);
  const auto damaged = Write("damaged-tree.exe", file);
  const RunResult run = Try(damaged.string() + " --machine " + Machine() +
                            " --answer ok --answer ok --answer ok --answer ok");
  EXPECT_EQ(run.status, 3) << run.output;
  ExpectShown(run.output,
              {"its resources cannot be read, so it has no dialogs",
               "Install the screen saver \"Aquarium\"", "The installation is not made"});
  EXPECT_EQ(run.output.find("== dialog"), std::string::npos) << run.output;
}

// A command number with a notification code in its high word, given in
// hexadecimal, leaves the closing dialog open; the OK after it closes it.
TEST_F(SaverpackTryTest, HexadecimalCommandNumbers) {
  const RunResult run = Try(Installer("fish.wav") + " --machine " + Machine() +
                            " --answer ok --answer ok --answer ok --answer 0x10001 --answer ok");
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectShown(
      run.output,
      {"command number: 0x10001\nanswer ok, cancel or a command number: ok\n",
       "Programs started:\n  C:\\WINDOWS\\Aquarium.scr (show command 5, as the shell's user)"});
  EXPECT_EQ(run.output.find("simulation noticed"), std::string::npos) << run.output;
}

// The machine folder is the same computer the next time: the saver is there
// (and the question comes), and so is the registry the first run wrote.
TEST_F(SaverpackTryTest, SecondRunIsASecondInstallation) {
  const std::string installer = Installer("fish.wav");
  ASSERT_EQ(Try(installer + " --machine " + Machine() +
                " --answer ok --answer ok --answer ok --answer ok")
                .status,
            0);
  const RunResult run = Try(installer + " --machine " + Machine() + " --answer no");
  EXPECT_EQ(run.status, 3) << run.output;
  ExpectShown(run.output, {"== message box: Screen saver found ==", "[ Yes ] [ No ]",
                           "\"DisplayName\"=\"Aquarium screen saver\"",
                           "Screen saving: not changed", "Programs started:\n  (none)"});
  ExpectShown(run.output, {"== message box: Screen saver found ==\n(icon: question)\n"});
  EXPECT_EQ(run.output.find("== dialog"), std::string::npos) << "stopped at the question";
}

// Answers from a file; a media file no device plays: the unplayable-formats
// message, declined, and nothing is made active or started.
TEST_F(SaverpackTryTest, AnswersFromAFileAndUnplayableMedia) {
  const auto answers = folder_ / "answers.txt";
  std::ofstream(answers) << "ok\nok\ncancel\nok\n";
  const RunResult run =
      Try(Installer("fish.xyz") + " --machine " + Machine() + " --answers " + answers.string());
  EXPECT_EQ(run.status, 4) << run.output;
  ExpectShown(run.output, {"== message box: Missing media support ==", ".xyz",
                           "Active screen saver (C:\\WINDOWS\\SYSTEM.INI [boot] SCRNSAVE.EXE): "
                           "(not set)",
                           "Programs started:\n  (none)", "Opened by the shell:\n  (none)",
                           "The installation is not complete (status 4):\n"
                           "  the screen saver was not made active\n"
                           "  screen saving was not switched on\n"});
  EXPECT_EQ(run.output.find("simulation noticed"), std::string::npos) << run.output;
}

// The screen saver's entry told to give twice the bytes its stream holds,
// and the CheckSum taken away, so that the installer's check of its file
// passes: the run writes what it can, and the verdict names the entry the
// file cannot give whole.
TEST_F(SaverpackTryTest, AnEntryTheFileCannotGiveWhole) {
  const auto path = std::filesystem::path(Installer("fish.wav"));
  pack::Bytes file = Read(path);
  const std::string name = "fish.wav";
  const auto media = std::search(file.begin(), file.end(), name.begin(), name.end());
  ASSERT_NE(media, file.end());
  // The saver's record is three before the media file's.
  const auto saverDecodedSize = static_cast<std::size_t>(media - file.begin()) - EntryNameField -
                                3 * CatalogueEntrySize + EntryDecodedSizeField;
  ASSERT_EQ(pack::U32(file, saverDecodedSize), 3000u);
  pack::PutU32(file, saverDecodedSize, 6000);
  pack::PutU32(
      file,
      pack::U32(file, pe::LfanewField) + pe::SignatureSize + pe::FileHeaderSize + pe::CheckSumField,
      0);
  Write("aquarium.exe", file);
  const RunResult run = Try(path.string() + " --machine " + Machine() +
                            " --answer ok --answer ok --answer ok --answer ok");
  EXPECT_EQ(run.status, 4) << run.output;
  ExpectShown(run.output,
              {"The installation is not complete (status 4):\n"
               "  entry 0 is damaged in the installer file: C:\\WINDOWS\\Aquarium.scr\n"});
}

TEST_F(SaverpackTryTest, WrongCommandLines) {
  EXPECT_EQ(Try("").status, 2);
  EXPECT_EQ(Try(Installer("a.wav") + " --answer maybe").status, 2);
  EXPECT_EQ(Try(Installer("a.wav") + " --answer ok --answers x").status, 2);
  EXPECT_EQ(Try(Installer("a.wav") + " --windows-dir WINDOWS").status, 2);
  const RunResult missing = Try((folder_ / "missing.exe").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("cannot read the file"), std::string::npos) << missing.output;
  // A file that is no installer gets the packer's words, and is not run.
  const auto text = folder_ / "notes.txt";
  std::ofstream(text) << "just some text\n";
  const RunResult notInstaller = Try(text.string() + " --machine " + Machine());
  EXPECT_EQ(notInstaller.status, 1);
  EXPECT_NE(notInstaller.output.find("notes.txt: not an installer (no payload found in the file)"),
            std::string::npos)
      << notInstaller.output;
  EXPECT_EQ(notInstaller.output.find("== message box"), std::string::npos) << notInstaller.output;
  // A program with the stub's resources but no payload runs as the
  // installer runs it: its first resource, the icon, is no sound payload,
  // and the one box says the file is damaged; nothing is installed.
  pack::PeLayout stub;
  stub.resources = test::InstallerResources();
  const auto bare = Write("stub.exe", pack::WritePeImage(stub));
  const RunResult bareStub = Try(bare.string() + " --machine " + Machine());
  EXPECT_EQ(bareStub.status, 3) << bareStub.output;
  ExpectShown(bareStub.output, {"== message box: Screen Saver Setup ==",
                                "This installer file is damaged or incomplete"});
  EXPECT_EQ(bareStub.output.find("== dialog"), std::string::npos) << bareStub.output;
  // Names the machine cannot have: a device name as the Windows directory is
  // a wrong value; as the installer's own name, a file that cannot be run.
  const RunResult device =
      Try(Installer("a.wav") + " --machine " + Machine() + " --windows-dir 'C:\\CON'");
  EXPECT_EQ(device.status, 2);
  EXPECT_NE(device.output.find("C:\\CON is no folder the machine can have"), std::string::npos)
      << device.output;
  std::filesystem::rename(Installer("a.wav"), folder_ / "con.exe");
  const RunResult named = Try((folder_ / "con.exe").string() + " --machine " + Machine());
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.output.find("cannot name the installer C:\\SETUP\\con.exe"), std::string::npos)
      << named.output;
}

// try --wine on a machine without Wine: it names the Debian packages and
// ends with status 1, running nothing on the simulated machine instead; its
// options go with --wine only, and the simulated machine's not with it.
TEST_F(SaverpackTryTest, WineMissing) {
  const std::filesystem::path empty = folder_ / "no-programs";
  std::filesystem::create_directories(empty);
  const test::CommandResult withoutWine = test::RunCommand(
      "PATH=" + empty.string() + " " + SAVERPACK_PATH + " try --wine " + Installer("a.wav") +
      " --answer ok --screenshots " + (folder_ / "screens").string());
  EXPECT_EQ(withoutWine.status, 1) << withoutWine.errors;
  ExpectShown(withoutWine.errors, {"not found: wine, wineserver, Xvfb, convert, import, python3",
                                   "apt-get install wine wine32:i386 xvfb imagemagick python3"});
  ExpectNotShown(withoutWine.output, {"== message box"});
  EXPECT_FALSE(std::filesystem::exists(folder_ / "screens"));

  EXPECT_EQ(Try("--wine " + Installer("a.wav") + " --machine " + Machine()).status, 2);
  EXPECT_EQ(Try("--wine " + Installer("a.wav") + " --no-media").status, 2);
  EXPECT_EQ(Try(Installer("a.wav") + " --timeout 5").status, 2);
  EXPECT_EQ(Try(Installer("a.wav") + " --prefix p").status, 2);
  EXPECT_EQ(Try("--wine " + Installer("a.wav") + " --timeout 0").status, 2);
}

// --- Faults for the whole run ------------------------------------------------

// Each kind of registry call refused, in a run that accepts everything: what
// the registry keeps.
TEST_F(SaverpackTryTest, RefusedRegistryCalls) {
  const std::string key =
      "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Aquarium]";
  struct Case {
    const char* why;
    const char* call;
    int status;  // not registered: installed in part
    std::vector<std::string> shown;
    std::vector<std::string> notShown;
  };
  const Case cases[] = {
      {"no key is made: the registry stays empty",
       "create-key",
       4,
       {"Registry:\n  (empty)\n", "  no uninstall entry registered for C:\\WINDOWS\\Savers"},
       {key}},
      {"the key is made but holds no value (the call named in any case)",
       "SET-VALUE",
       4,
       {key},
       {"\"DisplayName\"=", "\"UninstallString\"="}},
      {"a refused close loses nothing set before it",
       "close-key",
       0,
       {key, "\"DisplayName\"=\"Aquarium screen saver\""},
       {}},
  };
  const std::string installer = Installer("fish.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(Machine());
    const RunResult run = Try(installer + " --machine " + Machine() + " --refuse-registry " +
                              c.call + " --answer ok --answer ok --answer ok --answer ok");
    EXPECT_EQ(run.status, c.status) << run.output;
    ExpectShown(run.output, c.shown);
    ExpectNotShown(run.output, c.notShown);
  }
}

// No media device opens anything: even a WAV file is reported unplayable,
// and the screen saver is neither made active nor started.
TEST_F(SaverpackTryTest, NoMediaPlays) {
  const RunResult run = Try(Installer("fish.wav") + " --machine " + Machine() +
                            " --no-media --answer ok --answer ok --answer cancel --answer ok");
  EXPECT_EQ(run.status, 4) << run.output;
  ExpectShown(run.output, {"== message box: Missing media support ==", ".wav",
                           "[boot] SCRNSAVE.EXE): (not set)", "Programs started:\n  (none)"});
}

// The disk takes 100 bytes in all, whichever call writes them: no file of the
// installation is whole, and together they hold no more than that. The
// screen saver, written first, has what was left for the write that crossed
// the limit, also where the installer ends the process there.
TEST_F(SaverpackTryTest, DiskFullAfterBytes) {
  const RunResult run = Try(Installer("fish.wav") + " --machine " + Machine() +
                            " --disk-full-after 100 --answer ok --answer ok --answer ok"
                            " --answer ok");
  EXPECT_EQ(run.status, 4) << run.output;
  const std::map<std::string, std::uintmax_t> files = ReportedFiles(run.output);
  ASSERT_EQ(files.count("C:\\SETUP\\aquarium.exe"), 1u) << run.output;
  const std::pair<std::string, std::uintmax_t> whole[] = {
      {Saver, 3000},
      {DataFolder + "Aquarium.dat", 9},
      {DataFolder + "UNINSTAL.EXE", 11},
      {DataFolder + "Media_0001fish.wav", 2000},
  };
  for (const auto& [path, size] : whole) {
    if (files.count(path) != 0) {
      EXPECT_LT(files.at(path), size) << path << "\n" << run.output;
    }
  }
  if (files.count(Saver) != 0) {
    EXPECT_EQ(files.at(Saver), 100u) << run.output;
  }
  std::uintmax_t total = 0;
  for (const auto& [path, size] : files) {
    // The profile file is not written through the calls the budget limits.
    if (path != "C:\\SETUP\\aquarium.exe" && path != "C:\\WINDOWS\\SYSTEM.INI") total += size;
  }
  EXPECT_LE(total, 100u) << run.output;
}

// Read-only paths on a fresh machine: what cannot be made there is missing,
// and the rest is installed.
TEST_F(SaverpackTryTest, ReadOnlyPaths) {
  struct Case {
    const char* why;
    std::string flags;
    std::vector<std::string> missing;
    std::vector<std::string> present;
    int status = 4;  // installed in part
  };
  const Case cases[] = {
      {"the screen saver's own path",
       "--read-only " + Saver,
       {Saver},
       {DataFolder + "Aquarium.dat", DataFolder + "Media_0001fish.wav"}},
      {"the Windows directory takes no new file or folder: no file is written",
       "--read-only C:\\WINDOWS",
       {Saver, "C:\\WINDOWS\\SYSTEM.INI", DataFolder + "Aquarium.dat"},
       {},
       3},
      {"no folder is made where a mark lies, named in any case",
       "--read-only c:\\windows\\savers\\data\\AQUARIUM",
       {DataFolder + "Aquarium.dat", DataFolder + "UNINSTAL.EXE", DataFolder + "INSTALL.LOG"},
       {Saver}},
      {"two paths",
       "--read-only " + Saver + " --read-only " + DataFolder + "Aquarium.dat",
       {Saver, DataFolder + "Aquarium.dat"},
       {DataFolder + "UNINSTAL.EXE"}},
  };
  const std::string installer = Installer("fish.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(Machine());
    // The shell would take the backslashes of an unquoted path.
    std::string flags = c.flags;
    for (std::size_t at = flags.find('\\'); at != std::string::npos;
         at = flags.find('\\', at + 2)) {
      flags.insert(at, 1, '\\');
    }
    const RunResult run = Try(installer + " --machine " + Machine() + " " + flags +
                              " --answer ok --answer ok --answer ok --answer ok");
    EXPECT_EQ(run.status, c.status) << run.output;
    const std::map<std::string, std::uintmax_t> files = ReportedFiles(run.output);
    ASSERT_EQ(files.count("C:\\SETUP\\aquarium.exe"), 1u) << run.output;
    for (const std::string& path : c.missing) EXPECT_EQ(files.count(path), 0u) << path;
    for (const std::string& path : c.present) EXPECT_EQ(files.count(path), 1u) << path;
  }
}

// OK to the unplayable-media question with a shell that opens nothing: the
// page is asked for, and one more message box comes, after the question and
// before the closing dialog.
TEST_F(SaverpackTryTest, ShellOpenFails) {
  const std::string installer = Installer("fish.xyz");
  const std::string answers = " --answer ok --answer ok --answer ok --answer ok --answer ok";
  const auto boxes = [](const std::string& output) {
    std::size_t count = 0;
    for (std::size_t at = output.find("== message box:"); at != std::string::npos;
         at = output.find("== message box:", at + 1)) {
      ++count;
    }
    return count;
  };
  const RunResult opening = Try(installer + " --machine " + Machine() + answers);
  std::filesystem::remove_all(Machine());
  const RunResult failing =
      Try(installer + " --machine " + Machine() + " --shell-open-fails" + answers);
  EXPECT_EQ(failing.status, 4) << failing.output;
  EXPECT_EQ(boxes(failing.output), boxes(opening.output) + 1) << failing.output;
  ExpectShown(failing.output, {"Opened by the shell:\n  open \"https://"});
  const std::size_t question = failing.output.find("== message box: Missing media support ==");
  const std::size_t box = failing.output.find("== message box:", question + 1);
  const std::size_t closing = failing.output.find("== dialog: Setup Finished ==");
  EXPECT_TRUE(question < box && box < closing && closing != std::string::npos) << failing.output;
}

TEST_F(SaverpackTryTest, BadValuesOfFaults) {
  struct Case {
    const char* why;
    const char* arguments;
    const char* message;  // on stderr
  };
  const Case cases[] = {
      {"no value", "--disk-full-after", "--disk-full-after: 1 required"},
      {"not a number", "--disk-full-after lots", "--disk-full-after: wants a number of bytes"},
      {"a negative number", "--disk-full-after -5", "--disk-full-after: wants a number of bytes"},
      {"free space past what the queries can count", "--free-kb 18014398509481984",
       "--free-kb: Value 18014398509481984 not in range"},
      {"no drive", "--read-only 'WINDOWS\\Aquarium.scr'",
       "WINDOWS\\Aquarium.scr is no Windows path such as C:\\WINDOWS\\Aquarium.scr"},
      {"another registry call", "--refuse-registry open-key",
       "open-key is no registry call (create-key, set-value or close-key)"},
      {"a switch takes no value but true or false", "--no-media=maybe", "--no-media"},
  };
  const std::string installer = Installer("fish.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const RunResult run = Try(installer + " --machine " + Machine() + " " + c.arguments);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
}

// ---------------------------------------------------------------------------
// saver-uninstall-run: the uninstall command an installation registered, run
// on the machine it was installed on.

RunResult SaverUninstallRun(const std::string& arguments) {
  const test::CommandResult run =
      test::RunCommand(std::string(SAVER_UNINSTALL_RUN_PATH) + " " + arguments);
  return {run.status, run.output + run.errors};
}

class SaverUninstallRunTest : public SaverpackTryTest {
 protected:
  void SetUp() override {
    SaverpackTryTest::SetUp();
    ASSERT_EQ(Try(Installer("fish.wav") + " --machine " + Machine() +
                  " --answer ok --answer ok --answer ok --answer ok")
                  .status,
              0);
  }
};

// The files of the report that lie in the temporary folders: the user's,
// and the Windows directory's, where the uninstaller's copy has a folder of
// its own.
std::vector<std::string> TemporaryFiles(const std::map<std::string, std::uintmax_t>& files) {
  std::vector<std::string> found;
  for (const auto& [path, size] : files) {
    if (path.starts_with("C:\\TEMP\\") || path.starts_with("C:\\WINDOWS\\Temp\\")) {
      found.push_back(path);
    }
  }
  return found;
}

// Yes, then OK: the command starts the installed uninstaller, which starts its
// copy in a folder of its own in the Windows directory's temporary folder;
// the copy removes every file, the folders, the key and the setting, and, as
// this machine has no command interpreter to remove it once it has ended,
// leaves itself and its folder for the restart.
TEST_F(SaverUninstallRunTest, YesRemovesEverything) {
  const RunResult run =
      SaverUninstallRun("Aquarium --machine " + Machine() + " --answer yes --answer ok");
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectShown(
      run.output,
      {"  \"C:\\WINDOWS\\Savers\\Data\\Aquarium\\UNINSTAL.EXE\"\n",
       "== message box: Aquarium Uninstall ==",
       "Remove the screen saver \"Aquarium\" and all of its files?",
       "It started a copy of itself, which runs next:\n  \"C:\\WINDOWS\\Temp\\UNS",
       "The screen saver \"Aquarium\" has been removed.",
       "Removed:\nUNINSTAL.EXE\nAquarium.scr\nAquarium.dat\nMedia_0001fish.wav\nINSTALL.LOG\n",
       "== What the uninstallation left behind ==", "Install log:\n  (none)",
       "SCRNSAVE.EXE): (not set)", "Screen saving: off"});
  ExpectNotShown(run.output, {"Uninstall\\Aquarium]", "Not run", "simulation noticed"});
  const auto files = ReportedFiles(run.output);
  const std::vector<std::string> copies = TemporaryFiles(files);
  ASSERT_EQ(copies.size(), 1u) << run.output;
  EXPECT_EQ(files.size(), 3u) << run.output;  // with the installer and SYSTEM.INI
  EXPECT_EQ(files.count("C:\\WINDOWS\\SYSTEM.INI"), 1u) << run.output;
  ExpectShown(run.output, {"To be removed at the next restart:\n  " + copies[0] + "\n  " +
                           copies[0].substr(0, copies[0].rfind('\\')) + "\n"});
}

// With a command interpreter on the machine the copy has it remove the copy
// once it has ended, and its folder: that command is told, not run, and
// nothing waits for the restart.
TEST_F(SaverUninstallRunTest, TheCopysRemovalIsToldNotRun) {
  const auto system = folder_ / "machine" / "c" / "WINDOWS" / "SYSTEM32";
  std::filesystem::create_directories(system);
  std::ofstream(system / "cmd.exe") << "an interpreter";
  const RunResult run =
      SaverUninstallRun("Aquarium --machine " + Machine() + " --answer yes --answer ok");
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectShown(run.output, {"Not run (the simulated machine runs only the uninstaller):\n"
                           "  \"C:\\WINDOWS\\SYSTEM32\\cmd.exe\" /d /e:on /v:off /s /c \"for /l "
                           "%i in (1,1,20000) do (if exist \"C:\\WINDOWS\\Temp\\UNS",
                           "To be removed at the next restart:\n  (none)"});
  const std::vector<std::string> temporary = TemporaryFiles(ReportedFiles(run.output));
  ASSERT_EQ(temporary.size(), 1u) << run.output;
  EXPECT_TRUE(temporary[0].ends_with(".EXE")) << run.output;
}

// No: the copy is never made, and everything stays.
TEST_F(SaverUninstallRunTest, NoRemovesNothing) {
  const RunResult run = SaverUninstallRun("Aquarium --machine " + Machine() + " --answer no");
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectShown(run.output,
              {"Remove the screen saver \"Aquarium\"", "Uninstall\\Aquarium]",
               "SCRNSAVE.EXE): C:\\WINDOWS\\Aquarium.scr", "Programs started:\n  (none)"});
  ExpectNotShown(run.output, {"It started a copy", "has been removed"});
  const auto files = ReportedFiles(run.output);
  EXPECT_EQ(files.count(Saver), 1u) << run.output;
  EXPECT_EQ(files.count(DataFolder + "INSTALL.LOG"), 1u) << run.output;
  EXPECT_TRUE(TemporaryFiles(files).empty()) << run.output;
}

// A Windows directory on another drive: the uninstaller is told it as the
// installer was, and the folders it made there go too; its copy, in the
// Windows directory's temporary folder, waits for the restart.
TEST_F(SaverpackTryTest, UninstallRunInAnotherWindowsDirectory) {
  const std::string machine = (folder_ / "other").string();
  const std::string windows = " --machine " + machine + " --windows-dir 'D:\\WIN'";
  ASSERT_EQ(
      Try(Installer("fish.wav") + windows + " --answer ok --answer ok --answer ok --answer ok")
          .status,
      0);
  const RunResult run = SaverUninstallRun("Aquarium" + windows + " --answer yes --answer ok");
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectShown(run.output, {"  \"D:\\WIN\\Savers\\Data\\Aquarium\\UNINSTAL.EXE\"\n",
                           "The screen saver \"Aquarium\" has been removed.\n\nRemoved:"});
  std::vector<std::string> left;
  for (const auto& [path, size] : ReportedFiles(run.output)) {
    if (path.starts_with("D:\\")) left.push_back(path);
  }
  ASSERT_EQ(left.size(), 2u) << run.output;
  EXPECT_EQ(left[0], "D:\\WIN\\SYSTEM.INI") << run.output;
  EXPECT_TRUE(left[1].starts_with("D:\\WIN\\Temp\\UNS")) << run.output;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "other" / "d" / "WIN" / "Savers")) << run.output;
}

TEST_F(SaverUninstallRunTest, WrongCommandLines) {
  const RunResult help = SaverUninstallRun("--help");
  EXPECT_EQ(help.status, 0);
  ExpectShown(help.output, {"usage: saver-uninstall-run NAME", "Exit status: the last program's"});
  EXPECT_EQ(SaverUninstallRun("").status, 2);
  EXPECT_EQ(SaverUninstallRun("Aquarium --machine " + Machine() + " --answer maybe").status, 2);
  EXPECT_EQ(SaverUninstallRun("Aquarium Other --machine " + Machine()).status, 2);
  const RunResult noMachine = SaverUninstallRun("Aquarium --machine " + Machine() + "-missing");
  EXPECT_EQ(noMachine.status, 1);
  ExpectShown(noMachine.output, {"no machine there (saverpack try makes one)"});
  const RunResult noEntry = SaverUninstallRun("Reef --machine " + Machine());
  EXPECT_EQ(noEntry.status, 1);
  ExpectShown(noEntry.output,
              {"Reef: no uninstall command on the machine (HKEY_LOCAL_MACHINE\\Software\\Microsoft"
               "\\Windows\\CurrentVersion\\Uninstall\\Reef)"});
}

}  // namespace
