// The simulated machine's modal dialogs (platform/host/dialogs.cpp), which
// run every dialog procedure of the installer: the order in which the modal
// loop delivers messages and scripted commands, a dialog nobody answers or
// that cannot be created, and the calls a procedure makes on its dialog and
// controls.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs.h"
#include "platform/host/machine.h"
#include "support/simulation_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class SimulatedDialogsTest : public test::SimulationTest {};

struct Delivered {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Delivered&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Delivered& d) {
  return out << "{" << d.message << ", " << d.wParam << ", " << d.lParam << "}";
}

// Posted messages go first, oldest first; then the scripted commands in
// order, each with its control's handle; a command the procedure passes over
// leaves the dialog waiting for the next.
TEST_F(SimulatedDialogsTest, DialogLoopDeliversPostedThenScripted) {
  sim::ScriptDialogCommand(104, 7);
  sim::ScriptDialogCommand(104, IDOK);
  std::vector<Delivered> got;
  HWND button = nullptr;
  procedure = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
    got.push_back({message, wParam, lParam});
    if (message != WM_INITDIALOG) return EndsOnOkOrCancel(dialog, message, wParam);
    button = GetDlgItem(dialog, IDOK);
    PostMessageA(dialog, WM_COMMAND, 1000, 0);
    PostMessageA(dialog, WM_COMMAND, 0x10000 | IDOK, 0);  // a notification, not the button
    return TRUE;
  };
  EXPECT_EQ(RunDialog(104, 55), IDOK);
  ASSERT_NE(button, nullptr);
  const auto buttonValue = reinterpret_cast<LPARAM>(button);
  EXPECT_EQ(got, (std::vector<Delivered>{{WM_INITDIALOG, static_cast<WPARAM>(buttonValue), 55},
                                         {WM_COMMAND, 1000, 0},
                                         {WM_COMMAND, 0x10000 | IDOK, 0},
                                         {WM_COMMAND, 7, 0},
                                         {WM_COMMAND, IDOK, buttonValue}}));
  ASSERT_EQ(sim::Dialogs().size(), 1u);
  const sim::DialogRecord& record = sim::Dialogs()[0];
  EXPECT_TRUE(record.ended);
  EXPECT_EQ(record.result, IDOK);
  EXPECT_EQ(record.focusedControl, IDOK) << "TRUE from WM_INITDIALOG gives the default focus";
  EXPECT_EQ(sim::Events(), (Lines{"dialog 104 opened", "dialog 104 ended with 1"}));
}

// The default focus, which WM_INITDIALOG's wParam names and TRUE gives, is the
// template's first control that is a visible, enabled tab stop: the text
// dialog's edit box before its buttons, the closing dialog's OK, and none in
// the installation dialog, whose buttons are hidden.
TEST_F(SimulatedDialogsTest, DefaultFocusIsTheFirstVisibleTabStop) {
  struct Case {
    int resource;
    int focus;  // 0: none
  };
  for (const Case c : {Case{103, 0}, Case{104, IDOK}, Case{106, 1009}}) {
    HWND given = nullptr;
    HWND expected = nullptr;
    procedure = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
      if (message != WM_INITDIALOG) return EndsOnOkOrCancel(dialog, message, wParam);
      given = reinterpret_cast<HWND>(wParam);
      expected = c.focus == 0 ? nullptr : GetDlgItem(dialog, c.focus);
      return TRUE;
    };
    sim::ScriptDialogCommand(c.resource, IDOK);
    EXPECT_EQ(RunDialog(c.resource), IDOK) << c.resource;
    EXPECT_EQ(given, expected) << c.resource;
    EXPECT_EQ(sim::Dialogs().back().focusedControl, c.focus) << c.resource;
  }
}

// Commands belong to their dialog; one that runs out of them is ended with
// IDCANCEL, and that is a problem of the test.
TEST_F(SimulatedDialogsTest, UnansweredDialogEndsWithCancel) {
  sim::ScriptDialogCommand(104, 7);
  sim::ScriptDialogCommand(103, IDOK);
  std::vector<WPARAM> commands;
  std::vector<HWND> windows;
  procedure = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) windows.push_back(dialog);
    if (message == WM_COMMAND) commands.push_back(wParam);
    return message == WM_INITDIALOG ? FALSE : EndsOnOkOrCancel(dialog, message, wParam);
  };
  EXPECT_EQ(RunDialog(104), IDCANCEL);
  EXPECT_EQ(commands, std::vector<WPARAM>{7});
  EXPECT_EQ(sim::Problems(), Lines{"dialog 104 waited for the user with no scripted command"});
  EXPECT_EQ(sim::Dialogs().at(0).focusedControl, 0) << "FALSE from WM_INITDIALOG: no focus";
  sim::ClearProblems();

  EXPECT_EQ(RunDialog(103), IDOK) << "103's command was kept for 103";
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_NE(windows[0], windows[1]);
  EXPECT_EQ(sim::Events(), (Lines{"dialog 104 opened", "dialog 104 ended with 2",
                                  "dialog 103 opened", "dialog 103 ended with 1"}));
}

