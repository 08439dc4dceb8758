// The installation dialog on packer-made installer files: every entry written
// to its target, the log, the registration, the probe and the activation.
#include "install/installation_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "install/installation_outcome.h"
#include "install/media_probe.h"
#include "packer/lib/lzhuf_encoder.h"
#include "payload/payload.h"
#include "platform/host/machine.h"
#include "platform/registry.h"
#include "support/installer_fixture.h"

namespace {

using test::Bytes;
using test::Compressed;
using test::Stored;

const std::string UninstallKey =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Aquarium";

// The position of the first event that holds every one of `parts`, or -1.
long EventIndex(std::initializer_list<std::string> parts) {
  const auto& events = sim::Events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    bool all = true;
    for (const std::string& part : parts) all = all && events[i].find(part) != std::string::npos;
    if (all) return static_cast<long>(i);
  }
  return -1;
}

std::string Lines(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) text += path + "\r\n";
  return text;
}

class InstallationRunTest : public test::InstallerTest {
 protected:
  std::string Log() {
    const Bytes log = ReadMachineFile(DataFolder() + "\\INSTALL.LOG");
    return std::string(log.begin(), log.end());
  }
  std::string Saver() const { return "C:\\WINDOWS\\Aquarium.scr"; }
  std::string Companion() const { return DataFolder() + "\\Aquarium.dat"; }
  std::string Uninstaller() const { return DataFolder() + "\\UNINSTAL.EXE"; }
  std::string MediaFile(const std::string& numberAndName) const {
    return DataFolder() + "\\Media_" + numberAndName;
  }
};

// Stored entries of awkward sizes around the 2048-byte copy buffer and
// compressed entries between them, each byte-exact at its target, each path
// on a log line of its own, in catalogue order.
TEST_F(InstallationRunTest, EveryEntryWrittenAndLogged) {
  const Bytes saver = test::PseudoRandomBytes(2048, 1);
  const Bytes companion = test::BytesOf("c");
  const Bytes uninstaller = test::PseudoRandomBytes(9000, 2);
  const Bytes media[] = {test::PseudoRandomBytes(2049, 3), Bytes(30000, 'm'),
                         test::PseudoRandomBytes(4096, 4), test::BytesOf("tail entry")};
  InstallProgram({Stored(saver), Stored(companion), Compressed(uninstaller),
                  Stored(media[0], "one.wav"), Compressed(media[1], "two.wav"),
                  Stored(media[2], "three.mid"), Compressed(media[3], "four.jpg")});
  RunInstallationDialog();

  EXPECT_EQ(ReadMachineFile(Saver()), saver);
  EXPECT_EQ(ReadMachineFile(Companion()), companion);
  EXPECT_EQ(ReadMachineFile(Uninstaller()), uninstaller);
  EXPECT_EQ(ReadMachineFile(MediaFile("0001one.wav")), media[0]);
  EXPECT_EQ(ReadMachineFile(MediaFile("0002two.wav")), media[1]);
  EXPECT_EQ(ReadMachineFile(MediaFile("0003three.mid")), media[2]);
  EXPECT_EQ(ReadMachineFile(MediaFile("0004four.jpg")), media[3]);
  EXPECT_EQ(Log(), Lines({Saver(), Companion(), Uninstaller(), MediaFile("0001one.wav"),
                          MediaFile("0002two.wav"), MediaFile("0003three.mid"),
                          MediaFile("0004four.jpg")}));
}

