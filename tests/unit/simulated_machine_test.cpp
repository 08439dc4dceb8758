// The simulated machine as a whole (platform/host/machine.cpp): a reset
// closes what every area left open and forgets what every test set, so that
// one test's machine is never the next one's; only the registry, kept in the
// machine folder, comes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/host/machine.h"
#include "platform/media.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/windowing.h"
#include "support/resource_file.h"
#include "support/simulation_fixture.h"

namespace {

using test::BytesOf;
using Lines = std::vector<std::string>;

class SimulatedMachineTest : public test::SimulationTest {};

// Whatever one test leaves behind is gone for the next.
TEST_F(SimulatedMachineTest, ResetClosesAndForgetsEverything) {
  WriteMachineFile("C:\\WINDOWS\\MOVIE.MPG", BytesOf("m"));
  sim::SetMediaRule([](const sim::MediaRequest&) { return true; });
  MCI_OPEN_PARMSA open{};
  open.lpstrElementName = "C:\\WINDOWS\\MOVIE.MPG";
  ASSERT_EQ(OpenMedia(&open, MCI_OPEN_ELEMENT), 0u);
  HKEY key = nullptr;
  ASSERT_EQ(CreateKey(UninstallKey, &key), ERROR_SUCCESS);
  ASSERT_NE(_lcreat("C:\\WINDOWS\\A.BIN", 0), HFILE_ERROR);
  ASSERT_NE(CreateFileA("C:\\WINDOWS\\B.BIN", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
  sim::SetWindowsDirectory("D:\\");
  sim::SetScreenSize(640, 480);
  sim::RemoveDialog(104);
  sim::ScriptDialogCommand(104, IDOK);
  sim::LimitDiskWrites(0);
  sim::SetReadOnly("C:\\WINDOWS");

  sim::ResetMachine(folder_);
  EXPECT_EQ(sim::OpenFileCount(), 0u);
  EXPECT_EQ(sim::OpenMediaDevices(), 0u);
  EXPECT_EQ(sim::OpenRegistryKeys(), 0u);
  // The registry is the folder's: it comes back from registry.txt, and only
  // a folder without one gives an empty registry.
  EXPECT_TRUE(sim::RegistryKeyExists(FullUninstallKey));
  std::filesystem::remove(folder_ / "registry.txt");
  sim::ResetMachine(folder_);
  EXPECT_FALSE(sim::RegistryKeyExists(FullUninstallKey));
  EXPECT_EQ(sim::ScreenSaveActive(), std::nullopt);
  EXPECT_TRUE(sim::Events().empty());
  char directory[MAX_PATH];
  EXPECT_EQ(GetWindowsDirectoryA(directory, MAX_PATH), 10u);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  EXPECT_NE(OpenMedia(&open, MCI_OPEN_ELEMENT), 0u) << "the rule is gone";
  // The disk takes bytes again, in a folder that is no longer read-only.
  const HFILE file = _lcreat("C:\\WINDOWS\\C.BIN", 0);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(_lwrite(file, "c", 1), 1u);
  EXPECT_EQ(_lclose(file), 0);

  // The program's resources went with the program: no dialog, no icon, until
  // they are given again. Then dialog 104 has its template's size: 230 by 76
  // dialog units of 6 by 13 pixels' base units, 345 by 124 pixels, in a frame
  // of 3 and under a caption of 19; and the old command is gone.
  EXPECT_EQ(RunDialog(104), -1);
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101)), nullptr);
  test::LoadInstallerResources();
  EXPECT_NE(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101)), nullptr);
  RECT rect{};
  procedure = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) GetWindowRect(dialog, &rect);
    return EndsOnOkOrCancel(dialog, message, wParam);
  };
  EXPECT_EQ(RunDialog(104), IDCANCEL);
  EXPECT_EQ(rect.right, 351);
  EXPECT_EQ(rect.bottom, 149);
  EXPECT_EQ(sim::Problems(), Lines{"dialog 104 waited for the user with no scripted command"});
  sim::ClearProblems();
}

}  // namespace
