// The person at the terminal of the simulated machine, who answers the
// message boxes (message_box.cpp) and the dialogs (dialogs.cpp) that the
// script leaves unanswered. While somebody is there (sim::AnswerAtTerminal),
// each box and dialog is printed on stdout as it appears, and an answer is
// read from the next line of the terminal's input.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dialogs.h"
#include "platform/host/machine_state.h"
#include "platform/message_box.h"

namespace {

// The next answer line, trimmed and in lower case; nothing at the end of the
// input. A line read from anything but a terminal is echoed, so that the
// transcript shows it.
std::optional<std::string> ReadTerminalLine() {
  std::FILE* input = sim::Machine().terminal;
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

// A text as shown on the terminal: every CR LF, lone CR and lone LF is one
// line break.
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

// The buttons of a box: what the person may answer, and the way out that the
// end of the input takes.
struct Buttons {
  std::vector<std::pair<std::string, int>> words;
  int wayOut;
};

std::optional<Buttons> ButtonsOf(UINT style) {
  switch (style & MB_TYPEMASK) {
    case MB_OK:
      return Buttons{{{"ok", IDOK}}, IDOK};
    case MB_OKCANCEL:
      return Buttons{{{"ok", IDOK}, {"cancel", IDCANCEL}}, IDCANCEL};
    case MB_YESNO:
      return Buttons{{{"yes", IDYES}, {"no", IDNO}}, IDNO};
    default:
      return std::nullopt;
  }
}

// Buttons as the terminal draws them: "[ OK ] [ Cancel ]".
std::string ButtonRow(const std::vector<std::string>& labels) {
  std::string row;
  for (const std::string& label : labels) {
    if (!row.empty()) row += ' ';
    row += "[ " + label + " ]";
  }
  return row;
}

}  // namespace

namespace sim {

void AnswerAtTerminal(std::FILE* input) {
  Machine().terminal = input;
}

void ShowDialogsWith(std::function<bool(const DialogRecord&)> show) {
  Machine().showDialog = std::move(show);
}

std::string MessageBoxIconName(UINT style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
      return "error";
    case MB_ICONQUESTION:
      return "question";
    case MB_ICONEXCLAMATION:
      return "warning";
    case MB_ICONINFORMATION:
      return "information";
    default:
      return "";
  }
}

std::vector<std::string> MessageBoxButtonLabels(UINT style) {
  switch (style & MB_TYPEMASK) {
    case MB_OK:
      return {"OK"};
    case MB_OKCANCEL:
      return {"OK", "Cancel"};
    case MB_YESNO:
      return {"Yes", "No"};
    default:
      return {};
  }
}

void PrintMessageBox(std::string_view caption, const std::string& icon, std::string_view text,
                     const std::vector<std::string>& labels) {
  std::printf("\n== message box: %s ==\n", TerminalText(caption).c_str());
  if (!icon.empty()) std::printf("(icon: %s)\n", icon.c_str());
  std::printf("%s\n", TerminalText(text).c_str());
  if (!labels.empty()) std::printf("%s\n", ButtonRow(labels).c_str());
  std::fflush(stdout);
}

void ShowMessageBoxAtTerminal(const MessageBoxRecord& box) {
  const auto& shown = Machine().terminalText;
  PrintMessageBox(shown ? shown(box.caption) : box.caption, MessageBoxIconName(box.style),
                  shown ? shown(box.text) : box.text, MessageBoxButtonLabels(box.style));
}

void ShowTextsWith(std::function<std::string(std::string_view)> convert) {
  Machine().terminalText = std::move(convert);
}

void ShowScriptedAnswerAtTerminal(int answer) {
  std::printf("(answered by the script: %d)\n", answer);
}

int AskMessageBoxAtTerminal(const MessageBoxRecord& box) {
  const std::optional<Buttons> buttons = ButtonsOf(box.style);
  if (!buttons) {
    char style[16];
    std::snprintf(style, sizeof style, "0x%X", box.style);
    RecordProblem(std::string("message box buttons of style ") + style +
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
    const std::optional<std::string> line = ReadTerminalLine();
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

// Shows a dialog on the terminal as it appears, once it has initialised: as
// the caller of ShowDialogsWith shows it, or by what the machine knows of
// it: its resource, caption, the text each control shows now, and the
// buttons OK and Cancel, which every dialog of the program has.
void ShowDialogAtTerminal(const DialogRecord& record) {
  if (Machine().showDialog && Machine().showDialog(record)) {
    std::fflush(stdout);
    return;
  }
  std::printf("\n== dialog %d%s%s ==\n", record.resource, record.caption.empty() ? "" : ": ",
              TerminalText(record.caption).c_str());
  std::map<int, std::string> shown;  // each control's last text
  for (const auto& [control, text] : record.controlTexts) shown[control] = text;
  for (const auto& [control, text] : shown) {
    std::printf("control %d:\n%s\n", control, TerminalText(text).c_str());
  }
  std::printf("%s\n", ButtonRow({"OK", "Cancel"}).c_str());
  std::fflush(stdout);
}

// Reads the command the person gives in a waiting dialog: ok, cancel or a
// number (decimal, or hexadecimal after 0x, to give a notification code in
// the high word). At the end of the input the first time: command 2, as
// from the Escape key; the next time: nothing.
std::optional<UINT_PTR> AskDialogCommandAtTerminal(bool& atEnd) {
  for (;;) {
    std::printf("answer ok, cancel or a command number: ");
    std::fflush(stdout);
    const std::optional<std::string> line = ReadTerminalLine();
    if (!line) {
      if (atEnd) return std::nullopt;
      atEnd = true;
      std::printf("(end of the answers: cancel)\n");
      return IDCANCEL;
    }
    if (*line == "ok") return IDOK;
    if (*line == "cancel") return IDCANCEL;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(line->c_str(), &end, 0);
    if (!line->empty() && std::isdigit(static_cast<unsigned char>(line->front())) && *end == '\0') {
      return static_cast<UINT_PTR>(number);
    }
    std::printf("\"%s\" is no command of this dialog.\n", line->c_str());
  }
}

}  // namespace sim
