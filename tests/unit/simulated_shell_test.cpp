// The simulated machine's answers to the setup flow and the shell: message
// boxes and the person at the terminal, the main window and its message
// loop, the process start-up, free disk space, global memory, stat and the
// shell. The installer's own tests stand on these answers, so a fault here
// would hide one of the installer's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/crt.h"
#include "platform/dialogs.h"
#include "platform/disk_space.h"
#include "platform/global_memory.h"
#include "platform/host/machine.h"
#include "platform/message_box.h"
#include "platform/shell_launch.h"
#include "platform/windowing.h"
#include "support/machine_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Answers from `input`, as a person would type them, for one test; what the
// machine prints is captured.
class Terminal {
 public:
  // The stream reads straight from the buffer of text_, so the string must live, unchanged, as
  // long as the stream does. The machine gets the stream before the capture of standard output
  // begins, and from then on an unscripted box is answered from it.
  explicit Terminal(std::string input) : text_(std::move(input)) {
    // fmemopen takes no empty buffer: no input at all is an empty file.
    stream_ =
        text_.empty() ? std::fopen("/dev/null", "r") : fmemopen(text_.data(), text_.size(), "r");
    sim::AnswerAtTerminal(stream_);
    ::testing::internal::CaptureStdout();
  }
  // Ends the capture if Printed has not done so, since a capture left open would swallow later
  // output. The machine lets go of the stream before it is closed, so it is not left holding a
  // dead one.
  ~Terminal() {
    if (!printed_) ::testing::internal::GetCapturedStdout();
    sim::AnswerAtTerminal(nullptr);
    std::fclose(stream_);
  }
  // A copy would close the same stream a second time.
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // What the machine printed so far; ends the capture.
  std::string Printed() {
    // GetCapturedStdout ends the capture and may be called once for each start, so the destructor
    // has to know that it was called.
    printed_ = true;
    return ::testing::internal::GetCapturedStdout();
  }

 private:
  std::string text_;
  std::FILE* stream_ = nullptr;
  bool printed_ = false;
};

class SimulatedShellTest : public test::MachineTest {};

// --- Message boxes -------------------------------------------------------------

TEST_F(SimulatedShellTest, MessageBoxesTakeTheScriptedAnswersInOrder) {
  // The answers form a queue: each box shown takes the one at the front.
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
  // This box still counts as shown: it is recorded as the fourth, with the answer that the machine
  // chose.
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
  // Styles are the sums of the flags: 0x41 is MB_OKCANCEL (1) with the information icon (0x40),
  // 0x24 is MB_YESNO (4) with the question icon (0x20). Line ends in the text are escaped, so an
  // event stays on one line.
  EXPECT_EQ(sim::Events(), (Lines{"message box \"Setup\" style 0x41: \"Install?\\r\\nSure?\" -> 1",
                                  "message box \"Found\" style 0x24: \"Replace it?\" -> 7",
                                  "message box \"Error\" style 0x0: \"Gone\" -> 0",
                                  "message box \"Setup\" style 0x1: \"More?\" -> 2"}));
}

TEST_F(SimulatedShellTest, MessageBoxesAnsweredAtTheTerminal) {
  struct Case {
    const char* why;
    UINT style;
    std::string input;
    int answer;
    int prompts;  // how often the box asked
  };
  // A word that fits no button costs one prompt and the box asks again: "ok", "maybe" and "no"
  // make three for a Yes/No box. At the end of the input the answer is the one that declines,
  // Cancel or No, and OK only where no other button exists. In the last case the first prompt
  // reads "yes" and the second meets the end.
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
    // Gives each case an empty list of boxes; otherwise the count of one below would hold for the
    // first case only.
    FreshMachine();
    Terminal terminal(c.input);
    EXPECT_EQ(MessageBoxA(nullptr, "First line\r\nsecond line", "Aquarium Setup", c.style),
              c.answer);
    const std::string printed = terminal.Printed();
    EXPECT_NE(printed.find("Aquarium Setup"), std::string::npos) << printed;
    // The CR LF of the text comes out as a plain line feed.
    EXPECT_NE(printed.find("First line\nsecond line\n"), std::string::npos) << printed;
    int prompts = 0;
    // Each prompt contains this word once, so the number of matches is the number of times the box
    // asked.
    for (auto at = printed.find("answer "); at != std::string::npos;
         at = printed.find("answer ", at + 1)) {
      ++prompts;
    }
    EXPECT_EQ(prompts, c.prompts) << printed;
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    // The record holds the final answer, and the wrong words before it make no records of their
    // own.
    EXPECT_EQ(sim::MessageBoxes()[0].answer, c.answer);
  }
}

