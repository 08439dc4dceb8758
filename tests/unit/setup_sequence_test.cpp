// Whole runs, from the start-up to the start of the installed screen saver,
// on packer-made installer files: what the user sees, in order, and what
// stays behind.
#include "setup/setup_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "naming/target_names.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/host/machine.h"
#include "platform/message_box.h"
#include "platform/windowing.h"
#include "support/installer_fixture.h"

namespace {

using test::Bytes;
using test::Stored;

constexpr UINT Question = MB_OKCANCEL | MB_ICONINFORMATION;

struct Box {
  std::string caption;
  std::string text;
  UINT style;
};

class SetupSequenceTest : public test::InstallerTest {
 protected:
  // An installer with a text, the three fixed entries and one media file.
  void InstallAquarium(const std::string& title, const std::string& media = "fish.wav") {
    pack::InstallerLayout layout;
    layout.text = "Please accept these terms.";
    layout.title = title;
    layout.entries = {Stored(test::BytesOf("saver program")), Stored(test::BytesOf("companion")),
                      Stored(test::BytesOf("uninstaller")), Stored(Bytes(1000, 'w'), media)};
    InstallProgramFile(pack::WriteInstallerFile(layout));
    sim::SetMediaRule([](const sim::MediaRequest& r) { return r.path.ends_with(".wav"); });
  }

  int Run() { return sim::StartProgram({}); }

  // The user's OK to the confirmation, the text, the completion message and
  // the closing dialog.
  static void AcceptEverything() {
    sim::ScriptMessageBoxAnswer(IDOK);
    sim::ScriptDialogCommand(106, IDOK);
    sim::ScriptMessageBoxAnswer(IDOK);
    sim::ScriptDialogCommand(104, IDOK);
  }

  std::vector<Box> Boxes() const {
    std::vector<Box> boxes;
    for (const auto& box : sim::MessageBoxes()) boxes.push_back({box.caption, box.text, box.style});
    return boxes;
  }
  std::vector<int> DialogsShown() const {
    std::vector<int> shown;
    for (const auto& dialog : sim::Dialogs()) shown.push_back(dialog.resource);
    return shown;
  }
  // The position of the first event that holds `part`, or -1.
  static long EventIndex(const std::string& part) {
    const auto& events = sim::Events();
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i].find(part) != std::string::npos) return static_cast<long>(i);
    }
    return -1;
  }
};

void ExpectBoxes(const std::vector<Box>& got, const std::vector<Box>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].caption, expected[i].caption) << "box " << i;
    EXPECT_EQ(got[i].text, expected[i].text) << "box " << i;
    EXPECT_EQ(got[i].style, expected[i].style) << "box " << i;
  }
}

const std::string Confirmation =
    "Install the screen saver \"Aquarium\" into C:\\WINDOWS?\n\nIt takes 1,033 bytes of disk "
    "space.";

TEST_F(SetupSequenceTest, FullRunEndsInTheStartOfTheScreenSaver) {
  InstallAquarium("Aquarium");
  AcceptEverything();
  EXPECT_EQ(Run(), 0);

  ExpectBoxes(Boxes(),
              {{"Aquarium Setup", Confirmation, Question},
               {"Aquarium Setup", "Installed into C:\\WINDOWS\\", MB_OK | MB_ICONEXCLAMATION}});
  EXPECT_EQ(DialogsShown(), (std::vector<int>{106, 103, 104}));
  EXPECT_EQ(ReadMachineFile("C:\\WINDOWS\\Aquarium.scr"), test::BytesOf("saver program"));
  ASSERT_EQ(sim::StartedPrograms().size(), 1u);
  EXPECT_EQ(sim::StartedPrograms()[0].commandLine, "C:\\WINDOWS\\Aquarium.scr");
  EXPECT_EQ(sim::StartedPrograms()[0].showCommand, static_cast<UINT>(SW_SHOW));
  EXPECT_TRUE(sim::StartedPrograms()[0].asShellUser) << "not with the installer's rights";
  EXPECT_LT(EventIndex("dialog 104 ended"), EventIndex("program started"));
  EXPECT_LT(EventIndex("cursor wait"), EventIndex("dialog 103 opened"));
  EXPECT_LT(EventIndex("dialog 103 ended"), EventIndex("cursor arrow"));
  EXPECT_TRUE(sim::ShellOpens().empty());
  EXPECT_EQ(sim::WindowsShown(), 0u);
}