TEST_F(SimulatedDialogsTest, RemovedDialogCannotBeCreated) {
  sim::RemoveDialog(106);
  bool called = false;
  procedure = [&](HWND, UINT, WPARAM, LPARAM) -> INT_PTR {
    called = true;
    return FALSE;
  };
  EXPECT_EQ(RunDialog(106), -1);
  EXPECT_EQ(RunDialog(999), -1) << "no such resource";
  EXPECT_FALSE(called);
  EXPECT_TRUE(sim::Dialogs().empty());
  EXPECT_EQ(sim::Events(), (Lines{"dialog 106 cannot be created", "dialog 999 cannot be created"}));
}

// What a dialog procedure does while it initialises: texts, placement, the
// screen size, controls and messages to them; none of it works once the
// dialog is gone.
TEST_F(SimulatedDialogsTest, DialogWindowCalls) {
  sim::SetScreenSize(800, 600);
  sim::SetDialogSize(106, 300, 201);
  HWND window = nullptr;
  procedure = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message != WM_INITDIALOG) return EndsOnOkOrCancel(dialog, message, wParam);
    window = dialog;
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    RECT rect{};
    EXPECT_TRUE(GetWindowRect(dialog, &rect));
    EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}),
              (std::vector<LONG>{0, 0, 300, 201}));
    EXPECT_TRUE(MoveWindow(dialog, 250, 200, 300, 201, FALSE));
    EXPECT_TRUE(GetWindowRect(dialog, &rect));
    EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}),
              (std::vector<LONG>{250, 200, 550, 401}));

    const HWND edit = GetDlgItem(dialog, 1009);
    const HWND ok = GetDlgItem(dialog, IDOK);
    const HWND cancel = GetDlgItem(dialog, IDCANCEL);
    EXPECT_TRUE(edit != nullptr && ok != nullptr && cancel != nullptr);
    EXPECT_TRUE(edit != ok && edit != cancel && ok != cancel && edit != dialog);
    EXPECT_EQ(GetDlgItem(dialog, 1001), nullptr) << "1001 belongs to dialog 103";
    EXPECT_EQ(GetDlgItem(edit, 1009), nullptr) << "a control is not a dialog";

    EXPECT_TRUE(SetWindowTextA(dialog, "Read me"));
    EXPECT_TRUE(SetDlgItemTextA(dialog, 1009, "The text"));
    EXPECT_FALSE(SetDlgItemTextA(dialog, 1001, "nowhere"));
    EXPECT_TRUE(PostMessageA(edit, 0x00B1, static_cast<WPARAM>(-1), 0));
    EXPECT_TRUE(PostMessageA(edit, 0x0100, 5, -2));
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    return TRUE;
  };
  EXPECT_EQ(RunDialog(106), IDOK);

  const sim::DialogRecord& record = sim::Dialogs().at(0);
  EXPECT_EQ(record.caption, "Read me");
  EXPECT_EQ(record.controlTexts, (std::vector<std::pair<int, std::string>>{{1009, "The text"}}));
  EXPECT_EQ((std::vector<int>{record.x, record.y, record.width, record.height, record.moves}),
            (std::vector<int>{250, 200, 300, 201, 1}));
  EXPECT_FALSE(record.repainted);
  EXPECT_EQ(record.postedToControls, (Lines{"1009 EM_SETSEL -1 0", "1009 0x0100 5 -2"}));
  EXPECT_EQ(sim::Events(),
            (Lines{"dialog 106 opened", "dialog 106 moved to 250,200 size 300x201",
                   "dialog 106 caption \"Read me\"", "dialog 106 control 1009 text \"The text\"",
                   "dialog 106 ended with 1"}));

  RECT rect{};
  EXPECT_FALSE(GetWindowRect(window, &rect)) << "the dialog is gone";
  EXPECT_FALSE(SetWindowTextA(window, "late"));
  EXPECT_FALSE(PostMessageA(window, WM_COMMAND, IDOK, 0));
  EXPECT_FALSE(EndDialog(window, IDOK));
}

}  // namespace