// Two media files with the same bytes, stored and compressed: the file holds
// each stored form once, both records point at it, and both are installed.
TEST_F(InstallationRunTest, IdenticalEntriesShareTheirBytes) {
  const Bytes picture = test::PseudoRandomBytes(6000, 5);
  const Bytes tune(9000, 't');
  const Bytes stream = pack::EncodeLzhuf(tune);
  pack::InstallerLayout layout;
  layout.title = title_;
  layout.entries = {Stored(test::BytesOf("saver")), Stored(test::BytesOf("c")),
                    Stored(test::BytesOf("u")),     Stored(picture, "sea.bmp"),
                    Compressed(tune, "song.wav"),   Stored(picture, "reef.bmp"),
                    Compressed(tune, "tide.wav")};
  const Bytes file = pack::WriteInstallerFile(layout);
  InstallProgramFile(file);
  WORD numberingBase = 0;
  const HFILE catalogue = OpenCatalogue(&numberingBase);
  ASSERT_NE(catalogue, HFILE_ERROR);
  std::vector<CatalogueEntry> records(7);
  for (CatalogueEntry& record : records) ASSERT_TRUE(NextCatalogueEntry(catalogue, &record));
  _lclose(catalogue);
  // Behind the image, where the first entry begins, every stored form once.
  EXPECT_EQ(file.size() - records[0].dataOffset, 5 + 1 + 1 + picture.size() + stream.size());
  EXPECT_EQ(records[5].dataOffset, records[3].dataOffset);
  EXPECT_EQ(records[5].storedSize, picture.size());
  EXPECT_EQ(records[6].dataOffset, records[4].dataOffset);
  EXPECT_EQ(records[6].storedSize, stream.size());
  EXPECT_EQ(records[6].decodedSize, tune.size());

  RunInstallationDialog();
  EXPECT_EQ(ReadMachineFile(MediaFile("0001sea.bmp")), picture);
  EXPECT_EQ(ReadMachineFile(MediaFile("0002song.wav")), tune);
  EXPECT_EQ(ReadMachineFile(MediaFile("0003reef.bmp")), picture);
  EXPECT_EQ(ReadMachineFile(MediaFile("0004tide.wav")), tune);
}

// A stored entry of exactly one or two buffers takes one more read that
// writes nothing. One whose bytes run past the end of the file is not
// installed: its target is removed again, and the run says so, but goes on.
TEST_F(InstallationRunTest, StoredEntryBoundaries) {
  const Bytes tail = test::PseudoRandomBytes(5000, 9);
  for (const std::size_t size :
       {std::size_t{1}, std::size_t{2048}, std::size_t{2049}, std::size_t{4096}}) {
    FreshMachine();
    InstallProgram({Stored(test::PseudoRandomBytes(size, 5)), Stored(tail), Stored(Bytes(3, 'u'))});
    Bytes file = ReadMachineFile(test::ProgramPath);
    // The second entry's last 1000 bytes are gone, and the third's bytes
    // with them.
    file.resize(file.size() - 1003);
    WriteMachineFile(test::ProgramPath, file);
    RunInstallationDialog();
    EXPECT_EQ(ReadMachineFile(Saver()), test::PseudoRandomBytes(size, 5)) << size;
    EXPECT_FALSE(MachineFileExists(Companion())) << size;
    EXPECT_FALSE(MachineFileExists(Uninstaller())) << size;
    EXPECT_EQ(std::string(NotInstalledList), "Aquarium.dat\r\nUNINSTAL.EXE\r\n") << size;
    EXPECT_EQ(NotInstalledCount, 2) << size;
    // Everything that was tried stays logged.
    EXPECT_EQ(Log(), Lines({Saver(), Companion(), Uninstaller()})) << size;
  }
}