// A stop at any of the four questions installs nothing, shows nothing more
// and still ends with status 0.
TEST_F(SetupSequenceTest, StopAtEachQuestion) {
  struct Case {
    const char* why;
    bool existing;
    std::uint64_t freeBytes;
    std::vector<int> answers;
    bool textAccepted;
    std::size_t boxes;
  };
  const Case cases[] = {
      {"No to the overwrite question", true, 1ull << 33, {IDNO}, true, 1},
      {"Cancel at the disk-space warning", false, 1024, {IDCANCEL}, true, 1},
      {"Cancel at the confirmation", false, 1ull << 33, {IDCANCEL}, true, 1},
      {"the text declined", false, 1ull << 33, {IDOK}, false, 1},
  };
  for (const Case& c : cases) {
    FreshMachine();
    InstallAquarium("Aquarium");
    if (c.existing) WriteMachineFile("C:\\WINDOWS\\Aquarium.scr", test::BytesOf("older"));
    sim::SetFreeSpace(c.freeBytes);
    for (const int answer : c.answers) sim::ScriptMessageBoxAnswer(answer);
    sim::ScriptDialogCommand(106, c.textAccepted ? IDOK : IDCANCEL);
    EXPECT_EQ(Run(), 0) << c.why;
    EXPECT_EQ(sim::MessageBoxes().size(), c.boxes) << c.why;
    EXPECT_FALSE(MachineFileExists("C:\\WINDOWS\\Savers")) << c.why;
    EXPECT_TRUE(sim::StartedPrograms().empty()) << c.why;
    EXPECT_EQ(EventIndex("dialog 103"), -1) << c.why;
  }
}

TEST_F(SetupSequenceTest, UnplayableMediaOfferTheDownloadPage) {
  const std::string message =
      "This computer cannot play these kinds of media files yet:\r\n\r\n.xyz\r\n\r\nThe screen "
      "saver is installed but not made active, as it could not show them. Choose OK to open a "
      "page where you can get what plays them.";
  const std::string page = "https://support.microsoft.com/windows";
  // The page opens by the shell's own process, as the user, where the shell
  // can be asked; else with the installer's rights, and only a failure of
  // that is told.
  struct Case {
    const char* why;
    int answer;
    bool shellUserOpens;
    INT_PTR shellResult;
    std::size_t opens;
    bool failureShown;
  };
  const Case cases[] = {
      {"OK opens the page as the shell's user", IDOK, true, 2, 1, false},
      {"Cancel opens nothing", IDCANCEL, true, 42, 0, false},
      {"without the shell's user, with the installer's rights", IDOK, false, 42, 1, false},
      {"a failing open says so", IDOK, false, 2, 1, true}};
  for (const Case& c : cases) {
    FreshMachine();
    InstallAquarium("Aquarium", "fish.xyz");
    if (!c.shellUserOpens) sim::RefuseShellUserOpens();
    sim::SetShellExecuteResult(c.shellResult);
    sim::ScriptMessageBoxAnswer(IDOK);
    sim::ScriptDialogCommand(106, IDOK);
    sim::ScriptMessageBoxAnswer(c.answer);
    sim::ScriptMessageBoxAnswer(IDOK);
    sim::ScriptDialogCommand(104, IDOK);
    EXPECT_EQ(Run(), 0) << c.why;

    std::vector<Box> expected = {{"Aquarium Setup", Confirmation, Question},
                                 {"Missing media support", message, MB_OKCANCEL}};
    if (c.failureShown)
      expected.push_back({page, "The page cannot be opened.", MB_OK | MB_ICONHAND});
    ExpectBoxes(Boxes(), expected);
    ASSERT_EQ(sim::ShellOpens().size(), c.opens) << c.why;
    if (c.opens == 1) {
      EXPECT_EQ(sim::ShellOpens()[0].verb, "open");
      EXPECT_EQ(sim::ShellOpens()[0].file, page);
      EXPECT_EQ(sim::ShellOpens()[0].showCommand, SW_SHOWMAXIMIZED);
      EXPECT_EQ(sim::ShellOpens()[0].asShellUser, c.shellUserOpens) << c.why;
    }
    EXPECT_EQ(DialogsShown(), (std::vector<int>{106, 103, 104})) << c.why;
    EXPECT_TRUE(sim::StartedPrograms().empty()) << c.why;
  }
}

