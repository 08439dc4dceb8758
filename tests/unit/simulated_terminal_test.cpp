// The person at the terminal of the simulated machine
// (platform/host/terminal.cpp), who answers what the script leaves open when
// a person runs an installer on the machine (saverpack try): message boxes and
// dialogs shown as they appear, answers read line by line, a word that is no
// answer asked again, and the end of the input.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs.h"
#include "platform/host/machine.h"
#include "platform/message_box.h"
#include "support/machine_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Answers from `input`, as a person would type them, for one test; what the
// machine prints is captured.
class Terminal {
 public:
  explicit Terminal(std::string input) : text_(std::move(input)) {
    // fmemopen takes no empty buffer: no input at all is an empty file.
    stream_ =
        text_.empty() ? std::fopen("/dev/null", "r") : fmemopen(text_.data(), text_.size(), "r");
    sim::AnswerAtTerminal(stream_);
    ::testing::internal::CaptureStdout();
  }
  ~Terminal() {
    if (!printed_) ::testing::internal::GetCapturedStdout();
    sim::AnswerAtTerminal(nullptr);
    std::fclose(stream_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // What the machine printed so far; ends the capture.
  std::string Printed() {
    printed_ = true;
    return ::testing::internal::GetCapturedStdout();
  }

 private:
  std::string text_;
  std::FILE* stream_ = nullptr;
  bool printed_ = false;
};

class SimulatedTerminalTest : public test::MachineTest {};

// --- Message boxes -------------------------------------------------------------

TEST_F(SimulatedTerminalTest, MessageBoxesAnsweredAtTheTerminal) {
  struct Case {
    const char* why;
    UINT style;
    std::string input;
    int answer;
    int prompts;  // how often the box asked
  };
  const Case cases[] = {
      {"ok", MB_OKCANCEL, "ok\n", IDOK, 1},
      {"any case, spaces around", MB_OKCANCEL, "  Cancel \r\n", IDCANCEL, 1},
      {"yes", MB_YESNO | MB_ICONQUESTION, "YES\n", IDYES, 1},
      {"no on the last line without its line end", MB_YESNO, "no", IDNO, 1},
      {"a word that is no button here is asked again", MB_YESNO, "ok\nmaybe\nno\n", IDNO, 3},
      {"end of input: Cancel", MB_OKCANCEL, "", IDCANCEL, 1},
      {"end of input: No", MB_YESNO, "", IDNO, 1},
      {"end of input: OK when that is all there is", MB_OK | MB_ICONEXCLAMATION, "", IDOK, 1},
      {"end of input after a wrong word", MB_OKCANCEL, "yes\n", IDCANCEL, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FreshMachine();
    Terminal terminal(c.input);
    EXPECT_EQ(MessageBoxA(nullptr, "First line\r\nsecond line", "Aquarium Setup", c.style),
              c.answer);
    const std::string printed = terminal.Printed();
    EXPECT_NE(printed.find("Aquarium Setup"), std::string::npos) << printed;
    EXPECT_NE(printed.find("First line\nsecond line\n"), std::string::npos) << printed;
    int prompts = 0;
    for (auto at = printed.find("answer "); at != std::string::npos;
         at = printed.find("answer ", at + 1)) {
      ++prompts;
    }
    EXPECT_EQ(prompts, c.prompts) << printed;
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].answer, c.answer);
  }
}

// The buttons of each style, and the icon as a word from the icon bits.
TEST_F(SimulatedTerminalTest, TerminalShowsTheIconAndButtonsOfEachStyle) {
  struct Case {
    UINT style;
    const char* shown;
  };
  const Case cases[] = {
      {MB_OK, "== message box: Caption ==\nText\n[ OK ]\n"},
      {MB_OKCANCEL | MB_ICONINFORMATION,
       "== message box: Caption ==\n(icon: information)\nText\n[ OK ] [ Cancel ]\n"},
      {MB_YESNO | MB_ICONQUESTION,
       "== message box: Caption ==\n(icon: question)\nText\n[ Yes ] [ No ]\n"},
      {MB_OK | MB_ICONEXCLAMATION, "== message box: Caption ==\n(icon: warning)\nText\n[ OK ]\n"},
      {MB_OK | MB_ICONHAND, "== message box: Caption ==\n(icon: error)\nText\n[ OK ]\n"},
  };
  for (const Case& c : cases) {
    Terminal terminal("");
    MessageBoxA(nullptr, "Text", "Caption", c.style);
    const std::string printed = terminal.Printed();
    EXPECT_NE(printed.find(c.shown), std::string::npos) << printed;
  }
}

// The script comes first; only what it leaves open goes to the person.
TEST_F(SimulatedTerminalTest, ScriptedAnswersComeBeforeTheTerminal) {
  sim::ScriptMessageBoxAnswer(IDYES);
  Terminal terminal("cancel\n");
  EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "c", "d", MB_OKCANCEL), IDCANCEL);
}

