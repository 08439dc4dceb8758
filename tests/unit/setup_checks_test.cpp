// The two checks before installing (an existing screen saver, the disk
// space), the free-space query and the number format, and the text dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "install/shared_state.h"
#include "naming/number_text.h"
#include "packer/lib/pe_image_writer.h"
#include "payload/payload_locator.h"
#include "platform/dialogs.h"
#include "platform/host/machine.h"
#include "platform/message_box.h"
#include "setup/disk_space_check.h"
#include "setup/existing_screen_saver_check.h"
#include "shell/text_dialog.h"
#include "support/installer_fixture.h"

namespace {

using test::Bytes;
using test::Compressed;
using test::Stored;

class ExistingScreenSaverCheckTest : public test::InstallerTest {};

// The question is about the very file the run will write: the title trimmed
// and made safe, though the title is trimmed only after the check.
TEST_F(ExistingScreenSaverCheckTest, AsksOnlyWhenSomethingOfThatNameIsThere) {
  struct Case {
    const char* why;
    std::string windows;
    std::string title;
    std::string existing;  // empty: nothing; ends in '\\': a folder
    int answer;
    int result;
    std::string asked;  // the file name the question names; empty: no question
  };
  const Case cases[] = {
      {"nothing there", "C:\\WINDOWS", "Aquarium", "", IDYES, 1, ""},
      {"a file, Yes", "C:\\WINDOWS", "Aquarium", "C:\\WINDOWS\\Aquarium.scr", IDYES, 1,
       "Aquarium.scr"},
      {"a file, No", "C:\\WINDOWS", "Aquarium", "C:\\WINDOWS\\Aquarium.scr", IDNO, 0,
       "Aquarium.scr"},
      {"no box can be shown", "C:\\WINDOWS", "Aquarium", "C:\\WINDOWS\\Aquarium.scr", 0, 1,
       "Aquarium.scr"},
      {"a folder of that name", "C:\\WINDOWS", "Aquarium", "C:\\WINDOWS\\Aquarium.scr\\", IDNO, 0,
       "Aquarium.scr"},
      {"a drive root", "C:\\", "Aquarium", "C:\\Aquarium.scr", IDNO, 0, "Aquarium.scr"},
      {"spaces at the end, which the run trims", "C:\\WINDOWS", "Aquarium   ",
       "C:\\WINDOWS\\Aquarium.scr", IDNO, 0, "Aquarium.scr"},
      {"a dot at the end, written as an underscore", "C:\\WINDOWS", "Aquarium.",
       "C:\\WINDOWS\\Aquarium_.scr", IDNO, 0, "Aquarium_.scr"},
      {"a device name, written after an underscore", "C:\\WINDOWS", "Con", "C:\\WINDOWS\\_Con.scr",
       IDNO, 0, "_Con.scr"},
      {"a name the run will not write", "C:\\WINDOWS", "Aquarium.", "C:\\WINDOWS\\Aquarium.scr",
       IDNO, 1, ""},
      {"an empty title writes no screen saver", "C:\\WINDOWS", "", "C:\\WINDOWS\\.scr", IDNO, 1,
       ""},
      {"spaces alone write none either", "C:\\WINDOWS", "   ", "C:\\WINDOWS\\.scr", IDNO, 1, ""},
      {"no Windows directory", "", "Aquarium", "C:\\WINDOWS\\Aquarium.scr", IDNO, 1, ""},
      {"a title too long for a file name", "C:\\WINDOWS", std::string(260, 'T'),
       "C:\\WINDOWS\\.scr", IDNO, 1, ""},
  };
  for (const Case& c : cases) {
    FreshMachine();
    sim::SetWindowsDirectory(c.windows);
    ChooseTitle(c.title);
    if (c.existing.ends_with("\\")) {
      std::filesystem::create_directories(*sim::HostPath(c.existing));
    } else if (!c.existing.empty()) {
      WriteMachineFile(c.existing, test::BytesOf("x"));
    }
    sim::ScriptMessageBoxAnswer(c.answer);
    EXPECT_EQ(CheckExistingScreenSaver(), c.result) << c.why;
    ASSERT_EQ(sim::MessageBoxes().size(), c.asked.empty() ? 0u : 1u) << c.why;
    if (!c.asked.empty()) {
      const auto& box = sim::MessageBoxes()[0];
      EXPECT_EQ(box.caption, "Screen saver found") << c.why;
      EXPECT_EQ(box.style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION)) << c.why;
      // The question names the file alone, never the directory.
      EXPECT_EQ(box.text, "A screen saver named " + c.asked +
                              " is already installed.\n\nDo you want to replace it?")
          << c.why;
    }
  }
}