// An empty catalogue still makes DataFolder and the log, and nothing else.
TEST_F(InstallationRunTest, EmptyCatalogue) {
  pack::InstallerLayout layout;
  layout.title = "Aquarium";
  InstallProgramFile(pack::WriteInstallerFile(layout));
  RunInstallationDialog();
  EXPECT_TRUE(MachineFileExists(DataFolder() + "\\INSTALL.LOG"));
  EXPECT_EQ(Log(), "");
  std::vector<std::string> inside;
  for (const auto& entry : std::filesystem::directory_iterator(*sim::HostPath(DataFolder()))) {
    inside.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(inside, std::vector<std::string>{"INSTALL.LOG"});
  EXPECT_FALSE(MachineFileExists(Saver()));
  EXPECT_FALSE(sim::RegistryKeyExists(UninstallKey));
}

// A walk that cannot ask where the next record lies ends there: the entry in
// hand is written and logged, none after it is taken from a wrong place, and
// the run counts as incomplete, so nothing is made active. Opening the
// catalogue asks twice in the resource tree and once in passing the empty
// text, so the fifth question is the one after entry 1.
TEST_F(InstallationRunTest, FailedPositionQueryEndsTheWalk) {
  InstallProgram({Stored(test::BytesOf("saver")), Stored(test::BytesOf("companion")),
                  Stored(test::BytesOf("uninstaller")), Stored(Bytes(100, 'w'), "fish.wav")});
  sim::SetMediaRule([](const sim::MediaRequest&) { return true; });
  sim::FailPositionQuery(4);
  RunInstallationDialog();
  EXPECT_EQ(Log(), Lines({Saver(), Companion()}));
  EXPECT_EQ(ReadMachineFile(Companion()), test::BytesOf("companion"));
  EXPECT_FALSE(MachineFileExists(Uninstaller()));
  EXPECT_FALSE(MachineFileExists(MediaFile("0001fish.wav")));
  EXPECT_FALSE(sim::RegistryKeyExists(UninstallKey));
  EXPECT_FALSE(EveryEntryInstalled());
  EXPECT_STREQ(NotInstalledList, "any files after these\r\n");
  EXPECT_FALSE(sim::ScreenSaveActive().has_value());
}

// A file that ends inside a compressed entry (one that changed after the
// check of the file, which would have refused it): once a fill of the
// stream finds nothing, nothing more is written, the target is removed, and
// the outcome names it.
TEST_F(InstallationRunTest, FileThatEndsInsideACompressedEntry) {
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) {
    text += "line " + std::to_string(i * 7919 % 1000) + " of the sea; ";
  }
  pack::InstallerLayout layout;
  layout.title = title_;
  layout.entries = {Stored(test::BytesOf("saver")), Stored(test::BytesOf("c")),
                    Stored(test::BytesOf("u")), Compressed(test::BytesOf(text), "fish.wav")};
  const Bytes whole = pack::WriteInstallerFile(layout);
  InstallProgramFile(whole);
  WORD numberingBase = 0;
  const HFILE catalogue = OpenCatalogue(&numberingBase);
  ASSERT_NE(catalogue, HFILE_ERROR);
  CatalogueEntry fish;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(NextCatalogueEntry(catalogue, &fish));
  _lclose(catalogue);
  ASSERT_GT(fish.storedSize, 20000u);
  InstallProgramFile(Bytes(whole.begin(), whole.begin() + fish.dataOffset + 20000));

  sim::ClearStreamTransfers();
  RunInstallationDialog();
  const auto& transfers = sim::StreamTransfers();
  const auto failedFill = std::find_if(transfers.begin(), transfers.end(), [](const auto& t) {
    return t.kind == sim::StreamTransfer::Kind::Read && t.moved == 0;
  });
  ASSERT_NE(failedFill, transfers.end());
  const auto isWrite = [](const auto& t) { return t.kind == sim::StreamTransfer::Kind::Write; };
  EXPECT_TRUE(std::any_of(transfers.begin(), failedFill, isWrite)) << "chunks went out before";
  EXPECT_TRUE(std::none_of(failedFill, transfers.end(), isWrite));
  EXPECT_FALSE(MachineFileExists(MediaFile("0001fish.wav")));
  EXPECT_STREQ(NotInstalledList, "Media_0001fish.wav\r\n");
  EXPECT_EQ(Log(), Lines({Saver(), Companion(), Uninstaller(), MediaFile("0001fish.wav")}));
}

// A second installation leaves the first one's lines and adds its own.
TEST_F(InstallationRunTest, SecondInstallationAppendsToTheLog) {
  InstallProgram({Stored(test::BytesOf("saver")), Compressed(Bytes(500, 'c'))});
  RunInstallationDialog();
  RunInstallationDialog();
  EXPECT_EQ(Log(), Lines({Saver(), Companion(), Saver(), Companion()}));
}

// A target that would not fit is skipped: no file, no log line; the run goes
// on with the next entry.
TEST_F(InstallationRunTest, TargetThatWouldNotFitIsSkipped) {
  ChooseTitle(std::string(200, 'T'));
  InstallProgram({Stored(test::BytesOf("saver")), Stored(test::BytesOf("companion")),
                  Stored(test::BytesOf("uninstaller"))});
  RunInstallationDialog();
  EXPECT_EQ(Log(), Lines({"C:\\WINDOWS\\" + title_ + ".scr", DataFolder() + "\\UNINSTAL.EXE"}));
  EXPECT_EQ(ReadMachineFile(DataFolder() + "\\UNINSTAL.EXE"), test::BytesOf("uninstaller"));
}