// Where the platform does not let the installer start a program as the
// shell's user, the screen saver starts as it always has, with the same
// command line and show command.
TEST_F(SetupSequenceTest, WithoutTheShellsUserTheSaverStartsWithTheInstallersRights) {
  InstallAquarium("Aquarium");
  sim::RefuseShellUserStarts();
  AcceptEverything();
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(sim::StartedPrograms().size(), 1u);
  EXPECT_EQ(sim::StartedPrograms()[0].commandLine, "C:\\WINDOWS\\Aquarium.scr");
  EXPECT_EQ(sim::StartedPrograms()[0].showCommand, static_cast<UINT>(SW_SHOW));
  EXPECT_FALSE(sim::StartedPrograms()[0].asShellUser);
  EXPECT_LT(EventIndex("dialog 104 ended"), EventIndex("program started \"C:\\WINDOWS"));
}

// Without a short form (nothing at the saver's path) the completion and the
// closing dialog are shown and nothing is started.
TEST_F(SetupSequenceTest, NoShortFormStartsNothing) {
  pack::InstallerLayout layout;
  layout.title = "Aquarium";
  InstallProgramFile(pack::WriteInstallerFile(layout));
  AcceptEverything();
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(sim::MessageBoxes().size(), 2u);
  EXPECT_EQ(sim::MessageBoxes()[1].text, "Installed into C:\\WINDOWS\\");
  EXPECT_EQ(DialogsShown(), (std::vector<int>{103, 104})) << "no text, no text dialog";
  EXPECT_TRUE(sim::StartedPrograms().empty());
}

// A volume without short names gives the long path back: with a space in it,
// it is quoted, so that no other program on the way can run in its place.
TEST_F(SetupSequenceTest, LongPathWithSpacesIsQuoted) {
  InstallAquarium("Coral Reef");
  sim::SetShortNames(false);
  AcceptEverything();
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(sim::StartedPrograms().size(), 1u);
  EXPECT_EQ(sim::StartedPrograms()[0].commandLine, "\"C:\\WINDOWS\\Coral Reef.scr\"");
}

// The title loses its trailing spaces (only spaces) after the two checks;
// where it becomes a file, folder or key name, characters that would lead
// elsewhere become '_', while captions and texts show it as it is.
TEST_F(SetupSequenceTest, TitleTrimmingAndSafeNames) {
  struct Case {
    const char* why;
    std::string title;
    std::string caption;
    std::string saver;
  };
  const Case cases[] = {
      {"three trailing spaces", "Aquarium   ", "Aquarium Setup", "C:\\WINDOWS\\Aquarium.scr"},
      {"a tab then spaces", "Aqua\t  ", "Aqua\t Setup", "C:\\WINDOWS\\Aqua_.scr"},
      {"leading spaces stay", "  Aqua", "  Aqua Setup", "C:\\WINDOWS\\  Aqua.scr"},
      {"separators and ..", "..\\..\\evil", "..\\..\\evil Setup", "C:\\WINDOWS\\.._.._evil.scr"},
      {"drive colon", "C:evil", "C:evil Setup", "C:\\WINDOWS\\C_evil.scr"},
      {"a device name", "CON", "CON Setup", "C:\\WINDOWS\\_CON.scr"},
      {"a device name, any case, with an extension", "lpt1.x", "lpt1.x Setup",
       "C:\\WINDOWS\\_lpt1.x.scr"},
      {"a device name before spaces and a dot", "Nul .x", "Nul .x Setup",
       "C:\\WINDOWS\\_Nul .x.scr"},
      {"COM10 is no device", "COM10", "COM10 Setup", "C:\\WINDOWS\\COM10.scr"},
      {"trailing dots, which Windows drops from the folder", "Aqua..", "Aqua.. Setup",
       "C:\\WINDOWS\\Aqua__.scr"},
      {"dots alone", "...", "... Setup", "C:\\WINDOWS\\___.scr"},
  };
  for (const Case& c : cases) {
    FreshMachine();
    InstallAquarium(c.title);
    AcceptEverything();
    EXPECT_EQ(Run(), 0) << c.why;
    ASSERT_GE(sim::MessageBoxes().size(), 1u) << c.why;
    EXPECT_EQ(sim::MessageBoxes()[0].caption, c.caption) << c.why;
    EXPECT_EQ(sim::Dialogs()[1].caption, c.caption) << c.why;
    EXPECT_EQ(ReadMachineFile(c.saver), test::BytesOf("saver program")) << c.why;
  }
}