TEST_F(SimulatedShellTest, TerminalShowsTheButtonsOfEachStyle) {
  struct Case {
    UINT style;
    const char* buttons;
  };
  for (const Case& c : {Case{MB_OK, "[ OK ]\n"}, Case{MB_OKCANCEL, "[ OK ] [ Cancel ]\n"},
                        Case{MB_YESNO, "[ Yes ] [ No ]\n"}}) {
    // With no input the box ends at its first prompt, after the buttons have been printed.
    Terminal terminal("");
    MessageBoxA(nullptr, "Text", "Caption", c.style);
    const std::string printed = terminal.Printed();
    EXPECT_NE(printed.find(c.buttons), std::string::npos) << printed;
  }
}

// The script comes first; only what it leaves open goes to the person.
TEST_F(SimulatedShellTest, ScriptedAnswersComeBeforeTheTerminal) {
  sim::ScriptMessageBoxAnswer(IDYES);
  // The first box must not read from here: if it took the line, the second would find the end of
  // the input.
  Terminal terminal("cancel\n");
  EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "c", "d", MB_OKCANCEL), IDCANCEL);
}

// --- Dialogs at the terminal ---------------------------------------------------

std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> dialogProcedure;
// The dialog call takes a plain function pointer, which cannot carry a lambda's captures. This
// passes each message on to dialogProcedure, which must therefore be set before a dialog is
// opened.
INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return dialogProcedure(dialog, message, wParam, lParam);
}

TEST_F(SimulatedShellTest, DialogsAnsweredAtTheTerminal) {
  struct Case {
    const char* why;
    std::string input;
    bool endsOnCommands;  // the procedure ends the dialog on command 1 or 2
    INT_PTR result;
    Lines commands;  // the WM_COMMAND wParams delivered
    std::size_t problems;
  };
  // Words and numbers both become WM_COMMAND. 0x10001 is 65537, that is code 1 in the high word
  // over command 1 in the low one; the procedure below compares the whole wParam, so the dialog
  // stays open until the plain 1. In the last case the procedure ignores the command 2 sent at the
  // end of the input, and the machine has to end the dialog itself.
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
    // Refers to the case and the command list of this pass, so it is replaced in each pass before
    // the dialog opens.
    dialogProcedure = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
      // The texts set here are printed once the dialog is shown, after this message. Control 1009
      // is set twice to show that the machine prints the final state and not each change.
      if (message == WM_INITDIALOG) {
        SetWindowTextA(dialog, "Aquarium Setup");
        SetDlgItemTextA(dialog, 1009, "old");
        SetDlgItemTextA(dialog, 1009, "Terms\r\nof use");
        return TRUE;
      }
      // FALSE tells the dialog manager that the message was not handled.
      if (message != WM_COMMAND) return FALSE;
      commands.push_back(std::to_string(wParam));
      if (c.endsOnCommands && (wParam == IDOK || wParam == IDCANCEL)) {
        EndDialog(dialog, static_cast<INT_PTR>(wParam));
      }
      return TRUE;
    };
    Terminal terminal(c.input);
    // The result is what EndDialog was given. The template is named by its number, 106, which also
    // appears in the printed heading.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(106), nullptr, DialogProcedure, 0),
              c.result);
    EXPECT_EQ(commands, c.commands);
    const std::string printed = terminal.Printed();
    // Here the captured text is checked after the dialog has ended, so one string holds all the
    // prompts and texts of the case.
    EXPECT_NE(printed.find("dialog 106: Aquarium Setup"), std::string::npos) << printed;
    EXPECT_NE(printed.find("control 1009:\nTerms\nof use\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("old"), std::string::npos) << "only the text shown now: " << printed;
    EXPECT_EQ(sim::Problems().size(), c.problems);
    sim::ClearProblems();
  }
}

// --- Main window, message loop and start-up --------------------------------------