// The uninstaller is registered, quoted, before its file exists; a second
// installation replaces the values; fewer than three entries register
// nothing.
TEST_F(InstallationRunTest, Registration) {
  InstallProgram({Stored(test::BytesOf("s")), Stored(test::BytesOf("c"))});
  RunInstallationDialog();
  EXPECT_FALSE(sim::RegistryKeyExists(UninstallKey)) << "two entries";

  InstallProgram(
      {Stored(test::BytesOf("s")), Stored(test::BytesOf("c")), Compressed(Bytes(3000, 'u'))});
  RunInstallationDialog();
  EXPECT_EQ(sim::RegistryValue(UninstallKey, "DisplayName"), "Aquarium screen saver");
  EXPECT_EQ(sim::RegistryValue(UninstallKey, "UninstallString"), "\"" + Uninstaller() + "\"");
  const long registered = EventIndex({"UninstallString"});
  const long written = EventIndex({"file", Uninstaller()});
  ASSERT_GE(registered, 0);
  ASSERT_GE(written, 0);
  EXPECT_LT(registered, written);

  HKEY key = nullptr;
  char noClass[] = "";
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, UninstallKey.c_str() + 19, 0, noClass, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>("old"), 4);
  RegSetValueExA(key, "UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE*>("old"), 4);
  RegCloseKey(key);
  RunInstallationDialog();
  EXPECT_EQ(sim::RegistryValue(UninstallKey, "DisplayName"), "Aquarium screen saver");
  EXPECT_EQ(sim::RegistryValue(UninstallKey, "UninstallString"), "\"" + Uninstaller() + "\"");
}

TEST_F(InstallationRunTest, RegistrationFailuresArePassedOver) {
  struct Case {
    const char* why;
    sim::RegistryCall call;
    int skip;
    bool key, displayName, command;
  };
  const Case cases[] = {
      {"key cannot be created", sim::RegistryCall::CreateKey, 0, false, false, false},
      {"display name cannot be written", sim::RegistryCall::SetValue, 0, true, false, false},
      {"command cannot be written", sim::RegistryCall::SetValue, 1, true, true, false},
  };
  for (const Case& c : cases) {
    FreshMachine();
    InstallProgram(
        {Stored(test::BytesOf("s")), Stored(test::BytesOf("c")), Stored(test::BytesOf("u"))});
    sim::FailRegistryCall(c.call, c.skip);
    RunInstallationDialog();
    EXPECT_EQ(sim::RegistryKeyExists(UninstallKey), c.key) << c.why;
    EXPECT_EQ(sim::RegistryValue(UninstallKey, "DisplayName").has_value(), c.displayName) << c.why;
    EXPECT_EQ(sim::RegistryValue(UninstallKey, "UninstallString").has_value(), c.command) << c.why;
    EXPECT_EQ(ReadMachineFile(Uninstaller()), test::BytesOf("u")) << c.why;
    EXPECT_EQ(sim::OpenRegistryKeys(), 0u) << c.why;
  }
}

// The probe: extensions that no device opens are listed once each, by the
// substring rule, in the order met, with their case; files that open are
// closed at once; entries 0 to 2 are never probed.
TEST_F(InstallationRunTest, UnplayableExtensions) {
  struct Case {
    const char* why;
    std::vector<std::string> names;
    std::string list;
  };
  const Case cases[] = {
      {".mpg then .mp", {"a.mpg", "b.mp"}, ".mpg\r\n"},
      {".mp then .mpg", {"a.mp", "b.mpg"}, ".mp\r\n.mpg\r\n"},
      {"case counts", {"a.JPG", "b.jpg"}, ".JPG\r\n.jpg\r\n"},
      {"repeats once", {"a.xyz", "b.xyz", "c.xyz"}, ".xyz\r\n"},
      {"playable files leave no trace", {"a.wav", "b.mid", "c.xyz"}, ".xyz\r\n"},
      {"three distinct", {"a.xyz", "b.abc", "c.qqq"}, ".xyz\r\n.abc\r\n.qqq\r\n"},
  };
  for (const Case& c : cases) {
    FreshMachine();
    std::memset(UnplayableExtensions, 0, sizeof UnplayableExtensions);
    // WAV files open on the first attempt, MIDI files on the named device.
    sim::SetMediaRule([](const sim::MediaRequest& request) {
      const auto ends = [&](const char* e) { return request.path.ends_with(e); };
      return (!request.typed && ends(".wav")) || (request.typed && ends(".mid"));
    });
    std::vector<pack::InstallerEntry> entries = {Stored(test::BytesOf("s"), "x.xyz"),
                                                 Stored(test::BytesOf("c"), "x.xyz"),
                                                 Stored(test::BytesOf("u"), "x.xyz")};
    for (const std::string& name : c.names) entries.push_back(Stored(test::BytesOf(name), name));
    InstallProgram(entries);
    RunInstallationDialog();
    EXPECT_EQ(std::string(UnplayableExtensions), c.list) << c.why;
    EXPECT_EQ(sim::OpenMediaDevices(), 0u) << c.why;
    for (const std::string& path : {Saver(), Companion(), Uninstaller()}) {
      EXPECT_EQ(EventIndex({"media open", path}), -1) << c.why << ": " << path << " probed";
    }
    EXPECT_GE(EventIndex({"media open", c.names.back()}), 0) << c.why;
  }
}

