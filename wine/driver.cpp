// The Wine driver: starts a program, answers its windows by a script and
// writes down everything it saw. The Wine end-to-end tests run it, and so
// does `saverpack try --wine`, which installs it beside the installer stub
// (share/saverkit/saverkit-wine-driver.exe).
//
//   wine-driver.exe SCRIPT TRANSCRIPT PROGRAM
//   wine-driver.exe SCRIPT TRANSCRIPT --command-line COMMAND
//
// It runs in the same Wine session as the program it starts (CreateProcessW):
// PROGRAM by its path, or a whole command line as the system takes one (a
// quoted program path, then its arguments), such as a registered uninstall
// command. The program is started held, and given the driver's hooks in its
// thread (window_ends_hook.cpp, saverkit-wine-hook.dll beside the driver;
// the transcript's "hook:" line says whether it has them): each of its
// top-level windows is handed to the driver as it is about to be hidden (its
// picture is taken) and destroyed (it is read), while the program waits, so
// that a window that closes by itself is written as it last was, however
// short its life. It watches the top-level windows, message boxes and dialogs, of
// that program and of every program started by it or by one of those (a
// program that runs a copy of itself and ends): each is written down as
// "process N: PATH" when it is found (the program itself is process 1), and
// its exit code at the end, and each window's block names its process. The script is a text file
// with one step per line, in the order the windows must come ('#' starts a comment):
//
//   press ID      the next window has a button with this identifier: press it
//   press TEXT    the same, for the button whose text (without '&') is TEXT
//   press ID "CAPTION", press TEXT "CAPTION"
//                 the same, for a window with this caption only: another
//                 window is written down, and the program stopped, unanswered
//                 (a caption with no '#' or line break)
//   passes        the next window is a dialog that closes by itself, shown or
//                 not: one that does its work in a command it posted to
//                 itself (the installation dialog) is destroyed before its
//                 modal loop ever gets idle enough to show it
//   answer WORD   the next window of the program itself that asks (one with
//                 a button) gets the button WORD names: ok, cancel, yes, no
//                 or an identifier in decimal; the windows without buttons
//                 before it pass as they close by themselves
//
// A script of answers (no other steps) is a person's queue of answers rather
// than a test's expectation: only the program's own windows are followed (a
// screen saver it starts runs on, unwatched), and once the answers are used
// up, or the button an answer names is not there, the window that asks is
// written down with a "waiting:" line and left on the screen, as it would
// wait for a person; whoever started the driver ends the wait. The driver
// ends when the program does, whatever it started still running, and notes
// the answers left unused.
//
// For every window the transcript gets one block: its caption, class and
// place on the screen, whether it was never shown, every child that shows
// with it (class, identifier, text, or "(icon)", which in a window that
// answers names the system's icon it is: "(icon: error)", "(icon: warning)",
// "(icon: information)" or "(icon: question)"), then for a window that
// answers the control that has the keyboard focus and, for an edit control,
// its selection, then what was done. A screenshot of the window (a 24-bit BMP
// named after the transcript, <transcript>-<n>.bmp) is taken before anything
// is pressed, once two grabs a moment apart agree (the window has been
// drawn); a picture all of one colour gets a "screenshot note:" line that
// says so. After the last step the driver waits for the program and every
// program it started to end, and writes their exit codes. A window that does
// not come, or does not go, within StepTimeout, a window the script has no
// step for, a window whose caption is not its step's, a button that is not
// there and a program that does not end stop the programs and the driver with
// an "error:" line and exit code 1, so a test never hangs on a missing window
// or presses in the wrong one.
//
// Texts are written in UTF-8, as the system holds and draws them, except
// that carriage return, line feed and tab are written as \r, \n and \t, so
// that one control stays on one line; the transcript's first line names the
// ANSI code page the system reads a program's bytes in ("code page: 1252").
//
//   wine-driver.exe --settings OUT
//
// writes into OUT, in UTF-8, what an installation leaves in the registry:
// every uninstall entry with its values, the active screen saver as the
// desktop settings name it, with the long path of the file it names, and
// the screen-saving switch.
//
//   wine-driver.exe --note-open FILE ADDRESS
//
// adds ADDRESS as a line to FILE, then a tab and the path of the program
// that started it: as the opener of web addresses, it notes what the shell
// was asked to open and by whom (the installer itself, or the shell's own
// process it handed the page to), and opens nothing.
//
// Its parts: the script (driver_script.cpp), the family of programs it
// watches (process_family.cpp), what it writes of a window
// (window_description.cpp), screenshots (screenshots.cpp) and the names of the
// system's icons (icon_names.cpp), the notes window its hooks hand windows to
// (hook_notes.cpp), the loop over the steps (driver_loop.cpp), the settings
// (settings_report.cpp) and the notes of opened addresses (open_note.cpp).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "wine/driver_loop.h"
#include "wine/driver_script.h"
#include "wine/hook_notes.h"
#include "wine/open_note.h"
#include "wine/settings_report.h"
#include "wine/transcript.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--settings") return WriteSettings(argv[2]) ? 0 : 1;
  if (argc == 4 && std::string(argv[1]) == "--note-open") return NoteOpen(argv[2]) ? 0 : 1;
  const bool commandLineGiven = argc == 5 && std::string(argv[3]) == "--command-line";
  if (argc != 4 && !commandLineGiven) {
    std::fputs(
        "usage: wine-driver SCRIPT TRANSCRIPT PROGRAM\n"
        "       wine-driver SCRIPT TRANSCRIPT --command-line COMMAND\n"
        "       wine-driver --settings OUT\n"
        "       wine-driver --note-open FILE ADDRESS\n",
        stderr);
    return 2;
  }
  Transcript out(argv[2]);
  if (!out.ok()) {
    std::fprintf(stderr, "wine-driver: cannot write %s\n", argv[2]);
    return 2;
  }
  std::vector<Step> steps;
  std::string error;
  if (!ReadScript(argv[1], steps, error)) {
    out.Line("error: " + error);
    return 1;
  }
  out.Line("code page: " + std::to_string(GetACP()));
  out.Line("screen: " + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
           std::to_string(GetSystemMetrics(SM_CYSCREEN)));

  // The program's path is taken in wide form: a test may put the program in
  // a folder whose name the ANSI code page cannot hold. A command line is
  // given to the system as it is, which finds the program in it.
  int wideCount = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
  if (wide == nullptr || wideCount != argc) {
    out.Line("error: cannot read the command line in wide form");
    return 1;
  }
  const wchar_t* path = commandLineGiven ? nullptr : wide[3];
  std::wstring commandLine =
      commandLineGiven ? std::wstring(wide[4]) : std::wstring(L"\"") + wide[3] + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION program = {};
  // Started held, so that the hook is in its thread before its first window.
  const BOOL started = CreateProcessW(path, &commandLine[0], nullptr, nullptr, FALSE,
                                      CREATE_SUSPENDED, nullptr, nullptr, &startup, &program);
  LocalFree(wide);
  if (!started) {
    out.Line("error: cannot start " + std::string(argv[argc - 1]) + " (error " +
             std::to_string(GetLastError()) + ")");
    return 1;
  }
  out.Line(std::string("hook: ") + (HookProgram(program.dwThreadId) ? "in the program" : "none"));
  ResumeThread(program.hThread);
  const bool ok = RunSteps(out, argv[2], program, steps);
  CloseHandle(program.hThread);
  CloseHandle(program.hProcess);
  return ok ? 0 : 1;
}