std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> windowProcedure;
// Like every real window procedure, it leaves WM_NCCREATE to the default.
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The test procedures answer 0 to messages they do not know. For WM_NCCREATE that means refusal,
  // and WM_CREATE would not be reached.
  if (message == WM_NCCREATE) return DefWindowProcA(window, message, wParam, lParam);
  return windowProcedure(window, message, wParam, lParam);
}

// Sets just the procedure and the name; the other fields stay zero. Windows of the class go to
// windowProcedure, so a test must set that before it creates one.
ATOM RegisterTestClass(const char* name) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.lpszClassName = name;
  return RegisterClassA(&windowClass);
}

// Creation sends its messages before this returns, so windowProcedure already runs during the
// call. The result is null if the class is unknown or the procedure refuses.
HWND CreateMainWindow(const char* className) {
  return CreateWindowExA(0, className, "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

// The installer's start-up: WM_CREATE answers -1, the window is destroyed,
// WM_DESTROY posts the quit message, and the loop ends at once with its code.
TEST_F(SimulatedShellTest, RefusedCreationDestroysTheWindowAndTheLoopEnds) {
  Lines seen;
  windowProcedure = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> LRESULT {
    if (message == WM_CREATE) {
      // WM_CREATE carries a pointer to the creation arguments in lParam, so zero would mean that
      // they were not passed.
      seen.push_back(lParam != 0 ? "create with its arguments" : "create without arguments");
      // Scripted from inside the procedure, to show that a message box works while CreateWindowExA
      // has not yet returned.
      sim::ScriptMessageBoxAnswer(IDOK);
      MessageBoxA(nullptr, "inside the creation", "Setup", MB_OK);
      // Minus one refuses the window: it is destroyed, which sends WM_DESTROY, and the creation
      // returns null.
      return -1;
    }
    if (message == WM_DESTROY) {
      seen.push_back("destroy");
      // The quit message waits in the queue after the window is gone, and the loop below picks up
      // its code.
      PostQuitMessage(7);
    }
    return 0;
  };
  EXPECT_NE(RegisterTestClass("SaverSetup"), 0);
  // Without a class there is no procedure to call, so nothing is seen, and the machine notes a
  // problem.
  EXPECT_EQ(CreateMainWindow("savermain"), nullptr) << "an unknown class";
  EXPECT_EQ(sim::Problems().size(), 1u);
  sim::ClearProblems();
  EXPECT_TRUE(seen.empty());

  EXPECT_EQ(CreateMainWindow("SAVERSETUP"), nullptr) << "class names ignore case";
  EXPECT_EQ(seen, (Lines{"create with its arguments", "destroy"}));
  // The start-up goes on with the null window, as the refused creation leaves it. The ShowWindow
  // call is recorded, but no window counts as shown.
  EXPECT_FALSE(ShowWindow(nullptr, SW_SHOWDEFAULT));
  EXPECT_FALSE(UpdateWindow(nullptr));
  EXPECT_EQ(sim::WindowsShown(), 0u);
  EXPECT_EQ(sim::Events(),
            (Lines{"window class SaverSetup registered",
                   "message box \"Setup\" style 0x0: \"inside the creation\" -> 1",
                   "main window creation refused", "ShowWindow on no window, show command 10"}));

  MSG message{};
  // A value that the machine would not choose, so that the 7 below must have been written by
  // GetMessageA.
  message.wParam = 99;
  // GetMessageA answers FALSE for the quit message, which is what ends a loop; the message is
  // filled in all the same.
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

// A window that accepts its creation lives on: messages posted to it come
// before the quit message, even one posted after the quit.
// A procedure that answers 0 to everything refuses WM_NCCREATE: the window
// is never made and WM_CREATE never comes. A box gives only the answers of its
// own buttons.
bool createReached = false;
LRESULT CALLBACK RefusesEverything(HWND, UINT message, WPARAM, LPARAM) {
  // Remembers across calls whether WM_CREATE came; the answer is 0 for every message, WM_NCCREATE
  // included.
  createReached = createReached || message == WM_CREATE;
  return 0;
}

TEST_F(SimulatedShellTest, WhatRealWindowsRefuse) {
  WNDCLASSA windowClass = {};
  // Registered directly and not through RegisterTestClass, whose procedure would pass WM_NCCREATE
  // to the default and let the creation go on.
  windowClass.lpfnWndProc = RefusesEverything;
  windowClass.lpszClassName = "Refuser";
  RegisterClassA(&windowClass);
  EXPECT_EQ(CreateWindowExA(0, "Refuser", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(sim::Events().back(), "main window creation refused at WM_NCCREATE");
  EXPECT_FALSE(createReached);

  // Yes is no button of an OK/Cancel box. The answer is handed over as scripted, and the mismatch
  // is reported as a problem.
  sim::ScriptMessageBoxAnswer(IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "text", "Box", MB_OKCANCEL), IDYES);
  EXPECT_EQ(sim::Problems(), Lines{"message box \"Box\" has no button for the scripted answer 6"});
  sim::ClearProblems();
}

TEST_F(SimulatedShellTest, AcceptedWindowGetsItsMessagesBeforeTheQuit) {
  // The first message number free for a program's own use (WM_USER), 1024 in decimal, as it
  // appears in the list of messages seen.
  constexpr UINT Ping = 0x0400;
  Lines seen;
  windowProcedure = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    seen.push_back(std::to_string(message) + " " + std::to_string(wParam));
    // An answer other than 0, to show that DispatchMessageA hands back what the procedure
    // returned. WM_CREATE gets 0, which accepts the window.
    return message == Ping ? 5 : 0;
  };
  RegisterTestClass("Accepting");
  const HWND window = CreateMainWindow("Accepting");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(sim::Events().back(), "main window created");

  // Posted first on purpose: the quit message must still come out after both messages posted
  // behind it.
  PostQuitMessage(3);
  EXPECT_TRUE(PostMessageA(window, Ping, 1, 0));
  EXPECT_TRUE(PostMessageA(window, Ping, 2, 0));
  // A handle that belongs to no window: the post fails, and nothing of it may reach the loop.
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(UINT_PTR{0x7777}), Ping, 3, 0));
  MSG message{};
  std::vector<LRESULT> results;
  // Two rounds, one for each posted message; the quit message makes GetMessageA return 0 and
  // leaves its code in message.
  while (GetMessageA(&message, nullptr, 0, 0)) {
    EXPECT_TRUE(TranslateMessage(&message));
    results.push_back(DispatchMessageA(&message));
  }
  EXPECT_EQ(message.wParam, 3u);
  // WM_CREATE is message 1 and came during the creation, not through the loop, so there are three
  // entries here but two results.
  EXPECT_EQ(seen, (Lines{"1 0", "1024 1", "1024 2"})) << "WM_CREATE, then the posted ones";
  EXPECT_EQ(results, (std::vector<LRESULT>{5, 5}));

  // ShowWindow tells whether the window was visible before the call, not whether the call worked;
  // so the first gives FALSE and the second TRUE.
  EXPECT_FALSE(ShowWindow(window, SW_SHOWNORMAL)) << "it was not visible before";
  EXPECT_TRUE(ShowWindow(window, SW_SHOWNORMAL));
  EXPECT_TRUE(UpdateWindow(window));
  EXPECT_EQ(sim::WindowsShown(), 1u) << "one window, shown twice";
}

TEST_F(SimulatedShellTest, CursorsIconsAndStartupInformation) {
  const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  // The program has an icon numbered 101 and none numbered 102, and a missing one gives null.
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
  // Filled with a pattern first, so that a field which GetStartupInfoA leaves unset would not pass
  // for zero.
  std::memset(&info, 0xAB, sizeof info);
  GetStartupInfoA(&info);
  EXPECT_EQ(info.cb, sizeof info);
  EXPECT_EQ(info.dwFlags, 0u);
  // Only with a show command set does the flag appear that makes wShowWindow count.
  sim::SetStartupShowCommand(SW_SHOWMINIMIZED);
  GetStartupInfoA(&info);
  EXPECT_EQ(info.dwFlags, STARTF_USESHOWWINDOW);
  EXPECT_EQ(info.wShowWindow, SW_SHOWMINIMIZED);
}

// StartProgram hands WinMain the show command of the start-up information,
// and the whole command line names the program first. The installer's own
// WinMain runs here; with no payload it stops at its first question.
TEST_F(SimulatedShellTest, StartProgramPassesTheShowCommandAndCommandLine) {
  // Without a start-up command WinMain must get the default, 10, as its show command.
  struct Case {
    std::optional<int> startup;
    int shown;
  };
  for (const Case& c :
       {Case{std::nullopt, SW_SHOWDEFAULT}, Case{SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED}}) {
    // The second case would otherwise start on a machine that still has the windows and messages
    // of the first.
    FreshMachine();
    sim::SetModuleFileName(test::ProgramPath);
    sim::SetStartupShowCommand(c.startup);
    // No program file: the installer says that its file is damaged.
    sim::ScriptMessageBoxAnswer(IDOK);
    EXPECT_EQ(sim::StartProgram({"/s", "x"}), 0);
    // The program's path is put in front in quotes, and the arguments follow, separated by blanks.
    EXPECT_STREQ(GetCommandLineA(), "\"C:\\SETUP\\SETUP.EXE\" /s x");
    // The show command is seen through the installer's own ShowWindow call, which comes last and,
    // with the window refused, finds no window.
    EXPECT_EQ(sim::Events().back(),
              "ShowWindow on no window, show command " + std::to_string(c.shown));
  }
}

// --- Free disk space -------------------------------------------------------------

TEST_F(SimulatedShellTest, KernelLibraryAndTheExtendedQuery) {
  // Other libraries are not there at all, and a failed load does not count as loaded.
  EXPECT_EQ(LoadLibraryA("USER32.DLL"), nullptr);
  EXPECT_EQ(sim::LoadedLibraries(), 0u);
  for (const sim::FreeSpaceQuery query :
       {sim::FreeSpaceQuery::Works, sim::FreeSpaceQuery::Missing, sim::FreeSpaceQuery::Fails}) {
    SCOPED_TRACE(static_cast<int>(query));
    FreshMachine();
    sim::SetFreeSpace(3'000'000'000);
    sim::SetExtendedFreeSpaceQuery(query);
    // The name works without its extension and in any case. Loading it twice gives the same handle
    // but counts as two loads, each with its own release.
    const HMODULE first = LoadLibraryA("kernel32");
    const HMODULE second = LoadLibraryA("KERNEL32.DLL");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(sim::LoadedLibraries(), 2u);
    EXPECT_EQ(GetProcAddress(first, "GetDiskFreeSpaceExa"), nullptr) << "exported names are exact";
    // The cast goes through void* because the two function types differ, and compilers may warn
    // about a direct cast between them.
    const auto found = reinterpret_cast<GetDiskFreeSpaceExProc>(
        reinterpret_cast<void*>(GetProcAddress(first, "GetDiskFreeSpaceExA")));
    // Missing means that the name is not exported; Fails means that it is found, but the call
    // returns FALSE.
    EXPECT_EQ(found == nullptr, query == sim::FreeSpaceQuery::Missing);
    if (found != nullptr) {
      ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
      const BOOL worked = found("C:\\", &freeToCaller, &total, &totalFree);
      EXPECT_EQ(worked != FALSE, query == sim::FreeSpaceQuery::Works);
      if (worked) {
        // The space set is what the caller may use. The other two figures may be larger, but must
        // keep their order: free to the caller, free in all, total.
        EXPECT_EQ(freeToCaller.QuadPart, 3'000'000'000u);
        EXPECT_GE(totalFree.QuadPart, freeToCaller.QuadPart);
        EXPECT_GE(total.QuadPart, totalFree.QuadPart);
      }
    }
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(sim::LoadedLibraries(), 0u);
    EXPECT_EQ(
        std::count(sim::Events().begin(), sim::Events().end(), "library KERNEL32.DLL released"), 2);

    // A third release has nothing to release: the installer must release
    // exactly what it loaded.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_EQ(sim::Problems().size(), 2u);
    sim::ClearProblems();
  }
}

TEST_F(SimulatedShellTest, FreeSpaceQueriesByRootAndSetting) {
  struct Case {
    const char* why;
    const char* root;
    // How each of the two queries is set to behave; the two flags after them say whether the call
    // should then succeed.
    sim::FreeSpaceQuery extended, classic;
    bool extendedWorks, classicWorks;
  };
  using Q = sim::FreeSpaceQuery;
  // A root needs a drive letter, a colon and a backslash, and a folder after it must end in a
  // backslash as well. "D:\OS\" works although that drive is not mapped, so the query judges the
  // form of the path and not whether the folder exists.
  const Case cases[] = {
      {"a drive root", "C:\\", Q::Works, Q::Works, true, true},
      {"a folder of a drive that is not mapped", "D:\\OS\\", Q::Works, Q::Works, true, true},
      {"no backslash at the end", "C:\\WINDOWS", Q::Works, Q::Works, false, false},
      {"no backslash after the colon", "C:", Q::Works, Q::Works, false, false},
      {"an empty folder", "C:\\\\", Q::Works, Q::Works, false, false},
      {"no drive letter", "1:\\", Q::Works, Q::Works, false, false},
      {"extended failing", "C:\\", Q::Fails, Q::Works, false, true},
      {"extended missing, called anyway", "C:\\", Q::Missing, Q::Works, false, true},
      {"classic failing", "C:\\", Q::Works, Q::Fails, true, false},
      {"classic 'missing' fails too", "C:\\", Q::Works, Q::Missing, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FreshMachine();
    sim::SetFreeSpace(5'000'000'000);
    sim::SetExtendedFreeSpaceQuery(c.extended);
    sim::SetClassicFreeSpaceQuery(c.classic);
    ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
    // Called directly and not through GetProcAddress, so "missing" has to show up here as a failed
    // call.
    EXPECT_EQ(GetDiskFreeSpaceExA(c.root, &freeToCaller, &total, &totalFree) != FALSE,
              c.extendedWorks);
    DWORD sectors = 0, bytes = 0, freeClusters = 0, totalClusters = 0;
    EXPECT_EQ(GetDiskFreeSpaceA(c.root, &sectors, &bytes, &freeClusters, &totalClusters) != FALSE,
              c.classicWorks);
    if (c.classicWorks) {
      // 8 sectors of 512 bytes make clusters of 4096 bytes.
      EXPECT_EQ(sectors, 8u);
      EXPECT_EQ(bytes, 512u);
      // Rounded down to whole clusters: 5,000,000,000 / 4096 gives 1,220,703, and the 512 bytes
      // left over are not reported.
      EXPECT_EQ(freeClusters, 5'000'000'000u / 4096);
      EXPECT_GE(totalClusters, freeClusters);
    }
    const std::string root = c.root;
    // Both queries are recorded with the root as given, even those that fail, so the order of the
    // attempts can be checked.
    EXPECT_EQ(sim::Events(), (Lines{"free space query GetDiskFreeSpaceExA \"" + root + "\"",
                                    "free space query GetDiskFreeSpaceA \"" + root + "\""}));
  }
}

// The classic query counts clusters in 32 bits: more than that is reported
// as the most it can say, and the total never below it.
TEST_F(SimulatedShellTest, ClassicQueryCapsTheClusterCount) {
  sim::SetFreeSpace(std::uint64_t{1} << 45);  // 32 TiB: 2^33 clusters of 4 KiB
  DWORD sectors = 0, bytes = 0, freeClusters = 0, totalClusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &sectors, &bytes, &freeClusters, &totalClusters));
  EXPECT_EQ(freeClusters, 0xFFFFFFFFu);
  EXPECT_EQ(totalClusters, 0xFFFFFFFFu);
}

// --- Global memory ---------------------------------------------------------------

TEST_F(SimulatedShellTest, GlobalMemoryBlocksAndInjectedFailures) {
  // A movable block is reached through GlobalLock; the handle alone gives no access to its bytes.
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 5);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(sim::GlobalBlocks(), 1u);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  EXPECT_NE(static_cast<void*>(bytes), block) << "a movable block's handle is not its memory";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(GlobalLock(block), bytes) << "a second lock, the same memory";
  // GlobalUnlock returns whether the block is still locked. Two locks were taken, so the first
  // unlock leaves one and gives TRUE, and the second leaves none and gives FALSE, which is no
  // failure.
  EXPECT_TRUE(GlobalUnlock(block)) << "still locked once";
  EXPECT_FALSE(GlobalUnlock(block)) << "now unlocked";
  EXPECT_FALSE(GlobalUnlock(block)) << "not locked at all";
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(sim::GlobalBlocks(), 0u);
  // GlobalFree gives null when it worked and the handle itself when it did not.
  EXPECT_EQ(GlobalFree(block), block) << "freed twice";
  EXPECT_EQ(GlobalLock(block), nullptr) << "a freed block";

  // Without GMEM_ZEROINIT nothing promises zeros, and there are none.
  const HGLOBAL unset = GlobalAlloc(GMEM_MOVEABLE, 2);
  // A caller that forgets GMEM_ZEROINIT but counts on zeros is found out by this, where real
  // memory might happen to be zero.
  EXPECT_NE(static_cast<unsigned char*>(GlobalLock(unset))[0], 0);
  GlobalUnlock(unset);
  GlobalFree(unset);

  // Each injected failure takes the next call of its kind, and only that one.
  sim::FailGlobalCall(sim::GlobalCall::Alloc);
  sim::FailGlobalCall(sim::GlobalCall::Lock);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8), nullptr);
  EXPECT_EQ(sim::GlobalBlocks(), 0u);
  const HGLOBAL second = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GlobalLock(second), nullptr);
  // The failed lock left the block as it was, so trying again works.
  EXPECT_NE(GlobalLock(second), nullptr);
  GlobalUnlock(second);
  GlobalFree(second);
}