// The last media file is probed only after the terminating record has been
// read: a record that the probe writes into the terminator's place is never
// seen, so nothing more is installed.
TEST_F(InstallationRunTest, LastMediaFileIsProbedAfterTheTerminatingRecord) {
  InstallProgram({Stored(test::BytesOf("s")), Stored(test::BytesOf("c")),
                  Stored(test::BytesOf("u")), Stored(test::BytesOf("wave"), "a.wav")});
  WORD numberingBase = 0;
  const HFILE payload = OpenCatalogue(&numberingBase);
  ASSERT_NE(payload, HFILE_ERROR);
  CatalogueEntry entry;
  DWORD firstOffset = 0;
  for (int i = 0; NextCatalogueEntry(payload, &entry); ++i) {
    if (i == 0) firstOffset = entry.dataOffset;
  }
  const auto terminator = static_cast<std::size_t>(_llseek(payload, 0, FILE_CURRENT)) - 28;
  _lclose(payload);

  int probes = 0;
  sim::SetMediaRule([&](const sim::MediaRequest&) {
    if (probes++ == 0) {
      Bytes file = ReadMachineFile(test::ProgramPath);
      const Bytes late = {static_cast<BYTE>(firstOffset),
                          static_cast<BYTE>(firstOffset >> 8),
                          static_cast<BYTE>(firstOffset >> 16),
                          static_cast<BYTE>(firstOffset >> 24),
                          1,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          'l',
                          'a',
                          't',
                          'e',
                          '.',
                          'w',
                          'a',
                          'v',
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          '_'};
      std::copy(late.begin(), late.end(), file.begin() + static_cast<long>(terminator));
      WriteMachineFile(test::ProgramPath, file);
    }
    return true;
  });
  RunInstallationDialog();
  EXPECT_EQ(probes, 1);
  EXPECT_FALSE(MachineFileExists(MediaFile("0002late.wav")));
  EXPECT_EQ(Log(), Lines({Saver(), Companion(), Uninstaller(), MediaFile("0001a.wav")}));
}

// The list keeps what fits in 255 characters: an extension and its
// separator go in together or not at all.
TEST_F(InstallationRunTest, UnplayableListLeavesOutWhatDoesNotFit) {
  std::vector<pack::InstallerEntry> entries = {
      Stored(test::BytesOf("s")), Stored(test::BytesOf("c")), Stored(test::BytesOf("u"))};
  for (int i = 0; i < 30; ++i) {
    const std::string name = "m." + std::to_string(1000000 + i);  // ".1000000\r\n": 10 characters
    entries.push_back(Stored(test::BytesOf(name), name));
  }
  InstallProgram(entries);
  RunInstallationDialog();
  const std::string list = UnplayableExtensions;
  EXPECT_EQ(list.size(), 250u);
  EXPECT_TRUE(list.ends_with(".1000024\r\n")) << list;
}