// --- Dialogs -------------------------------------------------------------------

std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> dialogProcedure;
INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return dialogProcedure(dialog, message, wParam, lParam);
}

TEST_F(SimulatedTerminalTest, DialogsAnsweredAtTheTerminal) {
  struct Case {
    const char* why;
    std::string input;
    bool endsOnCommands;  // the procedure ends the dialog on command 1 or 2
    INT_PTR result;
    Lines commands;  // the WM_COMMAND wParams delivered
    std::size_t problems;
  };
  const Case cases[] = {
      {"ok", "ok\n", true, IDOK, {"1"}, 0},
      {"cancel", "Cancel\n", true, IDCANCEL, {"2"}, 0},
      {"numbers, with a notification code in the high word",
       "0x10001\n1\n",
       true,
       IDOK,
       {"65537", "1"},
       0},
      {"a word that is no command is asked again", "yes\n2\n", true, IDCANCEL, {"2"}, 0},
      {"end of input: command 2, as from Escape", "", true, IDCANCEL, {"2"}, 0},
      {"still open after the end: ended, and a problem", "", false, IDCANCEL, {"2"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FreshMachine();
    Lines commands;
    dialogProcedure = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
      if (message == WM_INITDIALOG) {
        SetWindowTextA(dialog, "Aquarium Setup");
        SetDlgItemTextA(dialog, 1009, "old");
        SetDlgItemTextA(dialog, 1009, "Terms\r\nof use");
        return TRUE;
      }
      if (message != WM_COMMAND) return FALSE;
      commands.push_back(std::to_string(wParam));
      if (c.endsOnCommands && (wParam == IDOK || wParam == IDCANCEL)) {
        EndDialog(dialog, static_cast<INT_PTR>(wParam));
      }
      return TRUE;
    };
    Terminal terminal(c.input);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(106), nullptr, DialogProcedure, 0),
              c.result);
    EXPECT_EQ(commands, c.commands);
    const std::string printed = terminal.Printed();
    EXPECT_NE(printed.find("dialog 106: Aquarium Setup"), std::string::npos) << printed;
    EXPECT_NE(printed.find("control 1009:\nTerms\nof use\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("old"), std::string::npos) << "only the text shown now: " << printed;
    EXPECT_EQ(sim::Problems().size(), c.problems);
    sim::ClearProblems();
  }
}

// A caller that knows the program's dialogs shows them instead, with what
// the program set; one that declines leaves the dialog to the machine.
TEST_F(SimulatedTerminalTest, DialogsShownByTheCaller) {
  dialogProcedure = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) SetWindowTextA(dialog, "Aquarium Setup");
    if (message == WM_COMMAND) EndDialog(dialog, static_cast<INT_PTR>(wParam));
    return TRUE;
  };
  for (const bool shows : {true, false}) {
    SCOPED_TRACE(shows);
    FreshMachine();
    std::vector<std::string> seen;
    sim::ShowDialogsWith([&](const sim::DialogRecord& record) {
      seen.push_back(record.caption);
      if (shows) std::printf("shown by the caller\n");
      return shows;
    });
    Terminal terminal("ok\n");
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(104), nullptr, DialogProcedure, 0), IDOK);
    const std::string printed = terminal.Printed();
    EXPECT_EQ(seen, Lines{"Aquarium Setup"});
    EXPECT_EQ(printed.find("shown by the caller") != std::string::npos, shows) << printed;
    EXPECT_EQ(
        printed.find("dialog 104: Aquarium Setup ==\n[ OK ] [ Cancel ]\n") != std::string::npos,
        !shows)
        << printed;
  }
}

}  // namespace
