// Message boxes on the simulated machine, and the person at the terminal who
// answers them (and the dialogs, dialogs.cpp) once the script has run out.
//
// A box takes the next scripted answer; with none left it is printed on
// stdout and answered with a line of the terminal's input; with nobody there
// it is answered IDCANCEL and the fact recorded as a problem. Every box is
// recorded, with the answer it got, in MessageBoxes() and in Events().
#include "platform/message_box.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "platform/host/machine_state.h"

namespace {

// The buttons of a box: what the person may answer, and the way out that the
// end of the input takes.
struct Buttons {
  const char* shown;
  std::vector<std::pair<std::string, int>> words;
  int wayOut;
};

std::optional<Buttons> ButtonsOf(UINT style) {
  switch (style & MB_TYPEMASK) {
    case MB_OK:
      return Buttons{"[ OK ]", {{"ok", IDOK}}, IDOK};
    case MB_OKCANCEL:
      return Buttons{"[ OK ] [ Cancel ]", {{"ok", IDOK}, {"cancel", IDCANCEL}}, IDCANCEL};
    case MB_YESNO:
      return Buttons{"[ Yes ] [ No ]", {{"yes", IDYES}, {"no", IDNO}}, IDNO};
    default:
      return std::nullopt;
  }
}

// One line for Events(): line breaks written as \r and \n.
std::string OnOneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\r') {
      line += "\\r";
    } else if (c == '\n') {
      line += "\\n";
    } else {
      line += c;
    }
  }
  return line;
}

void ShowAtTerminal(const sim::MessageBoxRecord& box) {
  std::printf("\n== message box: %s ==\n%s\n", sim::TerminalText(box.caption).c_str(),
              sim::TerminalText(box.text).c_str());
  const std::optional<Buttons> buttons = ButtonsOf(box.style);
  if (buttons) std::printf("%s\n", buttons->shown);
  std::fflush(stdout);
}

int AskAtTerminal(const sim::MessageBoxRecord& box) {
  const std::optional<Buttons> buttons = ButtonsOf(box.style);
  if (!buttons) {
    char style[16];
    std::snprintf(style, sizeof style, "0x%X", box.style);
    sim::RecordProblem(std::string("message box buttons of style ") + style +
                       " are not simulated; answered IDCANCEL");
    return IDCANCEL;
  }
  std::string choices;
  for (const auto& [word, answer] : buttons->words) {
    if (!choices.empty()) choices += " or ";
    choices += word;
  }
  for (;;) {
    std::printf("answer %s: ", choices.c_str());
    std::fflush(stdout);
    const std::optional<std::string> line = sim::ReadTerminalLine();
    if (!line) {
      for (const auto& [word, answer] : buttons->words) {
        if (answer == buttons->wayOut) std::printf("(end of the answers: %s)\n", word.c_str());
      }
      return buttons->wayOut;
    }
    for (const auto& [word, answer] : buttons->words) {
      if (*line == word) return answer;
    }
    std::printf("\"%s\" is no button of this box.\n", line->c_str());
  }
}

}  // namespace

namespace sim {

void ScriptMessageBoxAnswer(int answer) {
  Machine().scriptedAnswers.push_back(answer);
}

const std::vector<MessageBoxRecord>& MessageBoxes() {
  return Machine().messageBoxes;
}

void AnswerAtTerminal(std::FILE* input) {
  Machine().terminal = input;
}

std::optional<std::string> ReadTerminalLine() {
  std::FILE* input = Machine().terminal;
  if (input == nullptr) return std::nullopt;
  std::string line;
  int c = 0;
  while ((c = std::fgetc(input)) != EOF && c != '\n') line += static_cast<char>(c);
  if (c == EOF && line.empty()) return std::nullopt;
  // A person's typing shows already; an answer from a file or a list would
  // not.
  const int descriptor = fileno(input);
  if (descriptor < 0 || isatty(descriptor) == 0) std::printf("%s\n", line.c_str());
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  const auto last = line.find_last_not_of(" \t\r");
  std::string word = line.substr(first, last - first + 1);
  for (char& letter : word) {
    letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  }
  return word;
}

std::string TerminalText(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      shown += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

}  // namespace sim

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  sim::MachineState& machine = sim::Machine();
  sim::MessageBoxRecord box;
  box.text = text == nullptr ? "" : text;
  box.caption = caption == nullptr ? "Error" : caption;
  box.style = type;
  box.owned = owner != nullptr;
  if (machine.terminal != nullptr) ShowAtTerminal(box);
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
      sim::RecordProblem("message box \"" + OnOneLine(box.caption) + "\" has no button for the " +
                         "scripted answer " + std::to_string(box.answer));
    }
    if (machine.terminal != nullptr) std::printf("(answered by the script: %d)\n", box.answer);
  } else if (machine.terminal != nullptr) {
    box.answer = AskAtTerminal(box);
  } else {
    box.answer = IDCANCEL;
    std::string problem = "message box \"";
    problem += OnOneLine(box.caption);
    problem += "\" waited for the user with no scripted answer; answered IDCANCEL";
    sim::RecordProblem(std::move(problem));
  }
  char style[16];
  std::snprintf(style, sizeof style, "0x%X", box.style);
  std::string event = "message box \"";
  event += OnOneLine(box.caption);
  event += "\" style ";
  event += style;
  event += ": \"";
  event += OnOneLine(box.text);
  event += "\" -> ";
  event += std::to_string(box.answer);
  sim::RecordEvent(std::move(event));
  machine.messageBoxes.push_back(std::move(box));
  return machine.messageBoxes.back().answer;
}