// The activation: only when every media file opened, with the short path of
// the installed saver; without a short form no setting is written, but
// screen saving is still switched on.
TEST_F(InstallationRunTest, Activation) {
  struct Case {
    const char* why;
    std::string title;
    std::string windows;
    std::vector<pack::InstallerEntry> entries;
    std::string setting;  // empty: no SYSTEM.INI written
    std::optional<bool> active;
  };
  const std::vector<pack::InstallerEntry> withMedia = {
      Stored(test::BytesOf("s")), Stored(test::BytesOf("c")), Stored(test::BytesOf("u")),
      Stored(test::BytesOf("w"), "a.wav")};
  const Case cases[] = {
      {"every media file opened", "Aquarium", "C:\\WINDOWS", withMedia, "C:\\WINDOWS\\Aquarium.scr",
       true},
      {"a long name has a short form of its own", "Coral Reef", "C:\\WINDOWS", withMedia,
       "C:\\WINDOWS\\CORALR~1.SCR", true},
      {"one unplayable",
       "Aquarium",
       "C:\\WINDOWS",
       {Stored(test::BytesOf("s")), Stored(test::BytesOf("c")), Stored(test::BytesOf("u")),
        Stored(test::BytesOf("x"), "a.xyz")},
       "",
       std::nullopt},
      {"no media files, drive root",
       "Aquarium",
       "C:\\",
       {Stored(test::BytesOf("s"))},
       "C:\\Aquarium.scr",
       true},
      {"saver not written: no short form", "Aquarium", "C:\\WINDOWS", {}, "", true},
  };
  for (const Case& c : cases) {
    FreshMachine();
    std::memset(UnplayableExtensions, 0, sizeof UnplayableExtensions);
    sim::SetWindowsDirectory(c.windows);
    sim::SetMediaRule([](const sim::MediaRequest& r) { return r.path.ends_with(".wav"); });
    ChooseTitle(c.title);
    pack::InstallerLayout layout;
    layout.title = c.title;
    layout.entries = c.entries;
    InstallProgramFile(pack::WriteInstallerFile(layout));
    RunInstallationDialog();
    const std::string ini = c.windows + (c.windows.ends_with("\\") ? "" : "\\") + "SYSTEM.INI";
    const Bytes text = ReadMachineFile(ini);
    if (c.setting.empty()) {
      EXPECT_TRUE(text.empty()) << c.why;
    } else {
      EXPECT_EQ(std::string(text.begin(), text.end()),
                "[boot]\r\nSCRNSAVE.EXE=" + c.setting + "\r\n")
          << c.why;
    }
    EXPECT_EQ(sim::ScreenSaveActive(), c.active) << c.why;
  }
}

// The dialog shows the title, centres itself and runs the installation on
// its own start command; only a whole wParam of 1 or 2 starts it.
TEST_F(InstallationRunTest, DialogAndItsCommands) {
  InstallProgram({Stored(test::BytesOf("saver"))});
  RunInstallationDialog();
  ASSERT_EQ(sim::Dialogs().size(), 1u);
  const sim::DialogRecord& dialog = sim::Dialogs()[0];
  EXPECT_EQ(dialog.caption, "Aquarium Setup");
  ASSERT_EQ(dialog.controlTexts.size(), 1u);
  EXPECT_EQ(dialog.controlTexts[0], (std::pair<int, std::string>{1001, "Installing Aquarium"}));
  EXPECT_EQ(dialog.moves, 1);
  EXPECT_FALSE(dialog.repainted);
  EXPECT_TRUE(dialog.ended);
  EXPECT_EQ(dialog.result, IDOK);
  EXPECT_TRUE(MachineFileExists(Saver()));

  for (const WPARAM command : {WPARAM{0}, WPARAM{3}, WPARAM{0x10001}, WPARAM{0x10002}}) {
    FreshMachine();
    InstallProgram({Stored(test::BytesOf("saver"))});
    EXPECT_EQ(InstallDialogProc(nullptr, WM_COMMAND, command, 0), FALSE) << command;
    EXPECT_FALSE(MachineFileExists(Saver())) << command;
  }
  EXPECT_EQ(InstallDialogProc(nullptr, 0x0113 /* WM_TIMER */, 1, 0), FALSE);
}

}  // namespace

namespace {

// The list of files not installed keeps whole names only, as many as fit;
// the rest are counted, and a text for entries without a path is told once.
TEST(InstallationOutcomeTest, NotInstalledListKeepsWhatFits) {
  ClearInstallationOutcome();
  NoteNotInstalled("a file whose name is empty or too long");
  for (int i = 0; i < 12; ++i) {
    NoteNotInstalled(("C:\\WINDOWS\\Savers\\Data\\Aquarium\\Media_000" + std::to_string(i % 10) +
                      "ABCDEFGHIJKLMNO")
                         .c_str());
  }
  NoteNotInstalled("a file whose name is empty or too long");
  EXPECT_EQ(NotInstalledCount, 14);
  const std::string list = NotInstalledList;
  EXPECT_EQ(list.rfind("a file whose name is empty or too long\r\n", 0), 0u) << list;
  EXPECT_EQ(list.find("too long", 40), std::string::npos) << "told once: " << list;
  // The text and its separator take 40 of the 159 characters; each name 27:
  // four fit.
  EXPECT_EQ(NotInstalledListed, 1 + 4 + 1);
  EXPECT_TRUE(list.ends_with("Media_0003ABCDEFGHIJKLMNO\r\n")) << list;
  ClearInstallationOutcome();
  EXPECT_EQ(NotInstalledList[0], '\0');
  EXPECT_TRUE(EveryEntryInstalled());
}

}  // namespace
