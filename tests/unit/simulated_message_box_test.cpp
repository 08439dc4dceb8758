// The simulated machine's message boxes (platform/host/message_box.cpp),
// which ask every question of the setup flow: scripted answers in order,
// what every box records, and a box that nobody answers or whose script
// gives it an answer it has no button for. The person at the terminal is
// simulated_terminal_test.cpp's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/host/machine.h"
#include "platform/message_box.h"
#include "support/machine_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class SimulatedMessageBoxTest : public test::MachineTest {};

TEST_F(SimulatedMessageBoxTest, MessageBoxesTakeTheScriptedAnswersInOrder) {
  sim::ScriptMessageBoxAnswer(IDOK);
  sim::ScriptMessageBoxAnswer(IDNO);
  sim::ScriptMessageBoxAnswer(0);  // a box that cannot be shown
  EXPECT_EQ(MessageBoxA(nullptr, "Install?\r\nSure?", "Setup", MB_OKCANCEL | MB_ICONINFORMATION),
            IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "Replace it?", "Found", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "Gone", nullptr, MB_OK), 0);
  EXPECT_TRUE(sim::Problems().empty());

  // With the script used up: Cancel, and a problem for the test that did not
  // say.
  const HWND owner = reinterpret_cast<HWND>(UINT_PTR{0x1234});
  EXPECT_EQ(MessageBoxA(owner, "More?", "Setup", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(sim::Problems(),
            Lines{"message box \"Setup\" waited for the user with no scripted answer; answered "
                  "IDCANCEL"});
  sim::ClearProblems();

  const auto& boxes = sim::MessageBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].text, "Install?\r\nSure?");
  EXPECT_EQ(boxes[1].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(boxes[2].caption, "Error") << "a null caption is shown as the platform shows it";
  EXPECT_FALSE(boxes[0].owned);
  EXPECT_TRUE(boxes[3].owned);
  EXPECT_EQ(sim::Events(), (Lines{"message box \"Setup\" style 0x41: \"Install?\\r\\nSure?\" -> 1",
                                  "message box \"Found\" style 0x24: \"Replace it?\" -> 7",
                                  "message box \"Error\" style 0x0: \"Gone\" -> 0",
                                  "message box \"Setup\" style 0x1: \"More?\" -> 2"}));
}

// A box gives only the answers of its own buttons.
TEST_F(SimulatedMessageBoxTest, ScriptedAnswerNeedsAButtonOfTheBox) {
  sim::ScriptMessageBoxAnswer(IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "text", "Box", MB_OKCANCEL), IDYES);
  EXPECT_EQ(sim::Problems(), Lines{"message box \"Box\" has no button for the scripted answer 6"});
  sim::ClearProblems();
}

}  // namespace