// Faults in a whole run: what the user is told, that nothing is made active
// or started when a file is missing, and what stays on disk and in the log.
TEST_F(SetupSequenceTest, FaultsInAWholeRun) {
  const std::string data = "C:\\WINDOWS\\Savers\\Data\\Aquarium";
  const std::string saver = "C:\\WINDOWS\\Aquarium.scr";
  const std::string media = data + "\\Media_0001fish.wav";
  struct Case {
    const char* fault;
    std::function<void()> make;
    UINT style;                           // of the outcome message
    std::vector<std::string> told;        // parts of its text, in order
    bool activated;                       // made active and started
    std::vector<std::string> missing;     // files not there afterwards
    std::optional<std::size_t> logLines;  // nothing: there is no log file
  };
  const std::string incomplete =
      "The installation is incomplete. These files could not be written whole:\r\n\r\n";
  const std::string logNote = "The install log could not be written";
  const std::string registrationNote = "The uninstaller could not be registered";
  const Case cases[] = {
      // The log's line for the media file finds the disk full too.
      {"the disk fills while the media file is decoded",
       [] { sim::LimitDiskWrites(500); },
       MB_OK | MB_ICONHAND,
       {incomplete + "Media_0001fish.wav\r\n", "has not been made active", logNote},
       false,
       {media},
       3},
      {"the disk is full before the first stored entry",
       [] { sim::LimitDiskWrites(5); },
       MB_OK | MB_ICONHAND,
       {incomplete + "Aquarium.scr\r\nAquarium.dat\r\nUNINSTAL.EXE\r\nMedia_0001fish.wav\r\n",
        logNote},
       false,
       {saver, data + "\\Aquarium.dat", data + "\\UNINSTAL.EXE", media},
       0},
      {"the data folder refuses new files",
       [&] { sim::SetReadOnly(data); },
       MB_OK | MB_ICONHAND,
       {incomplete + "Aquarium.dat\r\nUNINSTAL.EXE\r\nMedia_0001fish.wav\r\n", logNote},
       false,
       {data + "\\Aquarium.dat", data + "\\UNINSTAL.EXE", media},
       std::nullopt},
      {"the uninstall key is refused",
       [] { sim::FailRegistryCall(sim::RegistryCall::CreateKey); },
       MB_OK | MB_ICONEXCLAMATION,
       {"Installed into C:\\WINDOWS\\", registrationNote},
       true,
       {},
       4},
      {"the second value is refused",
       [] { sim::FailRegistryCall(sim::RegistryCall::SetValue, 1); },
       MB_OK | MB_ICONEXCLAMATION,
       {"Installed into C:\\WINDOWS\\", registrationNote},
       true,
       {},
       4},
      {"the log cannot be opened (a folder of its name)",
       [&] { std::filesystem::create_directories(*sim::HostPath(data + "\\INSTALL.LOG")); },
       MB_OK | MB_ICONEXCLAMATION,
       {"Installed into C:\\WINDOWS\\", logNote},
       true,
       {},
       std::nullopt},
      {"no media device opens anything",
       [] { sim::SetMediaRule({}); },
       MB_OKCANCEL,
       {"cannot play these kinds of media files yet:\r\n\r\n.wav\r\n"},
       false,
       {},
       4},
  };
  for (const Case& c : cases) {
    FreshMachine();
    // The media file compressed, so that a full disk meets the decoder.
    pack::InstallerLayout layout;
    layout.text = "Please accept these terms.";
    layout.title = "Aquarium";
    layout.entries = {Stored(test::BytesOf("saver program")), Stored(test::BytesOf("companion")),
                      Stored(test::BytesOf("uninstaller")),
                      test::Compressed(Bytes(1000, 'w'), "fish.wav")};
    InstallProgramFile(pack::WriteInstallerFile(layout));
    sim::SetMediaRule([](const sim::MediaRequest& r) { return r.path.ends_with(".wav"); });
    c.make();
    sim::ScriptMessageBoxAnswer(IDOK);
    sim::ScriptDialogCommand(106, IDOK);
    sim::ScriptMessageBoxAnswer(c.style == MB_OKCANCEL ? IDCANCEL : IDOK);
    sim::ScriptDialogCommand(104, IDOK);
    EXPECT_EQ(Run(), 0) << c.fault;

    ASSERT_EQ(sim::MessageBoxes().size(), 2u) << c.fault;
    const auto& outcome = sim::MessageBoxes()[1];
    EXPECT_EQ(outcome.style, c.style) << c.fault;
    std::size_t at = 0;
    for (const std::string& part : c.told) {
      at = outcome.text.find(part, at);
      EXPECT_NE(at, std::string::npos) << c.fault << ": no \"" << part << "\" in\n" << outcome.text;
    }
    EXPECT_EQ(DialogsShown(), (std::vector<int>{106, 103, 104})) << c.fault;
    EXPECT_EQ(sim::ScreenSaveActive().has_value(), c.activated) << c.fault;
    EXPECT_EQ(sim::StartedPrograms().size(), c.activated ? 1u : 0u) << c.fault;
    for (const std::string& file :
         {saver, data + "\\Aquarium.dat", data + "\\UNINSTAL.EXE", media}) {
      const bool expectMissing =
          std::find(c.missing.begin(), c.missing.end(), file) != c.missing.end();
      EXPECT_EQ(MachineFileExists(file), !expectMissing) << c.fault << ": " << file;
    }
    // What was tried stays logged, for the uninstaller.
    if (c.logLines) {
      const Bytes log = ReadMachineFile(data + "\\INSTALL.LOG");
      EXPECT_EQ(static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')), *c.logLines)
          << c.fault;
    }
  }
}

// A second installation over a screen saver file that cannot be replaced: the
// user is told which file is missing, the old one stays, and the new
// installation is neither made active nor started.
TEST_F(SetupSequenceTest, SecondInstallationOverAReadOnlyScreenSaver) {
  InstallAquarium("Aquarium");
  AcceptEverything();
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(sim::StartedPrograms().size(), 1u);

  WriteMachineFile("C:\\WINDOWS\\Aquarium.scr", test::BytesOf("the older saver"));
  sim::SetReadOnly("C:\\WINDOWS\\Aquarium.scr");
  sim::ScriptMessageBoxAnswer(IDYES);  // replace it
  AcceptEverything();
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(sim::MessageBoxes().size(), 5u);
  EXPECT_EQ(sim::MessageBoxes()[4].style, static_cast<UINT>(MB_OK | MB_ICONHAND));
  EXPECT_NE(sim::MessageBoxes()[4].text.find(":\r\n\r\nAquarium.scr\r\n\r\n"), std::string::npos)
      << sim::MessageBoxes()[4].text;
  EXPECT_EQ(ReadMachineFile("C:\\WINDOWS\\Aquarium.scr"), test::BytesOf("the older saver"));
  EXPECT_EQ(ReadMachineFile("C:\\WINDOWS\\Savers\\Data\\Aquarium\\Media_0001fish.wav"),
            Bytes(1000, 'w'));
  EXPECT_EQ(sim::StartedPrograms().size(), 1u) << "only the first installation started it";
}

// A title that gives no file name (with the extension, more than 259
// characters, or nothing once trimmed) installs, registers, activates and
// starts nothing, and the user is told so.
TEST_F(SetupSequenceTest, TitlesThatNameNothing) {
  const std::string uninstallRegister =
      "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  for (const std::size_t length : {std::size_t{256}, std::size_t{260}}) {
    FreshMachine();
    InstallAquarium(std::string(length, 'T'));
    AcceptEverything();
    EXPECT_EQ(Run(), 0) << length;
    std::size_t files = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(*sim::HostPath("C:\\WINDOWS"))) {
      files += entry.is_regular_file();
    }
    EXPECT_EQ(files, 0u) << length;
    EXPECT_FALSE(sim::RegistryKeyExists(uninstallRegister)) << length;
    // Nothing was installed, and the user is told so.
    EXPECT_FALSE(sim::ScreenSaveActive().has_value()) << length;
    EXPECT_TRUE(sim::StartedPrograms().empty()) << length;
    ASSERT_EQ(Boxes().size(), 2u) << length;
    EXPECT_EQ(Boxes()[1].style, static_cast<UINT>(MB_OK | MB_ICONHAND)) << length;
    EXPECT_NE(Boxes()[1].text.find("a file whose name is empty or too long\r\n"), std::string::npos)
        << Boxes()[1].text;
  }

  // A title of spaces alone leaves no name once trimmed: nothing is written,
  // least of all into the folder that every screen saver's DataFolder lies in.
  FreshMachine();
  InstallAquarium("   ");
  AcceptEverything();
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(*sim::HostPath("C:\\WINDOWS")));
  EXPECT_FALSE(sim::RegistryKeyExists(uninstallRegister));
  EXPECT_TRUE(sim::StartedPrograms().empty());
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1].style, static_cast<UINT>(MB_OK | MB_ICONHAND));
}

