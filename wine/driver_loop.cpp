// The driver's loop over the program's windows, step by step, and the waits
// between them: for a window to come, to close, or for the programs to end.
#include "wine/driver_loop.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "wine/hook_notes.h"
#include "wine/process_family.h"
#include "wine/screenshots.h"
#include "wine/window_description.h"

namespace {

constexpr DWORD StepTimeout = 20000;  // milliseconds
constexpr DWORD PollInterval = 5;     // milliseconds: short-lived windows are seen too
// Time for a window that answers messages to paint itself before its screenshot.
constexpr DWORD PaintDelay = 300;
// Then the moment between two grabs of it that must agree, and the longest
// wait for that.
constexpr DWORD SteadyInterval = 50;
constexpr DWORD SteadyTimeout = 3000;

struct WindowSearch {
  const Family& family;
  bool hiddenDialogs;
  DWORD only;  // a process whose windows alone count, or 0 for the whole family
  std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if ((search->only != 0 ? process == search->only : search->family.Contains(process)) &&
      (IsWindowVisible(window) || (search->hiddenDialogs && ClassOf(window) == "#32770"))) {
    search->found.push_back(window);
  }
  return TRUE;
}

// A top-level window of the family (or of the process `only`) that has not
// been handled yet: a visible one, or with `hiddenDialogs` also a dialog that
// exists but is not shown.
HWND NewWindow(const Family& family, const std::vector<HWND>& handled, bool hiddenDialogs = false,
               DWORD only = 0) {
  WindowSearch search{family, hiddenDialogs, only, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
  for (HWND window : search.found) {
    bool seen = false;
    for (HWND old : handled) seen = seen || old == window;
    if (!seen) return window;
  }
  return nullptr;
}

HWND FindButton(HWND window, const std::string& button) {
  const bool byNumber = !button.empty() && std::isdigit(static_cast<unsigned char>(button[0]));
  for (HWND child : VisibleChildren(window)) {
    if (lstrcmpiA(ClassOf(child).c_str(), "Button") != 0) continue;
    if (byNumber ? GetDlgCtrlID(child) == std::atoi(button.c_str()) : ButtonText(child) == button) {
      return child;
    }
  }
  return nullptr;
}

// Waits until the window is closed: destroyed, or (a pressed one) hidden.
bool WaitUntilClosed(HWND window, bool hiddenCounts) {
  for (DWORD waited = 0; waited < StepTimeout; waited += PollInterval) {
    if (!IsWindow(window) || (hiddenCounts && !IsWindowVisible(window))) return true;
    Pause(PollInterval);
  }
  return false;
}

std::string FileStem(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether a window asks: it shows a button.
bool HasButton(HWND window) {
  for (HWND child : VisibleChildren(window)) {
    if (lstrcmpiA(ClassOf(child).c_str(), "Button") == 0) return true;
  }
  return false;
}

class Driver {
 public:
  Driver(Transcript& out, const std::string& transcriptPath, const PROCESS_INFORMATION& program)
      : out_(out), stem_(FileStem(transcriptPath)), program_(program), family_(out, program) {}

  // Runs every step; false (after an "error:" line) at the first that fails.
  bool Run(const std::vector<Step>& steps) {
    answers_ = !steps.empty() && std::all_of(steps.begin(), steps.end(), [](const Step& step) {
      return step.kind == Step::Kind::Answer;
    });
    if (answers_) return Answer(steps);
    for (const Step& step : steps) {
      const bool done = step.kind == Step::Kind::Press ? Press(step) : Pass(step);
      if (!done) return false;
    }
    return AwaitEnd();
  }

  void Fail(const std::string& why) {
    out_.Line("error: " + why);
    family_.Terminate();
  }

 private:
  enum class Outcome { Done, Asks, Failed };

  bool Press(const Step& step) {
    const HWND window = AwaitWindow(false);
    if (window == nullptr) return NoWindow(step);
    return PressIn(window, step);
  }

  // The queue of answers, each for the next window that asks; see the top of
  // driver.cpp.
  bool Answer(const std::vector<Step>& steps) {
    std::size_t next = 0;
    for (;;) {
      const HWND window = AwaitWindow(true);
      if (window == nullptr) {
        if (!ProgramEnded()) {
          Fail("no window came within " + std::to_string(StepTimeout / 1000) +
               " s, and the program did not end");
          return false;
        }
        WriteEnd();
        if (next < steps.size())
          out_.Line("unused answers: " + std::to_string(steps.size() - next));
        return true;
      }
      if (!HasButton(window)) {
        const Outcome passed = PassIn(window);
        if (passed == Outcome::Failed) return false;
        if (passed == Outcome::Done) continue;
      }
      if (next == steps.size()) {
        Show(window);
        return Wait(window, "no answer is left for this window");
      }
      if (!PressIn(window, steps[next++])) return false;
    }
  }

  // Waits, with the window on the screen, until the driver is stopped.
  bool Wait(HWND window, const std::string& why) {
    out_.Line("  waiting: " + why);
    while (IsWindow(window)) Pause(PollInterval * 20);
    Fail("window " + std::to_string(number_) + " closed without an answer");
    return false;
  }

  // Writes the window's block up to what is done there, screenshot first.
  void Show(HWND window) {
    // The window answers once its modal loop runs; then give it time to
    // paint, and to handle what it posted itself, before it is looked at.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, MessageTimeout, &ignored);
    Pause(PaintDelay);
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, MessageTimeout, &ignored);
    const std::vector<std::string> shot = Snap(SteadyPicture(window));
    for (const std::string& line : Describe(window, true, number_)) out_.Line(line);
    for (const std::string& line : shot) out_.Line(line);
    out_.Line("  process: " + std::to_string(family_.NumberOf(window)));
  }

  bool PressIn(HWND window, const Step& step) {
    // A dialog found before it was shown is looked at once it shows.
    for (DWORD waited = 0; !IsWindowVisible(window) && waited < StepTimeout;
         waited += PollInterval) {
      Pause(PollInterval);
    }
    Show(window);
    if (step.checksCaption && TextOf(window, false) != step.caption) {
      Fail("window " + std::to_string(number_) + " is not \"" + Escape(step.caption) +
           "\": nothing pressed");
      return false;
    }

    const HWND button = FindButton(window, step.button);
    if (button == nullptr && answers_) return Wait(window, "no button answers " + step.word);
    if (button == nullptr) {
      Fail("window " + std::to_string(number_) + " has no button " + step.button);
      return false;
    }
    const int id = GetDlgCtrlID(button);
    out_.Line("  pressed: " + std::to_string(id) + " \"" + ButtonText(button) + "\"");
    // What a click on the button sends its dialog.
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    if (!WaitUntilClosed(window, true)) {
      Fail("window " + std::to_string(number_) + " did not close");
      return false;
    }
    return true;
  }

  bool Pass(const Step& step) {
    const HWND window = AwaitWindow(true);
    if (window == nullptr) return NoWindow(step);
    return PassIn(window) == Outcome::Done;
  }

  // A window that does its work and closes by itself, such as a dialog that
  // runs a task while handling a message it posted to itself: its thread does
  // not answer meanwhile, and it may never be shown. It is looked at on every
  // poll until it is destroyed, and what it last showed is written (see
  // LastState). It is grabbed on every poll while it is shown, and its
  // picture is the last that stood still (see Pictures). Following answers,
  // a window found before its buttons were made that shows with them asks
  // (Outcome::Asks), and nothing of it is written here.
  Outcome PassIn(HWND window) {
    // Asked while the window is there.
    const std::size_t process = family_.NumberOf(window);
    LastState state;
    Pictures pictures;
    for (DWORD waited = 0; IsWindow(window); waited += PollInterval) {
      if (waited >= StepTimeout) {
        Fail("window " + std::to_string(number_) + " did not close");
        return Outcome::Failed;
      }
      if (answers_ && IsWindowVisible(window) && HasButton(window)) return Outcome::Asks;
      if (IsWindowVisible(window)) {
        Picture picture = Grab(window);
        // Hidden meanwhile, it may have shown what lies behind it.
        if (IsWindowVisible(window)) pictures.Add(std::move(picture));
      }
      Look look = LookAt(window, false);
      // A look the window's end overtook is not its state.
      if (!IsWindow(window)) break;
      state.Add(std::move(look), true);
      Pause(PollInterval);
    }
    if (const Look* last = EndLookOf(window)) state.Add(*last, false);
    if (const Picture* hidden = HidePictureOf(window)) pictures.Final(*hidden);
    const std::vector<std::string> lines =
        state.Empty() ? std::vector<std::string>{"window " + std::to_string(number_) +
                                                 ": (gone before it could be read)"}
                      : state.Lines(number_);
    for (const std::string& line : lines) out_.Line(line);
    const Picture& best = pictures.Best();
    for (const std::string& line :
         best.pixels.empty() ? std::vector<std::string>{"  screenshot: (none: never shown)"}
                             : Snap(best)) {
      out_.Line(line);
    }
    out_.Line("  process: " + std::to_string(process));
    out_.Line("  closed by itself");
    return Outcome::Done;
  }

  bool NoWindow(const Step& step) {
    Fail("no window came for the step of script line " + std::to_string(step.line));
    return false;
  }

  // Whether the program itself has ended; the family is looked at first, so
  // that what the program started is found.
  bool ProgramEnded() {
    family_.Ended();
    return WaitForSingleObject(program_.hProcess, 0) == WAIT_OBJECT_0;
  }

  // The next new window of the family (following answers, of the program),
  // or null when none comes within StepTimeout or every program of it (the
  // program) ends first. With `hiddenDialogs`, a dialog of the program that
  // came and went between two looks is found too, from what the hook handed
  // over as it went.
  HWND AwaitWindow(bool hiddenDialogs) {
    const DWORD start = GetTickCount();
    for (;;) {
      HWND window = hiddenDialogs ? EndedDialogNotIn(handled_) : nullptr;
      if (window == nullptr) {
        window = NewWindow(family_, handled_, hiddenDialogs, answers_ ? program_.dwProcessId : 0);
      }
      // The program waited at each window's end until it was noted, so once
      // it has ended every window it had is known.
      if (window == nullptr && (answers_ ? ProgramEnded() : family_.Ended())) {
        window = hiddenDialogs ? EndedDialogNotIn(handled_) : nullptr;
        if (window == nullptr) return nullptr;
      }
      if (window != nullptr) {
        handled_.push_back(window);
        ++number_;
        return window;
      }
      if (GetTickCount() - start >= StepTimeout) return nullptr;
      Pause(PollInterval);
    }
  }

  // A window that answers, once two grabs a moment apart agree, or the last
  // grab when it keeps changing.
  static Picture SteadyPicture(HWND window) {
    Pictures pictures;
    for (DWORD waited = 0; waited <= SteadyTimeout && !pictures.Steady();
         waited += SteadyInterval) {
      pictures.Add(Grab(window));
      if (!pictures.Steady()) Pause(SteadyInterval);
    }
    return pictures.Best();
  }

  // The window's picture written beside the transcript: its screenshot line,
  // and a line that says so when the picture is all of one colour, which no
  // window that has been drawn shows.
  std::vector<std::string> Snap(const Picture& picture) {
    const std::string path = stem_ + "-" + std::to_string(number_) + ".bmp";
    if (picture.pixels.empty() || !WriteBmp(picture, path)) return {"  screenshot: (none)"};
    std::vector<std::string> lines = {"  screenshot: " + BaseName(path)};
    if (picture.OneColour()) {
      char colour[8];
      std::snprintf(colour, sizeof colour, "#%06lx", static_cast<unsigned long>(picture.pixels[0]));
      lines.push_back(std::string("  screenshot note: all of one colour (") + colour + ")");
    }
    return lines;
  }

  void WriteEnd() {
    DWORD code = 0;
    GetExitCodeProcess(program_.hProcess, &code);
    out_.Line("exit code: " + std::to_string(code));
    family_.WriteExitCodes();
  }

  // After the last step: the family must end with no further window.
  bool AwaitEnd() {
    for (DWORD waited = 0; waited < StepTimeout; waited += PollInterval) {
      if (family_.Ended()) {
        WriteEnd();
        return true;
      }
      const HWND window = NewWindow(family_, handled_);
      if (window != nullptr) {
        handled_.push_back(window);
        ++number_;
        Pause(PaintDelay);
        const std::vector<std::string> shot = Snap(SteadyPicture(window));
        for (const std::string& line : Describe(window, false, number_)) out_.Line(line);
        for (const std::string& line : shot) out_.Line(line);
        out_.Line("  process: " + std::to_string(family_.NumberOf(window)));
        Fail("window " + std::to_string(number_) + " came after the last step");
        return false;
      }
      Pause(PollInterval);
    }
    Fail("the program did not end within " + std::to_string(StepTimeout / 1000) +
         " s of its last window");
    return false;
  }

  Transcript& out_;
  std::string stem_;
  PROCESS_INFORMATION program_;
  Family family_;
  std::vector<HWND> handled_;
  int number_ = 0;
  bool answers_ = false;  // the script is a queue of answers
};

}  // namespace

bool RunSteps(Transcript& out, const std::string& transcriptPath,
              const PROCESS_INFORMATION& program, const std::vector<Step>& steps) {
  Driver driver(out, transcriptPath, program);
  return driver.Run(steps);
}