// --- stat ------------------------------------------------------------------------

TEST_F(SimulatedShellTest, StatFindsFilesAndFoldersLikeWindows) {
  // Five bytes, the size that stat has to report below.
  WriteMachineFile("C:\\WINDOWS\\Aquarium.scr", test::BytesOf("12345"));
  // Made directly in the host folder behind the path. The name ends like a screen saver's, so the
  // mode and not the name must tell a folder from a file.
  std::filesystem::create_directories(*sim::HostPath("C:\\WINDOWS\\Folder.scr"));
  struct Case {
    const char* path;
    bool found;
    bool folder;
  };
  // Case does not matter, and a folder may end in a backslash. A drive that is not there and a
  // name without a drive are not found.
  for (const Case& c :
       {Case{"C:\\WINDOWS\\Aquarium.scr", true, false},
        Case{"c:\\windows\\AQUARIUM.SCR", true, false}, Case{"C:\\WINDOWS\\Folder.scr", true, true},
        Case{"C:\\WINDOWS\\Folder.scr\\", true, true},
        Case{"C:\\WINDOWS\\Missing.scr", false, false}, Case{"Q:\\Aquarium.scr", false, false},
        Case{"Aquarium.scr", false, false}}) {
    struct stat info {};
    EXPECT_EQ(crt::stat(c.path, &info) == 0, c.found) << c.path;
    if (c.found) {
      // The other fields of the structure are looked at only after a successful call, since a
      // failed one need not fill them in.
      EXPECT_EQ(S_ISDIR(info.st_mode), c.folder) << c.path;
      if (!c.folder) {
        EXPECT_EQ(info.st_size, 5) << c.path;
      }
    }
  }
}