// The existing-file question asks about the file the run will write, though
// it comes before the title is trimmed: a title with a dot or spaces at the
// end finds the earlier screen saver of its safe, trimmed name. No keeps it;
// Yes replaces it.
TEST_F(SetupSequenceTest, ExistingCheckAsksAboutTheFileTheRunWrites) {
  struct Case {
    const char* title;
    const char* existing;
  };
  for (const Case& c : {Case{"Aquarium.", "C:\\WINDOWS\\Aquarium_.scr"},
                        Case{"Aquarium   ", "C:\\WINDOWS\\Aquarium.scr"}}) {
    const std::string name = std::string(c.existing).substr(11);
    for (const int answer : {IDNO, IDYES}) {
      FreshMachine();
      InstallAquarium(c.title);
      WriteMachineFile(c.existing, test::BytesOf("earlier"));
      sim::ScriptMessageBoxAnswer(answer);
      AcceptEverything();
      EXPECT_EQ(Run(), 0);
      ASSERT_GE(sim::MessageBoxes().size(), 1u) << c.title;
      EXPECT_EQ(sim::MessageBoxes()[0].text, "A screen saver named " + name +
                                                 " is already installed.\n\nDo you want to "
                                                 "replace it?")
          << c.title;
      EXPECT_EQ(ReadMachineFile(c.existing),
                test::BytesOf(answer == IDNO ? "earlier" : "saver program"))
          << c.title << (answer == IDNO ? ", No" : ", Yes");
    }
  }
}

