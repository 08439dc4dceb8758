// The simulated machine's windowing and process (platform/host/windowing.cpp,
// platform/host/startup.cpp), on which the installer's start-up stands: the
// main window's class and creation, refused or accepted, its message loop,
// cursors and icons, the start-up information, and the simulated process's
// start that hands WinMain its show command and command line.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/host/machine.h"
#include "platform/message_box.h"
#include "platform/windowing.h"
#include "support/machine_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class SimulatedWindowingTest : public test::MachineTest {};

std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> windowProcedure;
// Like every real window procedure, it leaves WM_NCCREATE to the default.
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) return DefWindowProcA(window, message, wParam, lParam);
  return windowProcedure(window, message, wParam, lParam);
}

ATOM RegisterTestClass(const char* name) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.lpszClassName = name;
  return RegisterClassA(&windowClass);
}

HWND CreateMainWindow(const char* className) {
  return CreateWindowExA(0, className, "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

// The installer's start-up: WM_CREATE answers -1, the window is destroyed,
// WM_DESTROY posts the quit message, and the loop ends at once with its code.
TEST_F(SimulatedWindowingTest, RefusedCreationDestroysTheWindowAndTheLoopEnds) {
  Lines seen;
  windowProcedure = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
    if (message == WM_CREATE) {
      seen.push_back(lParam != 0 ? "create with its arguments" : "create without arguments");
      sim::ScriptMessageBoxAnswer(IDOK);
      MessageBoxA(nullptr, "inside the creation", "Setup", MB_OK);
      return -1;
    }
    if (message == WM_DESTROY) {
      seen.push_back("destroy");
      PostQuitMessage(7);
    }
    return 0;
  };
  EXPECT_NE(RegisterTestClass("SaverSetup"), 0);
  EXPECT_EQ(CreateMainWindow("savermain"), nullptr) << "an unknown class";
  EXPECT_EQ(sim::Problems().size(), 1u);
  sim::ClearProblems();
  EXPECT_TRUE(seen.empty());

  EXPECT_EQ(CreateMainWindow("SAVERSETUP"), nullptr) << "class names ignore case";
  EXPECT_EQ(seen, (Lines{"create with its arguments", "destroy"}));
  EXPECT_FALSE(ShowWindow(nullptr, SW_SHOWDEFAULT));
  EXPECT_FALSE(UpdateWindow(nullptr));
  EXPECT_EQ(sim::WindowsShown(), 0u);
  EXPECT_EQ(sim::Events(),
            (Lines{"window class SaverSetup registered",
                   "message box \"Setup\" style 0x0: \"inside the creation\" -> 1",
                   "main window creation refused", "ShowWindow on no window, show command 10"}));

  MSG message{};
  message.wParam = 99;
  EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_TRUE(sim::Problems().empty());

  // Nothing more will come: the loop would wait forever, and is told so.
  EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);
  EXPECT_EQ(sim::Problems(),
            Lines{"message loop would wait forever: no message and no quit message"});
  sim::ClearProblems();
}

// A procedure that answers 0 to everything refuses WM_NCCREATE: the window
// is never made and WM_CREATE never comes.
bool createReached = false;
LRESULT CALLBACK RefusesEverything(HWND, UINT message, WPARAM, LPARAM) {
  createReached = createReached || message == WM_CREATE;
  return 0;
}

TEST_F(SimulatedWindowingTest, WhatRealWindowsRefuse) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = RefusesEverything;
  windowClass.lpszClassName = "Refuser";
  RegisterClassA(&windowClass);
  EXPECT_EQ(CreateWindowExA(0, "Refuser", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(sim::Events().back(), "main window creation refused at WM_NCCREATE");
  EXPECT_FALSE(createReached);
}

// A window that accepts its creation lives on: messages posted to it come
// before the quit message, even one posted after the quit.
TEST_F(SimulatedWindowingTest, AcceptedWindowGetsItsMessagesBeforeTheQuit) {
  constexpr UINT Ping = 0x0400;
  Lines seen;
  windowProcedure = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    seen.push_back(std::to_string(message) + " " + std::to_string(wParam));
    return message == Ping ? 5 : 0;
  };
  RegisterTestClass("Accepting");
  const HWND window = CreateMainWindow("Accepting");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(sim::Events().back(), "main window created");

  PostQuitMessage(3);
  EXPECT_TRUE(PostMessageA(window, Ping, 1, 0));
  EXPECT_TRUE(PostMessageA(window, Ping, 2, 0));
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(UINT_PTR{0x7777}), Ping, 3, 0));
  MSG message{};
  std::vector<LRESULT> results;
  while (GetMessageA(&message, nullptr, 0, 0)) {
    EXPECT_TRUE(TranslateMessage(&message));
    results.push_back(DispatchMessageA(&message));
  }
  EXPECT_EQ(message.wParam, 3u);
  EXPECT_EQ(seen, (Lines{"1 0", "1024 1", "1024 2"})) << "WM_CREATE, then the posted ones";
  EXPECT_EQ(results, (std::vector<LRESULT>{5, 5}));

  EXPECT_FALSE(ShowWindow(window, SW_SHOWNORMAL)) << "it was not visible before";
  EXPECT_TRUE(ShowWindow(window, SW_SHOWNORMAL));
  EXPECT_TRUE(UpdateWindow(window));
  EXPECT_EQ(sim::WindowsShown(), 1u) << "one window, shown twice";
}

TEST_F(SimulatedWindowingTest, CursorsIconsAndStartupInformation) {
  const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  const HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
  ASSERT_NE(arrow, nullptr);
  ASSERT_NE(wait, nullptr);
  ASSERT_NE(icon, nullptr);
  EXPECT_NE(arrow, wait);
  EXPECT_NE(icon, arrow);
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(102)), nullptr);
  EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr);

  // Each call gives back the cursor before it; at first that is the arrow.
  EXPECT_EQ(SetCursor(wait), arrow);
  EXPECT_EQ(SetCursor(arrow), wait);
  EXPECT_EQ(sim::Events(), (Lines{"cursor wait", "cursor arrow"}));

  STARTUPINFOA info;
  std::memset(&info, 0xAB, sizeof info);
  GetStartupInfoA(&info);
  EXPECT_EQ(info.cb, sizeof info);
  EXPECT_EQ(info.dwFlags, 0u);
  sim::SetStartupShowCommand(SW_SHOWMINIMIZED);
  GetStartupInfoA(&info);
  EXPECT_EQ(info.dwFlags, STARTF_USESHOWWINDOW);
  EXPECT_EQ(info.wShowWindow, SW_SHOWMINIMIZED);
}

// StartProgram hands WinMain the show command of the start-up information,
// and the whole command line names the program first. The installer's own
// WinMain runs here; with no payload it stops at its first question.
TEST_F(SimulatedWindowingTest, StartProgramPassesTheShowCommandAndCommandLine) {
  struct Case {
    std::optional<int> startup;
    int shown;
  };
  for (const Case& c :
       {Case{std::nullopt, SW_SHOWDEFAULT}, Case{SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED}}) {
    FreshMachine();
    sim::SetModuleFileName(test::ProgramPath);
    sim::SetStartupShowCommand(c.startup);
    // No program file: the installer says that its file is damaged.
    sim::ScriptMessageBoxAnswer(IDOK);
    EXPECT_EQ(sim::StartProgram({"/s", "x"}), 0);
    EXPECT_STREQ(GetCommandLineA(), "\"C:\\SETUP\\SETUP.EXE\" /s x");
    EXPECT_EQ(sim::Events().back(),
              "ShowWindow on no window, show command " + std::to_string(c.shown));
  }
}

}  // namespace