class DiskSpaceCheckTest : public test::InstallerTest {
 protected:
  // An installer whose catalogue ends in `terminator`.
  void InstallCatalogue(const std::vector<pack::CatalogueRecord>& records,
                        const pack::CatalogueRecord& terminator = {}) {
    pack::PayloadLayout payload;
    payload.title = "Aquarium";
    payload.records = records;
    payload.terminator = terminator;
    pack::PeLayout layout;
    layout.resources = {
        {std::string("PAYLOAD"), std::uint16_t{1}, 0x0409, pack::WritePayload(payload)}};
    InstallProgramFile(pack::WritePeImage(layout));
  }
  static std::string Warning(const std::string& needed, const std::string& free) {
    return "The screen saver needs " + needed + " KB of disk space, but only " + free +
           " KB are free on the drive of the Windows folder.\n\nChoose OK to install it anyway, "
           "or Cancel to stop.";
  }
};

TEST_F(DiskSpaceCheckTest, WarnsWhenFreeDoesNotExceedNeeded) {
  struct Case {
    const char* why;
    std::vector<pack::CatalogueRecord> records;
    DWORD terminatorDecodedSize;  // the terminating record's only field that counts
    std::uint64_t freeBytes;
    DWORD total;
    std::string warning;  // empty: none
  };
  const Case cases[] = {
      {"1,023 bytes need 0 KB", {{0, 1023, 0, "", 0}}, 0, 1024, 1023, ""},
      {"free equal to needed",
       {{0, 5000 * 1024, 0, "", 0}},
       0,
       5000 * 1024,
       5000 * 1024,
       Warning("5,000", "5,000")},
      {"one kilobyte more", {{0, 5000 * 1024, 0, "", 0}}, 0, 5001 * 1024, 5000 * 1024, ""},
      {"5,000 needed, 1,234 free",
       {{0, 5000 * 1024, 0, "", 0}},
       0,
       1234 * 1024,
       5000 * 1024,
       Warning("5,000", "1,234")},
      {"compressed by decodedSize",
       {{0, 10, 3000 * 1024, "", 0}, {0, 1024, 0, "", 0}},
       0,
       2000 * 1024,
       3001 * 1024,
       Warning("3,001", "2,000")},
      {"terminator's decodedSize counts",
       {{0, 1024, 0, "", 0}},
       4096 * 1024,
       4000 * 1024,
       4097 * 1024,
       Warning("4,097", "4,000")},
      // It names no file, so the check of the file lets it by; the sum
      // stops at the largest 32-bit total rather than wrap to a small one.
      {"a terminator's decodedSize that passes 4 GiB",
       {{0, 1024, 0, "", 0}},
       0xFFFFFFF0,
       1000 * 1024,
       0xFFFFFFFF,
       Warning("4,194,303", "1,000")},
  };
  for (const Case& c : cases) {
    FreshMachine();
    TotalInstalledBytes = 0;
    pack::CatalogueRecord terminator;
    terminator.decodedSize = c.terminatorDecodedSize;
    InstallCatalogue(c.records, terminator);
    sim::SetFreeSpace(c.freeBytes);
    sim::ScriptMessageBoxAnswer(IDOK);
    EXPECT_EQ(CheckDiskSpace(), 1) << c.why;
    EXPECT_EQ(TotalInstalledBytes, c.total) << c.why;
    if (c.warning.empty()) {
      EXPECT_TRUE(sim::MessageBoxes().empty()) << c.why;
    } else {
      ASSERT_EQ(sim::MessageBoxes().size(), 1u) << c.why;
      EXPECT_EQ(sim::MessageBoxes()[0].text, c.warning) << c.why;
      EXPECT_EQ(sim::MessageBoxes()[0].caption, "Disk space");
      EXPECT_EQ(sim::MessageBoxes()[0].style, static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION));
    }
  }
}