// The installer holds its own file from before its first read to its end:
// while it waits for the user, another program of the same user can read
// the file but neither write, delete nor rename it (a rename would let it
// put another file in its place), so the run installs what was checked.
// Once the run has ended, all of that is allowed again.
TEST_F(SetupSequenceTest, HoldsItsOwnFileAgainstChangeForTheWholeRun) {
  InstallAquarium("Aquarium");
  AcceptEverything();
  struct Attempt {
    bool written = false;
    bool deleted = false;
    bool renamed = false;
    bool read = false;
  };
  std::vector<Attempt> attempts;
  auto meddle = [] {
    Attempt attempt;
    const HANDLE writer = CreateFileA(test::ProgramPath, GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    attempt.written = writer != INVALID_HANDLE_VALUE;
    if (attempt.written) CloseHandle(writer);
    attempt.renamed = MoveFileExA(test::ProgramPath, "C:\\SETUP\\moved.exe", 0) != FALSE;
    attempt.deleted = DeleteFileA(test::ProgramPath) != FALSE;
    const HFILE reader = _lopen(test::ProgramPath, OF_READ | OF_SHARE_DENY_NONE);
    attempt.read = reader != HFILE_ERROR;
    if (attempt.read) _lclose(reader);
    return attempt;
  };
  sim::WhenMessageBoxShows([&](const sim::MessageBoxRecord&) { attempts.push_back(meddle()); });
  EXPECT_EQ(Run(), 0);
  sim::WhenMessageBoxShows(nullptr);

  ASSERT_EQ(attempts.size(), 2u) << "the confirmation and the completion message";
  for (const Attempt& attempt : attempts) {
    EXPECT_FALSE(attempt.written);
    EXPECT_FALSE(attempt.deleted);
    EXPECT_FALSE(attempt.renamed);
    EXPECT_TRUE(attempt.read);
  }
  EXPECT_EQ(ReadMachineFile("C:\\WINDOWS\\Aquarium.scr"), test::BytesOf("saver program"));
  EXPECT_TRUE(MachineFileExists(test::ProgramPath));
  const Attempt after = meddle();
  EXPECT_TRUE(after.written) << "the hold ends with the run";
  EXPECT_TRUE(after.renamed) << "the hold ends with the run";
}

// A file that another program has open for writing (or deleting) cannot be
// held: one box of the installer's own says so, and nothing is read further
// or written.
TEST_F(SetupSequenceTest, AFileInUseIsRefusedBeforeAnythingElse) {
  InstallAquarium("Aquarium");
  const HANDLE writer =
      CreateFileA(test::ProgramPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  sim::ScriptMessageBoxAnswer(IDOK);
  EXPECT_EQ(Run(), 0);
  const std::vector<std::string> events = sim::Events();
  EXPECT_TRUE(CloseHandle(writer));
  ExpectBoxes(Boxes(), {{"Screen Saver Setup",
                         "Another program is using this installer file, so nothing has been "
                         "installed.\n\nWait until its download has finished, or close the "
                         "program that has it open, and run the installer again.",
                         MB_OK | MB_ICONHAND}});
  EXPECT_TRUE(DialogsShown().empty());
  EXPECT_FALSE(MachineFileExists("C:\\WINDOWS\\Aquarium.scr"));
  EXPECT_FALSE(MachineFileExists("C:\\WINDOWS\\Savers"));
  EXPECT_TRUE(sim::StartedPrograms().empty());
  for (const std::string& event : events) {
    EXPECT_EQ(event.find("file written"), std::string::npos) << event;
    EXPECT_EQ(event.find("folder created"), std::string::npos) << event;
  }
}

// Whatever the show command and the arguments, no main window is shown and
// the status is 0.
TEST_F(SetupSequenceTest, StartUp) {
  for (const std::optional<int> show :
       {std::optional<int>{}, std::optional<int>{SW_SHOWNORMAL},
        std::optional<int>{SW_SHOWMINIMIZED}, std::optional<int>{SW_SHOWMAXIMIZED}}) {
    FreshMachine();
    InstallAquarium("Aquarium");
    sim::SetStartupShowCommand(show);
    sim::ScriptMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(sim::StartProgram({"/s", "--anything", "C:\\x"}), 0);
    EXPECT_EQ(sim::WindowsShown(), 0u);
    EXPECT_EQ(sim::MessageBoxes().size(), 1u);
    // Before anything else: no library may come from the installer's folder.
    ASSERT_FALSE(sim::Events().empty());
    EXPECT_EQ(sim::Events()[0], "library search narrowed to the system directory");
  }
}

// The longest title overflows the caption, and with a long Windows directory
// the confirmation: both are cut to their buffers, and the run goes on.
TEST_F(SetupSequenceTest, LongTextsAreCutToTheirBuffers) {
  const std::string title(260, 'T');
  const std::string windows = "C:\\" + std::string(200, 'W');
  InstallAquarium(title);
  sim::SetWindowsDirectory(windows);
  sim::ScriptMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(sim::MessageBoxes().size(), 1u);
  EXPECT_EQ(sim::MessageBoxes()[0].caption, title.substr(0, 255));
  const std::string& text = sim::MessageBoxes()[0].text;
  EXPECT_EQ(text.size(), 511u);
  EXPECT_EQ(text, ("Install the screen saver \"" + title + "\" into " + windows +
                   "?\n\nIt takes 1,033 bytes of disk space.")
                      .substr(0, 511));
}

TEST(TitleTrimming, OnlySpacesFromTheEnd) {
  struct Case {
    const char* title;
    const char* trimmed;
  };
  for (const Case c : {Case{"Aquarium   ", "Aquarium"}, Case{"A\t  ", "A\t"}, Case{"  A", "  A"},
                       Case{"   ", ""}, Case{"", ""}}) {
    char title[16];
    std::snprintf(title, sizeof title, "%s", c.title);
    TrimTitle(title);
    EXPECT_STREQ(title, c.trimmed) << "[" << c.title << "]";
  }
}

}  // namespace