// --- The shell -------------------------------------------------------------------

TEST_F(SimulatedShellTest, ShellOpensAndStartedProgramsAreRecorded) {
  // Applies to ShellExecuteA alone: the WinExec call below still succeeds.
  sim::SetShellExecuteResult(2);  // file not found
  // ShellExecuteA returns its status dressed as an instance handle, and values of 32 and below are
  // errors, so the 2 is compared as a handle.
  EXPECT_EQ(
      ShellExecuteA(nullptr, "open", "https://example.org/", nullptr, nullptr, SW_SHOWMAXIMIZED),
      reinterpret_cast<HINSTANCE>(INT_PTR{2}));
  // WinExec reports success with a value above 31.
  EXPECT_EQ(WinExec("C:\\WINDOWS\\AQUARI~1.SCR", SW_SHOW), 33u);
  ASSERT_EQ(sim::ShellOpens().size(), 1u);
  // The owner window passed was null.
  EXPECT_FALSE(sim::ShellOpens()[0].withWindow);
  EXPECT_EQ(sim::ShellOpens()[0].parameters, std::nullopt);
  EXPECT_EQ(sim::ShellOpens()[0].directory, std::nullopt);
  ASSERT_EQ(sim::StartedPrograms().size(), 1u);
  EXPECT_EQ(sim::StartedPrograms()[0].showCommand, static_cast<UINT>(SW_SHOW));
  // The open that failed is recorded too, with its result after the arrow.
  EXPECT_EQ(sim::Events(), (Lines{"shell open \"open\" \"https://example.org/\" show 3 -> 2",
                                  "program started \"C:\\WINDOWS\\AQUARI~1.SCR\" show 5"}));
}

}  // namespace
