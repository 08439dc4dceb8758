// The uninstaller run on the simulated machine after a real installation:
// the installer's whole run installs the screen saver, then the uninstaller
// the installation left runs as the program DataFolder\UNINSTAL.EXE, both of
// its processes, and the command its copy starts is carried out as the
// command interpreter would. What stays behind is compared with the machine
// before the installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "install/installation_outcome.h"
#include "install/media_probe.h"
#include "install/shared_state.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/host/machine.h"
#include "platform/message_box.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "setup/setup_sequence.h"
#include "support/installer_fixture.h"
#include "uninstall/self_removal.h"

namespace {

using test::Bytes;
using test::Stored;

// A name longer than 8.3, with a space: the setting holds the short path,
// and every path the uninstaller passes on must be quoted.
constexpr const char* Title = "Aquarium Deluxe";
constexpr const char* Folder = "C:\\WINDOWS\\Savers\\Data\\Aquarium Deluxe";
constexpr const char* Uninstaller = "C:\\WINDOWS\\Savers\\Data\\Aquarium Deluxe\\UNINSTAL.EXE";
constexpr const char* Log = "C:\\WINDOWS\\Savers\\Data\\Aquarium Deluxe\\INSTALL.LOG";
constexpr const char* Companion = "C:\\WINDOWS\\Savers\\Data\\Aquarium Deluxe\\Aquarium Deluxe.dat";
constexpr const char* Saver = "C:\\WINDOWS\\Aquarium Deluxe.scr";
constexpr const char* SystemIni = "C:\\WINDOWS\\SYSTEM.INI";
constexpr const char* Interpreter = "C:\\WINDOWS\\SYSTEM32\\cmd.exe";
// Where an elevated uninstaller makes the folder of its copy.
constexpr const char* WindowsTemp = "C:\\WINDOWS\\Temp";
constexpr const char* CopyFolderRights = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
constexpr const char* UninstallRoot = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char* DesktopKey = "Control Panel\\Desktop";
const std::string FullUninstallKey =
    std::string("HKEY_LOCAL_MACHINE\\") + UninstallRoot + "\\Aquarium Deluxe";
const std::string FullDesktopKey = std::string("HKEY_CURRENT_USER\\") + DesktopKey;

constexpr UINT Complete = MB_OK | MB_ICONINFORMATION;
constexpr UINT Incomplete = MB_OK | MB_ICONEXCLAMATION;
const std::string CompleteHeading = "The screen saver \"Aquarium Deluxe\" has been removed.";
const std::string IncompleteHeading =
    "The screen saver \"Aquarium Deluxe\" has been removed, but not all of it.";
const std::string RemovedEverything =
    "\r\n\r\nRemoved:\r\nUNINSTAL.EXE\r\nAquarium Deluxe.scr\r\nAquarium Deluxe.dat\r\n"
    "Media_0001fish.wav\r\nINSTALL.LOG\r\n";

// Everything that lasts: drive C's files and folders (but for C:\SETUP,
// where the installer the user fetched stays), the registry and the
// screen-saving switch.
struct Snapshot {
  std::map<std::string, std::string> drive;
  std::string registry;
  std::optional<bool> active;
  bool operator==(const Snapshot&) const = default;
};

void PrintTo(const Snapshot& snapshot, std::ostream* out) {
  for (const auto& [path, content] : snapshot.drive) *out << "\n  " << path << ": " << content;
  *out << "\n  registry:\n"
       << snapshot.registry
       << "\n  active: " << (snapshot.active ? (*snapshot.active ? "on" : "off") : "unset");
}

// What one run of the uninstaller, both processes, did.
struct Uninstall {
  int firstStatus = -1;
  std::optional<int> copyStatus;  // nothing when no copy was started
  std::string copy;               // the copy's path, as it was started
  std::string removal;            // the interpreter's command line the copy started
};

class UninstallerTest : public test::InstallerTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(sim::OpenProcessHandles(), 0u) << "a process handle was left open";
    InstallerTest::TearDown();
  }

  // A machine as Windows has it before any screen saver is installed: the
  // Windows directory's own temporary folder, the command interpreter, a
  // SYSTEM.INI with its [boot] section, the register of installed programs
  // with another program in it, the user's desktop settings, and screen
  // saving switched off.
  void PrepareMachine() {
    std::filesystem::create_directories(*sim::HostPath(WindowsTemp));
    WriteMachineFile(Interpreter, test::BytesOf("interpreter"));
    WriteMachineFile(
        SystemIni,
        test::BytesOf("[boot]\r\nshell=Explorer.exe\r\n\r\n[drivers]\r\nwave=mmdrv\r\n"));
    SetText(HKEY_LOCAL_MACHINE, std::string(UninstallRoot) + "\\Other", "DisplayName", "Other");
    SetText(HKEY_CURRENT_USER, DesktopKey, "ScreenSaveTimeOut", "600");
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_UPDATEINIFILE);
  }

  static void SetText(HKEY root, const std::string& key, const char* name,
                      const std::string& text) {
    HKEY opened = nullptr;
    char noClass[] = "";
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, noClass, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
  }

  Snapshot Take() {
    Snapshot snapshot;
    const std::filesystem::path root = folder_ / "c";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (entry.path().lexically_relative(root).begin()->string() == "SETUP") continue;
      std::string content = "(folder)";
      if (entry.is_regular_file()) {
        std::ifstream in(entry.path(), std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      snapshot.drive[entry.path().lexically_relative(root).string()] = content;
    }
    std::ifstream in(folder_ / "registry.txt", std::ios::binary);
    snapshot.registry.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    snapshot.active = sim::ScreenSaveActive();
    return snapshot;
  }

  // The real installer's whole run, as a new process has it, with the
  // user's OK to everything (Yes first when a screen saver is there already).
  void Install() {
    pack::InstallerLayout layout;
    layout.text = "Please accept these terms.";
    layout.title = Title;
    layout.entries = {Stored(test::BytesOf("saver program")), Stored(test::BytesOf("companion")),
                      Stored(test::BytesOf("uninstaller program")),
                      Stored(Bytes(1000, 'w'), "fish.wav")};
    InstallProgramFile(pack::WriteInstallerFile(layout));
    sim::SetMediaRule([](const sim::MediaRequest& r) { return r.path.ends_with(".wav"); });
    std::memset(TitleBuffer, 0, sizeof TitleBuffer);
    std::memset(ScreenSaverFileName, 0, sizeof ScreenSaverFileName);
    std::memset(UnplayableExtensions, 0, sizeof UnplayableExtensions);
    TotalInstalledBytes = 0;
    ClearInstallationOutcome();
    if (MachineFileExists(Saver)) sim::ScriptMessageBoxAnswer(IDYES);
    sim::ScriptMessageBoxAnswer(IDOK);
    sim::ScriptDialogCommand(106, IDOK);
    sim::ScriptMessageBoxAnswer(IDOK);
    sim::ScriptDialogCommand(104, IDOK);
    const std::size_t boxes = sim::MessageBoxes().size();
    RunSetupSequence();
    ASSERT_EQ(sim::MessageBoxes().back().text, "Installed into C:\\WINDOWS\\");
    ASSERT_GT(sim::MessageBoxes().size(), boxes);
    ASSERT_TRUE(MachineFileExists(Uninstaller));
  }

  // The uninstaller as the uninstall key starts it, answered `answer`; the
  // copy it starts, if it does, run next, as its own process.
  Uninstall RunUninstaller(int answer = IDYES) {
    Uninstall run;
    sim::ScriptMessageBoxAnswer(answer);
    // The final message, whichever process shows it.
    if (answer == IDYES) sim::ScriptMessageBoxAnswer(IDOK);
    sim::SetModuleFileName(Uninstaller);
    const std::size_t started = sim::StartedPrograms().size();
    run.firstStatus = sim::StartProgram({});
    if (sim::StartedPrograms().size() == started) return run;
    const sim::StartedProgram copy = sim::StartedPrograms()[started];
    run.copy = copy.application.value_or("");
    run.copyStatus = sim::StartCommandLine(copy.commandLine);
    if (sim::StartedPrograms().size() > started + 1) {
      run.removal = sim::StartedPrograms()[started + 1].commandLine;
    }
    return run;
  }

  // The command the copy started, carried out as the interpreter would once
  // the copy has ended: the copy it loops on is deleted, then the folder its
  // rd names is removed. Returns what it did, "del PATH" and "rd PATH".
  std::vector<std::string> RunRemoval(const Uninstall& run) {
    std::vector<std::string> done;
    auto quoted = [&](const std::string& after) -> std::optional<std::string> {
      const std::size_t at = run.removal.find(after);
      if (at == std::string::npos) return std::nullopt;
      const std::size_t start = at + after.size();
      return run.removal.substr(start, run.removal.find('"', start) - start);
    };
    if (const auto copy = quoted("(del \"")) {
      EXPECT_TRUE(DeleteFileA(copy->c_str())) << *copy;
      done.push_back("del " + *copy);
    }
    if (const auto folder = quoted("(rd \"")) {
      EXPECT_TRUE(RemoveDirectoryA(folder->c_str())) << *folder;
      done.push_back("rd " + *folder);
    }
    return done;
  }

  static std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('\\')); }

  void AppendToLog(const std::string& lines) {
    Bytes log = ReadMachineFile(Log);
    log.insert(log.end(), lines.begin(), lines.end());
    WriteMachineFile(Log, log);
  }

  std::string IniText() {
    const Bytes bytes = ReadMachineFile(SystemIni);
    return std::string(bytes.begin(), bytes.end());
  }

  static const sim::MessageBoxRecord& FinalMessage() { return sim::MessageBoxes().back(); }

  static bool HasEvent(const std::string& part) {
    for (const std::string& event : sim::Events()) {
      if (event.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

// The whole way: the question, the copy in the temporary folder, its removal
// of everything, its message, and the command that removes the copy and
// itself. The machine is as it was before the installation.
TEST_F(UninstallerTest, LeavesTheMachineAsItWasBeforeTheInstallation) {
  PrepareMachine();
  const Snapshot before = Take();
  Install();
  ASSERT_EQ(IniText(),
            "[boot]\r\nshell=Explorer.exe\r\nSCRNSAVE.EXE=C:\\WINDOWS\\AQUARI~1.SCR\r\n\r\n"
            "[drivers]\r\nwave=mmdrv\r\n");
  ASSERT_EQ(sim::ScreenSaveActive(), true);
  const Bytes uninstaller = ReadMachineFile(Uninstaller);
  const std::size_t boxes = sim::MessageBoxes().size();
  const std::size_t started = sim::StartedPrograms().size();
  const std::size_t events = sim::Events().size();

  const Uninstall run = RunUninstaller();
  EXPECT_EQ(run.firstStatus, 0);
  EXPECT_EQ(run.copyStatus, 0);
  ASSERT_GT(sim::Events().size(), events);
  EXPECT_EQ(sim::Events()[events], "library search narrowed to the system directory")
      << "before anything else";

  ASSERT_EQ(sim::MessageBoxes().size(), boxes + 2);
  const sim::MessageBoxRecord& question = sim::MessageBoxes()[boxes];
  EXPECT_EQ(question.caption, "Aquarium Deluxe Uninstall");
  EXPECT_EQ(question.text, "Remove the screen saver \"Aquarium Deluxe\" and all of its files?");
  EXPECT_EQ(question.style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_FALSE(question.owned);
  EXPECT_EQ(FinalMessage().caption, "Aquarium Deluxe Uninstall");
  EXPECT_EQ(FinalMessage().text, CompleteHeading + RemovedEverything);
  EXPECT_EQ(FinalMessage().style, Complete);

  // The copy: in a folder of its own below the Windows directory's temporary
  // folder, made for it with the access list that lets only the system and
  // the administrators in; of the uninstaller's bytes, told DataFolder, and
  // started there.
  ASSERT_EQ(sim::StartedPrograms().size(), started + 2);
  const sim::StartedProgram& copy = sim::StartedPrograms()[started];
  const std::string copyFolder = FolderOf(run.copy);
  ASSERT_TRUE(run.copy.starts_with(std::string(WindowsTemp) + "\\UNS")) << run.copy;
  EXPECT_EQ(FolderOf(copyFolder), WindowsTemp);
  EXPECT_EQ(run.copy, copyFolder + copyFolder.substr(copyFolder.rfind('\\')) + ".EXE");
  EXPECT_TRUE(HasEvent("folder created " + copyFolder + " security \"" + CopyFolderRights + "\""));
  EXPECT_EQ(copy.commandLine, "\"" + run.copy + "\" \"" + Folder + "\"");
  EXPECT_EQ(copy.directory, copyFolder + "\\");
  EXPECT_EQ(ReadMachineFile(run.copy), uninstaller);

  // The interpreter, run hidden with the user's settings for it turned off,
  // is told to delete the copy until it is gone, then remove its folder; the
  // paths are quoted.
  const sim::StartedProgram& interpreter = sim::StartedPrograms()[started + 1];
  EXPECT_EQ(interpreter.application, Interpreter);
  EXPECT_EQ(
      interpreter.commandLine,
      "\"C:\\WINDOWS\\SYSTEM32\\cmd.exe\" /d /e:on /v:off /s /c \"for /l %i in (1,1,20000) do "
      "(if exist \"" +
          run.copy + "\" (del \"" + run.copy + "\") else (rd \"" + copyFolder + "\" & exit))\"");
  EXPECT_EQ(interpreter.creationFlags, CREATE_NO_WINDOW);
  EXPECT_EQ(interpreter.directory, "C:\\WINDOWS\\SYSTEM32");
  EXPECT_TRUE(MachineFileExists(run.copy)) << "a running program's file cannot be deleted";
  EXPECT_EQ(std::filesystem::directory_iterator(*sim::HostPath(copyFolder))->path().filename(),
            copyFolder.substr(copyFolder.rfind('\\') + 1) + ".EXE")
      << "the copy alone in its folder";
  EXPECT_EQ(RunRemoval(run), (std::vector<std::string>{"del " + run.copy, "rd " + copyFolder}));

  EXPECT_TRUE(HasEvent("system parameter SPI_SETSCREENSAVEACTIVE 0 (update ini file)"));
  EXPECT_TRUE(sim::RemovalsAtRestart().empty());
  EXPECT_EQ(Take(), before);
}

// Two installations log every path twice: one uninstall removes each once
// and tells each once.
TEST_F(UninstallerTest, SecondInstallationThenOneUninstall) {
  PrepareMachine();
  const Snapshot before = Take();
  Install();
  Install();
  const Bytes bytes = ReadMachineFile(Log);
  const std::string log(bytes.begin(), bytes.end());
  ASSERT_NE(log.find(Companion), log.rfind(Companion))
      << "the second installation adds its lines again";
  const Uninstall run = RunUninstaller();
  EXPECT_EQ(FinalMessage().text, CompleteHeading + RemovedEverything);
  EXPECT_EQ(FinalMessage().style, Complete);
  RunRemoval(run);
  EXPECT_EQ(Take(), before);
}

// The active-screen-saver setting goes only while it names the removed
// screen saver, by its long or short path in any case; then screen saving is
// switched off. One that names another screen saver stays, and so does the
// switch.
TEST_F(UninstallerTest, TheSettingIsResetOnlyWhenItNamesTheRemovedScreenSaver) {
  struct Case {
    const char* why;
    std::optional<std::string> user;     // HKEY_CURRENT_USER's value, set after installing
    std::optional<std::string> profile;  // SYSTEM.INI's, set after installing
    bool userKept;
    bool profileKept;
    bool switchedOff;
  };
  const Case cases[] = {
      {"the short path the installer wrote", std::nullopt, std::nullopt, false, false, true},
      {"the long path in the user's value, in another case", "c:\\windows\\AQUARIUM deluxe.SCR",
       std::nullopt, false, false, true},
      {"the short path in both", "C:\\WINDOWS\\AQUARI~1.SCR", std::nullopt, false, false, true},
      {"another screen saver in both", "C:\\WINDOWS\\OTHER.SCR", "C:\\WINDOWS\\OTHER.SCR", true,
       true, false},
      {"another in the user's value, ours in the file", "C:\\WINDOWS\\OTHER.SCR", std::nullopt,
       true, false, true},
  };
  for (const Case& c : cases) {
    FreshMachine();
    PrepareMachine();
    Install();
    if (c.user) SetText(HKEY_CURRENT_USER, DesktopKey, "SCRNSAVE.EXE", *c.user);
    if (c.profile) {
      ASSERT_TRUE(
          WritePrivateProfileStringA("boot", "SCRNSAVE.EXE", c.profile->c_str(), "SYSTEM.INI"));
    }
    const std::string iniBefore = IniText();
    RunUninstaller();

    EXPECT_EQ(sim::RegistryValue(FullDesktopKey, "SCRNSAVE.EXE"),
              c.userKept ? c.user : std::nullopt)
        << c.why;
    EXPECT_EQ(sim::RegistryValue(FullDesktopKey, "ScreenSaveTimeOut"), "600") << c.why;
    EXPECT_EQ(IniText(), c.profileKept
                             ? iniBefore
                             : "[boot]\r\nshell=Explorer.exe\r\n\r\n[drivers]\r\nwave=mmdrv\r\n")
        << c.why;
    EXPECT_EQ(sim::ScreenSaveActive(), !c.switchedOff) << c.why;
    EXPECT_FALSE(MachineFileExists(Saver)) << c.why;
    EXPECT_EQ(FinalMessage().style, Complete) << c.why;
  }
}

// Lines of the log that point anywhere but directly into DataFolder, or at
// the one screen saver in the Windows directory, are left alone and named,
// once each; so is DataFolder, which the file below it keeps. Nothing is
// removed that the machine had before.
TEST_F(UninstallerTest, ForeignLogLinesAreLeftAloneAndNamed) {
  PrepareMachine();
  sim::MapDrive('D', folder_ / "d");
  std::filesystem::create_directories(folder_ / "d");
  struct Line {
    const char* path;
    bool made;  // a file there before the installation
  };
  const Line foreign[] = {
      {"C:\\WINDOWS\\Savers\\Data\\Other\\Other.dat", true},  // another screen saver's
      {"C:\\WINDOWS\\Savers\\Data\\Aquarium Deluxe\\..\\..\\x", true},
      {"D:\\Aquarium Deluxe.scr", true},
      {"C:\\WINDOWS\\Second.scr", true},  // a second screen saver
      {"C:\\WINDOWS\\SYSTEM.INI", false},
      {"C:\\WINDOWS\\Savers\\Data\\Aquarium Deluxe\\sub\\x.wav", true},  // a folder below
      {"C:\\WINDOWS\\Savers\\Data\\Aquarium Deluxe2\\x.wav", true},      // a look-alike
      {"C:\\WINDOWS\\Savers\\Data\\Aquarium Deluxe\\*.*", false},
      {"C:\\WINDOWS\\Savers\\Data\\Aquarium Deluxe\\x.wav:hidden", false},
      {"\\\\server\\share\\x.scr", false},
  };
  for (const Line& line : foreign) {
    if (line.made) WriteMachineFile(line.path, test::BytesOf("keep me"));
  }
  const Snapshot before = Take();
  Install();
  std::string lines = "\r\n";  // a blank line among them
  for (const Line& line : foreign) {
    lines += std::string(line.path) + "\r\n" + line.path + "\r\n";
  }
  AppendToLog(lines);

  const Uninstall run = RunUninstaller();
  EXPECT_EQ(FinalMessage().text, IncompleteHeading + RemovedEverything +
                                     "\r\nThese could not be removed:\r\n" + Folder +
                                     "\r\n"
                                     "\r\nLeft alone, as they lie outside its folders:\r\n"
                                     "C:\\WINDOWS\\Savers\\Data\\Other\\Other.dat\r\n"
                                     "C:\\WINDOWS\\Savers\\Data\\Aquarium Deluxe\\..\\..\\x\r\n"
                                     "C:\\WINDOWS\\Second.scr\r\n"
                                     "and 7 more\r\n");
  EXPECT_EQ(FinalMessage().style, Incomplete);
  RunRemoval(run);
  EXPECT_EQ(Take(), before);
}

// What cannot be removed is named and stays, and so does what needs it: the
// folder that still holds it, and the setting of a screen saver still there.
// The original uninstaller is waited for a few seconds before it counts as
// one of them.
TEST_F(UninstallerTest, WhatCannotBeRemovedIsNamedAndStays) {
  const std::string left = "\r\nThese could not be removed:\r\n";
  struct Case {
    const char* why;
    std::string readOnly;
    std::string message;
    bool settingKept;
    DWORD waited;  // milliseconds
  };
  const Case cases[] = {
      {"the companion file", Companion,
       IncompleteHeading +
           "\r\n\r\nRemoved:\r\nUNINSTAL.EXE\r\nAquarium Deluxe.scr\r\nMedia_0001fish.wav\r\n"
           "INSTALL.LOG\r\n" +
           left + Companion + "\r\n" + Folder + "\r\n",
       false, 0},
      {"the screen saver", Saver,
       IncompleteHeading +
           "\r\n\r\nRemoved:\r\nUNINSTAL.EXE\r\nAquarium Deluxe.dat\r\nMedia_0001fish.wav\r\n"
           "INSTALL.LOG\r\n" +
           left + Saver + "\r\n",
       true, 0},
      {"the original uninstaller", Uninstaller,
       IncompleteHeading +
           "\r\n\r\nRemoved:\r\nAquarium Deluxe.scr\r\nAquarium "
           "Deluxe.dat\r\nMedia_0001fish.wav\r\n"
           "INSTALL.LOG\r\n" +
           left + Uninstaller + "\r\n" + Folder + "\r\n",
       false, 5000},
  };
  for (const Case& c : cases) {
    FreshMachine();
    PrepareMachine();
    Install();
    const std::string setting = IniText();
    sim::SetReadOnly(c.readOnly);
    const DWORD start = sim::TickCount();
    const Uninstall run = RunUninstaller();
    EXPECT_EQ(run.copyStatus, 0) << c.why;
    EXPECT_EQ(FinalMessage().text, c.message) << c.why;
    EXPECT_EQ(FinalMessage().style, Incomplete) << c.why;
    EXPECT_TRUE(MachineFileExists(c.readOnly)) << c.why;
    EXPECT_EQ(sim::TickCount() - start, c.waited) << c.why;
    EXPECT_EQ(IniText() == setting, c.settingKept) << c.why;
    EXPECT_EQ(sim::ScreenSaveActive(), c.settingKept) << c.why;
    EXPECT_FALSE(sim::RegistryKeyExists(FullUninstallKey)) << c.why;
    // The shared folders go with DataFolder, or stay with it.
    EXPECT_EQ(MachineFileExists("C:\\WINDOWS\\Savers"), MachineFileExists(Folder)) << c.why;
  }
}

// Any answer but Yes removes nothing and starts nothing.
TEST_F(UninstallerTest, AnythingButYesRemovesNothing) {
  for (const int answer : {IDNO, 0}) {
    FreshMachine();
    PrepareMachine();
    Install();
    const Snapshot installed = Take();
    const std::size_t boxes = sim::MessageBoxes().size();
    const std::size_t started = sim::StartedPrograms().size();
    const Uninstall run = RunUninstaller(answer);
    EXPECT_EQ(run.firstStatus, 0) << answer;
    EXPECT_FALSE(run.copyStatus) << answer;
    EXPECT_EQ(sim::MessageBoxes().size(), boxes + 1) << answer;
    EXPECT_EQ(sim::StartedPrograms().size(), started) << answer;
    EXPECT_EQ(Take(), installed) << answer;
  }
}

// Without a log, or with an empty one, nothing but the uninstaller's own
// files is known: they go, the registration goes, the rest stays in its
// folder, which is named, and the setting stays as it is.
TEST_F(UninstallerTest, MissingOrEmptyLog) {
  for (const bool missing : {true, false}) {
    FreshMachine();
    PrepareMachine();
    Install();
    if (missing) {
      ASSERT_TRUE(DeleteFileA(Log));
    } else {
      WriteMachineFile(Log, {});
    }
    const std::string setting = IniText();
    RunUninstaller();
    EXPECT_EQ(FinalMessage().text, IncompleteHeading + "\r\n\r\nRemoved:\r\nUNINSTAL.EXE\r\n" +
                                       (missing ? "" : "INSTALL.LOG\r\n") +
                                       "\r\nThese could not be removed:\r\n" + Folder + "\r\n")
        << missing;
    EXPECT_TRUE(MachineFileExists(Saver)) << missing;
    EXPECT_TRUE(MachineFileExists(Companion)) << missing;
    EXPECT_FALSE(MachineFileExists(Uninstaller)) << missing;
    EXPECT_FALSE(sim::RegistryKeyExists(FullUninstallKey)) << missing;
    EXPECT_EQ(IniText(), setting) << missing;
    EXPECT_EQ(sim::ScreenSaveActive(), true) << missing;
  }
}

// Without elevation (a limited token, or a system that knows none) there
// are no rights to guard: the copy lives in the user's temporary folder, as
// it always has, and the interpreter removes the copy, no folder.
TEST_F(UninstallerTest, WithoutElevationTheCopyLivesInTheTemporaryFolder) {
  for (const sim::Elevation elevation : {sim::Elevation::Limited, sim::Elevation::Unknown}) {
    const bool limited = elevation == sim::Elevation::Limited;
    FreshMachine();
    PrepareMachine();
    const Snapshot before = Take();
    Install();
    sim::SetElevation(elevation);
    const std::size_t started = sim::StartedPrograms().size();
    const Uninstall run = RunUninstaller();
    EXPECT_EQ(run.copyStatus, 0) << limited;
    EXPECT_EQ(FolderOf(run.copy), "C:\\TEMP") << limited;
    ASSERT_EQ(sim::StartedPrograms().size(), started + 2) << limited;
    EXPECT_EQ(sim::StartedPrograms()[started].directory, "C:\\TEMP\\") << limited;
    EXPECT_FALSE(HasEvent(" security ")) << limited;
    EXPECT_EQ(FinalMessage().text, CompleteHeading + RemovedEverything) << limited;
    EXPECT_EQ(RunRemoval(run), std::vector<std::string>{"del " + run.copy}) << limited;
    EXPECT_EQ(Take(), before) << limited;
  }
}

// A folder of the copy's name that is there already, which any program may
// have made in the Windows directory's temporary folder (and then owns), is
// never used: the copy goes into a new folder of the next name, and what
// lies in the old one is left as it was.
TEST_F(UninstallerTest, AFolderMadeBeforeIsNeverUsed) {
  PrepareMachine();
  Install();
  char name[16];
  std::snprintf(name, sizeof name, "UNS%05X", static_cast<unsigned>(sim::TickCount() & 0xFFFFF));
  const std::string planted = std::string(WindowsTemp) + "\\" + name;
  WriteMachineFile(planted + "\\" + name + ".EXE", test::BytesOf("another program"));
  const Uninstall run = RunUninstaller();
  EXPECT_EQ(run.copyStatus, 0);
  ASSERT_TRUE(run.copy.starts_with(std::string(WindowsTemp) + "\\UNS")) << run.copy;
  EXPECT_NE(FolderOf(run.copy), planted);
  EXPECT_EQ(ReadMachineFile(planted + "\\" + name + ".EXE"), test::BytesOf("another program"));
  EXPECT_EQ(FinalMessage().text, CompleteHeading + RemovedEverything);
  RunRemoval(run);
  EXPECT_FALSE(MachineFileExists(FolderOf(run.copy)));
  EXPECT_TRUE(MachineFileExists(planted));
}

// When the copy or its folder cannot be made, or the copy cannot be started,
// the first program removes everything itself, and its own file and the
// folders that hold it go at the next restart; it says so, and nothing of a
// copy is left in either temporary folder. After the restart the machine is
// as before.
TEST_F(UninstallerTest, WithoutTheCopyTheRemovalHappensInPlace) {
  struct Case {
    const char* why;
    sim::Elevation elevation;
    std::function<void()> refuse;
  };
  const Case cases[] = {
      {"no folder can be made in the Windows directory's temporary folder",
       sim::Elevation::Elevated, [] { sim::SetReadOnly(WindowsTemp); }},
      {"the Windows directory has no temporary folder", sim::Elevation::Elevated,
       [] { ASSERT_TRUE(RemoveDirectoryA(WindowsTemp)); }},
      {"the copy cannot be started", sim::Elevation::Elevated, [] { sim::FailProcessCreation(); }},
      {"not elevated, the temporary folder refuses the copy", sim::Elevation::Limited,
       [] { sim::SetReadOnly("C:\\TEMP"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FreshMachine();
    PrepareMachine();
    Snapshot before = Take();
    Install();
    sim::SetElevation(c.elevation);
    c.refuse();
    const Uninstall run = RunUninstaller();
    EXPECT_EQ(run.firstStatus, 0);
    EXPECT_FALSE(run.copyStatus);
    EXPECT_EQ(FinalMessage().text,
              IncompleteHeading +
                  "\r\n\r\nRemoved:\r\nAquarium Deluxe.scr\r\nAquarium Deluxe.dat\r\n"
                  "Media_0001fish.wav\r\nINSTALL.LOG\r\n"
                  "\r\nThe uninstaller itself will be removed when Windows restarts.");
    EXPECT_EQ(sim::RemovalsAtRestart(),
              (std::vector<std::string>{Uninstaller, Folder, "C:\\WINDOWS\\Savers\\Data",
                                        "C:\\WINDOWS\\Savers"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "c" / "TEMP"));
    const auto windowsTemp = *sim::HostPath(WindowsTemp);
    EXPECT_TRUE(!std::filesystem::exists(windowsTemp) || std::filesystem::is_empty(windowsTemp));

    // The restart: each path in order, a folder only when it is empty.
    for (const std::string& path : sim::RemovalsAtRestart()) {
      if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
    }
    // The Windows directory's temporary folder is the case's own matter,
    // and empty or gone as seen above.
    Snapshot after = Take();
    before.drive.erase("WINDOWS/Temp");
    after.drive.erase("WINDOWS/Temp");
    EXPECT_EQ(after, before);
  }
}

// When the interpreter cannot be started (there is none here), the copy and
// its folder are left for the next restart, the folder after the file.
TEST_F(UninstallerTest, WithoutTheInterpreterTheCopyGoesAtTheRestart) {
  PrepareMachine();
  ASSERT_TRUE(DeleteFileA(Interpreter));
  Install();
  const Uninstall run = RunUninstaller();
  EXPECT_EQ(run.copyStatus, 0);
  EXPECT_EQ(FinalMessage().style, Complete);
  EXPECT_EQ(sim::RemovalsAtRestart(), (std::vector<std::string>{run.copy, FolderOf(run.copy)}));
  EXPECT_TRUE(MachineFileExists(run.copy));
}

// The name shown is the display name the uninstall key gives, without the
// installer's " screen saver"; without one, DataFolder's last part. A key
// that names another program's uninstaller is not deleted.
TEST_F(UninstallerTest, TheKeyGivesTheNameAndIsDeletedOnlyWhenItIsOurs) {
  struct Case {
    const char* why;
    std::optional<std::string> displayName;
    std::optional<std::string> command;
    std::string caption;
    bool keyKept;
  };
  const Case cases[] = {
      {"as the installer wrote it", std::nullopt, std::nullopt, "Aquarium Deluxe Uninstall", false},
      {"a display name of its own", "Deep Sea", std::nullopt, "Deep Sea Uninstall", false},
      {"a display name with the installer's ending", "Deep Sea screen saver", std::nullopt,
       "Deep Sea Uninstall", false},
      {"our uninstaller unquoted", std::nullopt, Uninstaller, "Aquarium Deluxe Uninstall", false},
      {"another program's uninstaller", std::nullopt, "\"C:\\Other\\REMOVE.EXE\"",
       "Aquarium Deluxe Uninstall", true},
  };
  const std::string key = std::string(UninstallRoot) + "\\Aquarium Deluxe";
  for (const Case& c : cases) {
    FreshMachine();
    PrepareMachine();
    Install();
    if (c.displayName) SetText(HKEY_LOCAL_MACHINE, key, "DisplayName", *c.displayName);
    if (c.command) SetText(HKEY_LOCAL_MACHINE, key, "UninstallString", *c.command);
    const std::size_t boxes = sim::MessageBoxes().size();
    RunUninstaller();
    ASSERT_EQ(sim::MessageBoxes().size(), boxes + 2) << c.why;
    EXPECT_EQ(sim::MessageBoxes()[boxes].caption, c.caption) << c.why;
    EXPECT_EQ(FinalMessage().caption, c.caption) << c.why;
    EXPECT_EQ(sim::RegistryKeyExists(FullUninstallKey), c.keyKept) << c.why;
  }
}

// An uninstaller that is not in a folder the installer makes removes
// nothing, whatever log lies beside it; an argument that names no such
// folder neither.
TEST_F(UninstallerTest, OutsideAScreenSaversFolderNothingIsRemoved) {
  PrepareMachine();
  Install();
  const struct {
    const char* why;
    const char* program;
    std::vector<std::string> arguments;
  } cases[] = {
      {"copied into another folder", "C:\\Downloads\\UNINSTAL.EXE", {}},
      {"in the Windows directory", "C:\\WINDOWS\\UNINSTAL.EXE", {}},
      {"in Savers itself", "C:\\WINDOWS\\Savers\\UNINSTAL.EXE", {}},
      {"told another folder", "C:\\TEMP\\UNS00000.EXE", {"\"C:\\Downloads\""}},
      {"told nothing quoted", "C:\\TEMP\\UNS00000.EXE", {Folder}},
  };
  for (const auto& c : cases) {
    const std::string program = c.program;
    const std::string folder = program.substr(0, program.rfind('\\'));
    WriteMachineFile(c.program, test::BytesOf("uninstaller program"));
    WriteMachineFile(folder + "\\INSTALL.LOG",
                     test::BytesOf(std::string(Saver) + "\r\n" + folder + "\\keep.txt\r\n"));
    WriteMachineFile(folder + "\\keep.txt", test::BytesOf("keep"));
    const Snapshot installed = Take();
    const std::size_t boxes = sim::MessageBoxes().size();
    if (c.arguments.empty()) sim::ScriptMessageBoxAnswer(IDOK);
    sim::SetModuleFileName(c.program);
    EXPECT_EQ(sim::StartProgram(c.arguments), 1) << c.why;
    if (c.arguments.empty()) {
      ASSERT_EQ(sim::MessageBoxes().size(), boxes + 1) << c.why;
      EXPECT_EQ(FinalMessage().text,
                "This uninstaller is not in a screen saver's folder, so it has removed nothing.");
      EXPECT_EQ(FinalMessage().style, static_cast<UINT>(MB_OK | MB_ICONHAND));
    } else {
      EXPECT_EQ(sim::MessageBoxes().size(), boxes) << c.why;
    }
    EXPECT_EQ(Take(), installed) << c.why;
  }
}

namespace command {

// A command as the interpreter reads it: the stretches outside quotes, where
// & | < > ( ) and ^ mean something, and those inside, where they are plain
// characters (but % and, with delayed expansion, ! still expand, which the
// checks below keep out). With /s, the quote after /c and the last one are
// taken away first; a line break would end the command.
struct Reading {
  std::vector<std::string> unquoted;
  std::vector<std::string> quoted;
  bool oneLine = true;
};

Reading Read(std::string text) {
  Reading reading;
  reading.oneLine = text.find_first_of("\r\n") == std::string::npos;
  const std::size_t command = text.find("/c \"");
  if (command != std::string::npos && text.back() == '"') {
    text.erase(text.size() - 1);
    text.erase(command + 3, 1);
  }
  std::string stretch;
  bool inQuotes = false;
  for (const char c : text) {
    if (c != '"') {
      stretch += c;
      continue;
    }
    (inQuotes ? reading.quoted : reading.unquoted).push_back(stretch);
    stretch.clear();
    inQuotes = !inQuotes;
  }
  (inQuotes ? reading.quoted : reading.unquoted).push_back(stretch);
  return reading;
}

constexpr const char* Interpreter = "C:\\WINDOWS\\SYSTEM32\\cmd.exe";

// The command for `copy` (and its folder, with `withFolder`) checked against
// the command for plain paths: the same commands outside quotes, and in
// quotes only the paths, whole, with nothing in them that the interpreter
// would expand. Empty when it holds or the command is refused; else what
// differs.
std::string Differences(const std::string& copy, bool withFolder) {
  auto made = [withFolder](const std::string& path, std::string* text) {
    const std::string folder = path.substr(0, path.rfind('\\'));
    char buffer[RemovalCommandSize];
    if (!FormatRemovalCommand(Interpreter, path.c_str(), withFolder ? folder.c_str() : nullptr,
                              buffer, sizeof buffer)) {
      return false;
    }
    *text = buffer;
    return true;
  };
  const std::string plainCopy = "C:\\A\\UNS00000.EXE";
  std::string plain;
  std::string text;
  if (!made(plainCopy, &plain)) return "the plain command is refused";
  if (!made(copy, &text)) return "";  // refused: nothing is started
  const Reading expected = Read(plain);
  const Reading got = Read(text);
  if (!got.oneLine) return "more than one line";
  if (got.unquoted != expected.unquoted) return "other commands";
  if (got.quoted.size() != expected.quoted.size()) return "other quotes";
  for (std::size_t q = 0; q < got.quoted.size(); ++q) {
    const std::string& plainText = expected.quoted[q];
    const std::string wanted = plainText == plainCopy ? copy
                               : plainText == "C:\\A" ? copy.substr(0, copy.rfind('\\'))
                                                      : plainText;
    if (got.quoted[q] != wanted) return "quotes " + got.quoted[q];
    if (got.quoted[q].find_first_of("%!") != std::string::npos) return "expands " + got.quoted[q];
  }
  return "";
}

}  // namespace command

// The removal command for every path it may hold: a path either goes into
// the command whole, inside quotes, where nothing of it can end the quoted
// argument, start another command or be expanded, or the command is not
// started at all (the copy then goes at the restart). Named paths first,
// then paths of random bytes.
TEST(RemovalCommandTest, NoCharacterOfAPathLeavesItsQuotes) {
  struct Case {
    const char* why;
    std::string copy;
    bool made;
  };
  const Case cases[] = {
      {"plain", "C:\\WINDOWS\\Temp\\UNS1A2B3\\UNS1A2B3.EXE", true},
      {"spaces", "C:\\Program Files\\My Temp\\UNS00001.EXE", true},
      {"the interpreter's operators", "C:\\a&b|c<d>e(f)g^h\\UNS00001.EXE", true},
      {"a quote would end the argument", "C:\\a\" & calc & \"\\UNS00001.EXE", false},
      {"a percent expands", "C:\\%COMSPEC%\\UNS00001.EXE", false},
      {"an exclamation mark expands with delayed expansion", "C:\\!x!\\UNS00001.EXE", false},
      {"a line break ends the command", "C:\\a\r\ncalc\\UNS00001.EXE", false},
      {"a lone line feed", "C:\\a\ncalc\\UNS00001.EXE", false},
      {"a control character", "C:\\a\x1b\\UNS00001.EXE", false},
      {"a byte outside ASCII reads in the console's code page", "C:\\Caf\xe9\\UNS00001.EXE", false},
  };
  for (const Case& c : cases) {
    for (const bool withFolder : {true, false}) {
      SCOPED_TRACE(std::string(c.why) + (withFolder ? ", with its folder" : ""));
      char text[RemovalCommandSize];
      const std::string folder = c.copy.substr(0, c.copy.rfind('\\'));
      EXPECT_EQ(FormatRemovalCommand(command::Interpreter, c.copy.c_str(),
                                     withFolder ? folder.c_str() : nullptr, text, sizeof text),
                c.made);
      EXPECT_EQ(command::Differences(c.copy, withFolder), "");
    }
  }

  std::mt19937 random(20270102);
  std::size_t made = 0;
  constexpr int Paths = 20000;
  for (int n = 0; n < Paths; ++n) {
    std::string folder = "C:\\";
    const std::size_t length = 1 + random() % 40;
    for (std::size_t i = 0; i < length; ++i) {
      // Mostly the printable characters, where the interesting ones are.
      const auto byte =
          static_cast<unsigned>(random() % 4 == 0 ? 1 + random() % 255 : 0x20 + random() % 0x5F);
      folder += static_cast<char>(byte);
    }
    const std::string copy = folder + "\\UNS00001.EXE";
    ASSERT_EQ(command::Differences(copy, n % 2 == 0), "") << "path number " << n;
    char text[RemovalCommandSize];
    if (FormatRemovalCommand(command::Interpreter, copy.c_str(), nullptr, text, sizeof text)) {
      ++made;
    }
  }
  // Both ways are taken often: the check above is not of refused paths only.
  EXPECT_GT(made, static_cast<std::size_t>(Paths) / 20);
  EXPECT_LT(made, static_cast<std::size_t>(Paths));
}

}  // namespace