TEST_F(DiskSpaceCheckTest, AnswersAndMissingPieces) {
  InstallCatalogue({{0, 4096, 0, "", 0}});
  sim::SetFreeSpace(0);
  sim::ScriptMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(CheckDiskSpace(), 0) << "Cancel stops";
  sim::ScriptMessageBoxAnswer(0);
  EXPECT_EQ(CheckDiskSpace(), 1) << "a box that cannot be shown goes on";

  // Neither query works: the free space is unknown, and nothing is said.
  FreshMachine();
  InstallCatalogue({{0, 4096, 0, "", 0}});
  sim::SetExtendedFreeSpaceQuery(sim::FreeSpaceQuery::Fails);
  sim::SetClassicFreeSpaceQuery(sim::FreeSpaceQuery::Fails);
  EXPECT_EQ(CheckDiskSpace(), 1);
  EXPECT_TRUE(sim::MessageBoxes().empty());

  // No payload: no check, and nothing counted.
  FreshMachine();
  TotalInstalledBytes = 0;
  EXPECT_EQ(CheckDiskSpace(), 1);
  EXPECT_EQ(TotalInstalledBytes, 0u);
}

class FreeKilobytesTest : public test::MachineTest {
 protected:
  static long Count(const std::string& part) {
    long count = 0;
    for (const auto& event : sim::Events()) count += event.find(part) != std::string::npos;
    return count;
  }
};

TEST_F(FreeKilobytesTest, QueriesAndRootText) {
  struct Case {
    const char* why;
    sim::FreeSpaceQuery extended, classic;
    const char* path;
    DWORD expected;
    const char* queried;
  };
  const Case cases[] = {
      {"extended", sim::FreeSpaceQuery::Works, sim::FreeSpaceQuery::Works, "C:\\WINDOWS", 12344,
       "GetDiskFreeSpaceExA \"C:\\\""},
      {"deeper folder", sim::FreeSpaceQuery::Works, sim::FreeSpaceQuery::Works, "D:\\OS\\WINNT",
       12344, "GetDiskFreeSpaceExA \"D:\\OS\\\""},
      {"drive root", sim::FreeSpaceQuery::Works, sim::FreeSpaceQuery::Works, "C:\\", 12344,
       "GetDiskFreeSpaceExA \"C:\\\""},
      {"extended missing", sim::FreeSpaceQuery::Missing, sim::FreeSpaceQuery::Works, "C:\\WINDOWS",
       12344, "GetDiskFreeSpaceA \"C:\\\""},
      {"extended failing", sim::FreeSpaceQuery::Fails, sim::FreeSpaceQuery::Works, "C:\\WINDOWS",
       12344, "GetDiskFreeSpaceA \"C:\\\""},
      {"neither", sim::FreeSpaceQuery::Fails, sim::FreeSpaceQuery::Fails, "C:\\WINDOWS", 0xFFFFFFFF,
       "GetDiskFreeSpaceA \"C:\\\""},
  };
  for (const Case& c : cases) {
    FreshMachine();
    sim::MapDrive('D', folder_);
    sim::SetFreeSpace(12344ull * 1024 + 1000);
    sim::SetExtendedFreeSpaceQuery(c.extended);
    sim::SetClassicFreeSpaceQuery(c.classic);
    EXPECT_EQ(QueryFreeKilobytes(c.path), c.expected) << c.why;
    EXPECT_EQ(Count(c.queried), 1) << c.why;
    EXPECT_EQ(Count("released"), 1) << c.why << ": the library is released once";
    EXPECT_EQ(sim::LoadedLibraries(), 0u) << c.why;
  }
}

TEST(FormatThousands, GroupsOfThreeAsUnsigned) {
  struct Case {
    DWORD value;
    const char* text;
  };
  for (const Case c : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1,000"},
                       Case{1234567, "1,234,567"}, Case{2147483647, "2,147,483,647"},
                       Case{2147483648u, "2,147,483,648"}, Case{4294967295u, "4,294,967,295"}}) {
    char text[32];
    EXPECT_STREQ(FormatThousands(c.value, text), c.text);
  }
}

