// The placement rule of every dialog and the closing dialog's commands.
#include "shell/dialog_placement.h"

#include <gtest/gtest.h>

#include "platform/host/machine.h"
#include "support/machine_fixture.h"

namespace {

class DialogPlacementTest : public test::MachineTest {
 protected:
  const sim::DialogRecord& RunClosingDialog() {
    DialogBoxParamA(nullptr, MAKEINTRESOURCEA(104), nullptr, ClosingDialogProc, 0);
    return sim::Dialogs().back();
  }
};

// Each half is taken on its own: a 301 x 201 dialog on 1024 x 768 stands at
// 362, 284, not 361, 283; one larger than the screen overlaps both edges.
TEST_F(DialogPlacementTest, CentreDialog) {
  struct Case {
    int screenWidth, screenHeight, width, height, x, y;
  };
  const Case cases[] = {{1024, 768, 301, 201, 362, 284},
                        {1024, 768, 300, 200, 362, 284},
                        {1025, 769, 300, 200, 362, 284},
                        {1024, 768, 1100, 900, -38, -66}};
  for (const Case& c : cases) {
    sim::SetScreenSize(c.screenWidth, c.screenHeight);
    sim::SetDialogSize(104, c.width, c.height);
    sim::ScriptDialogCommand(104, IDOK);
    const sim::DialogRecord& dialog = RunClosingDialog();
    EXPECT_EQ(dialog.x, c.x) << c.width << "x" << c.height << " on " << c.screenWidth;
    EXPECT_EQ(dialog.y, c.y) << c.width << "x" << c.height << " on " << c.screenWidth;
    EXPECT_EQ(dialog.width, c.width);
    EXPECT_EQ(dialog.height, c.height);
    EXPECT_EQ(dialog.moves, 1);
    EXPECT_FALSE(dialog.repainted);
  }
}

// Only a whole wParam of 1 or 2 ends the dialog: a notification code in the
// high word, or another identifier, leaves it open.
TEST_F(DialogPlacementTest, ClosingDialogCommands) {
  for (const UINT_PTR ignored : {UINT_PTR{0x10001}, UINT_PTR{0x10002}, UINT_PTR{3}, UINT_PTR{0}}) {
    sim::ScriptDialogCommand(104, ignored);
  }
  sim::ScriptDialogCommand(104, IDCANCEL);
  sim::ScriptDialogCommand(104, IDOK);
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(104), nullptr, ClosingDialogProc, 0),
            IDCANCEL);
  EXPECT_EQ(sim::Dialogs().back().result, IDCANCEL);

  sim::ScriptDialogCommand(104, IDOK);  // what was left of the script above, and this one
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(104), nullptr, ClosingDialogProc, 0), IDOK);
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(104), nullptr, ClosingDialogProc, 0), IDOK);
}

}  // namespace
