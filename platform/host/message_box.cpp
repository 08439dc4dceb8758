// Message boxes on the simulated machine.
//
// A box takes the next scripted answer; with none left it is answered by the
// person at the terminal (terminal.cpp); with nobody there it is answered
// IDCANCEL and the fact recorded as a problem. Every box is recorded, with
// the answer it got, in MessageBoxes() and in Events().
#include "platform/message_box.h"

#include <cstdio>
#include <utility>

#include "platform/host/machine_state.h"

namespace sim {

void ScriptMessageBoxAnswer(int answer) {
  Machine().scriptedAnswers.push_back(answer);
}

const std::vector<MessageBoxRecord>& MessageBoxes() {
  return Machine().messageBoxes;
}

void WhenMessageBoxShows(std::function<void(const MessageBoxRecord&)> action) {
  Machine().whenMessageBoxShows = std::move(action);
}

}  // namespace sim

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  sim::MachineState& machine = sim::Machine();
  sim::MessageBoxRecord box;
  box.text = text == nullptr ? "" : text;
  box.caption = caption == nullptr ? "Error" : caption;
  box.style = type;
  box.owned = owner != nullptr;
  if (machine.whenMessageBoxShows) machine.whenMessageBoxShows(box);
  if (machine.terminal != nullptr) sim::ShowMessageBoxAtTerminal(box);
  if (!machine.scriptedAnswers.empty()) {
    box.answer = machine.scriptedAnswers.front();
    machine.scriptedAnswers.pop_front();
    // A box gives only the answers of its own buttons (or 0 when it cannot
    // be shown): a script that says otherwise would hide a wrong style.
    const UINT buttons = type & MB_TYPEMASK;
    const bool possible =
        box.answer == 0 || (buttons == MB_OK && box.answer == IDOK) ||
        (buttons == MB_OKCANCEL && (box.answer == IDOK || box.answer == IDCANCEL)) ||
        (buttons == MB_YESNO && (box.answer == IDYES || box.answer == IDNO));
    if (!possible) {
      sim::RecordProblem("message box \"" + sim::OnOneLine(box.caption) +
                         "\" has no button for the " + "scripted answer " +
                         std::to_string(box.answer));
    }
    if (machine.terminal != nullptr) sim::ShowScriptedAnswerAtTerminal(box.answer);
  } else if (machine.terminal != nullptr) {
    box.answer = sim::AskMessageBoxAtTerminal(box);
  } else {
    box.answer = IDCANCEL;
    std::string problem = "message box \"";
    problem += sim::OnOneLine(box.caption);
    problem += "\" waited for the user with no scripted answer; answered IDCANCEL";
    sim::RecordProblem(std::move(problem));
  }
  char style[16];
  std::snprintf(style, sizeof style, "0x%X", box.style);
  std::string event = "message box \"";
  event += sim::OnOneLine(box.caption);
  event += "\" style ";
  event += style;
  event += ": \"";
  event += sim::OnOneLine(box.text);
  event += "\" -> ";
  event += std::to_string(box.answer);
  sim::RecordEvent(std::move(event));
  machine.messageBoxes.push_back(std::move(box));
  return machine.messageBoxes.back().answer;
}