class TextDialogTest : public test::InstallerTest {
 protected:
  void InstallText(const std::string& text, std::size_t keep = SIZE_MAX) {
    pack::InstallerLayout layout;
    layout.text = text;
    layout.title = "Aquarium";
    Bytes file = pack::WriteInstallerFile(layout);
    InstallProgramFile(file);
    if (keep != SIZE_MAX) {
      const HFILE payload = OpenPayload();
      const auto at = static_cast<std::size_t>(_llseek(payload, 0, FILE_CURRENT));
      _lclose(payload);
      file.resize(at + keep);
      InstallProgramFile(file);
    }
  }
};

TEST_F(TextDialogTest, AnswersOfTheDialog) {
  struct Case {
    const char* why;
    std::vector<UINT_PTR> commands;
    int result;
  };
  const Case cases[] = {{"OK", {IDOK}, 1},
                        {"Cancel", {IDCANCEL}, 0},
                        {"Escape, which the dialog manager sends as command 2", {2}, 0},
                        {"a notification code in the high word leaves it open", {0x10001, IDOK}, 1},
                        {"another identifier leaves it open", {1009, IDCANCEL}, 0}};
  for (const Case& c : cases) {
    FreshMachine();
    InstallText("Terms of use.\r\nSecond line.");
    for (const UINT_PTR command : c.commands) sim::ScriptDialogCommand(106, command);
    EXPECT_EQ(ShowPayloadText(nullptr), c.result) << c.why;
    ASSERT_EQ(sim::Dialogs().size(), 1u) << c.why;
    const sim::DialogRecord& dialog = sim::Dialogs()[0];
    ASSERT_EQ(dialog.controlTexts.size(), 1u);
    EXPECT_EQ(dialog.controlTexts[0],
              (std::pair<int, std::string>{1009, "Terms of use.\r\nSecond line."}));
    EXPECT_EQ(dialog.focusedControl, 1009) << c.why;
    EXPECT_EQ(dialog.postedToControls, std::vector<std::string>{"1009 EM_SETSEL -1 0"}) << c.why;
    EXPECT_EQ(dialog.moves, 1) << c.why;
  }
}

TEST_F(TextDialogTest, NoDialogToShow) {
  struct Case {
    const char* why;
    std::string text;
    std::size_t keep;
    bool removeDialog;
    int result;
    std::size_t dialogs;
  };
  const std::string longest(65535, 'L');
  const Case cases[] = {
      {"no text", "", SIZE_MAX, false, 1, 0},
      {"a payload that ends inside the text", "0123456789", 2 + 5, false, 1, 0},
      {"a payload that ends inside the length", "0123456789", 1, false, 1, 0},
      {"no dialog 106: the setup stops", "text", SIZE_MAX, true, 0, 0},
  };
  for (const Case& c : cases) {
    FreshMachine();
    InstallText(c.text, c.keep);
    if (c.removeDialog) sim::RemoveDialog(106);
    EXPECT_EQ(ShowPayloadText(nullptr), c.result) << c.why;
    EXPECT_EQ(sim::Dialogs().size(), c.dialogs) << c.why;
  }
  // The longest text reaches the dialog whole.
  FreshMachine();
  InstallText(longest);
  sim::ScriptDialogCommand(106, IDOK);
  EXPECT_EQ(ShowPayloadText(nullptr), 1);
  ASSERT_EQ(sim::Dialogs().size(), 1u);
  EXPECT_EQ(sim::Dialogs()[0].controlTexts[0].second, longest);
}

// Memory that cannot be had skips the dialog and goes on; what was obtained
// is released (the fixture checks for blocks left over).
TEST_F(TextDialogTest, MemoryFailures) {
  for (const sim::GlobalCall call : {sim::GlobalCall::Alloc, sim::GlobalCall::Lock}) {
    FreshMachine();
    InstallText("text");
    sim::FailGlobalCall(call);
    EXPECT_EQ(ShowPayloadText(nullptr), 1);
    EXPECT_TRUE(sim::Dialogs().empty());
    EXPECT_EQ(sim::GlobalBlocks(), 0u);
  }
}

}  // namespace
