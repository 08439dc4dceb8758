// Modal dialogs on the simulated machine, run by the machine itself.
//
// DialogBoxParamA makes a window for a dialog of the program's resources,
// delivers WM_INITDIALOG to the dialog's procedure and then turns the modal
// loop: first the messages posted to the dialog, oldest first, then the
// commands the test scripted for that dialog, until the procedure calls
// EndDialog. A dialog that would wait for a person with nothing scripted asks
// the person at the terminal (terminal.cpp); with nobody there it is
// ended with IDCANCEL and the fact recorded as a problem.
//
// Window handles are numbers of our own: each dialog ever created gets a
// block of its own, the dialog's handle first and its controls' after it, so
// that no handle is ever given twice. The handles are valid only while
// DialogBoxParamA runs; the dialog's record stays in Dialogs().
#include "platform/dialogs.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/host/machine_state.h"

namespace {

constexpr UINT_PTR FirstDialogWindow = 0x10000;
// The machine's dialog font, MS Shell Dlg at 8 points and 96 dots per inch:
// its base units in pixels, and the modal frame and caption drawn around a
// dialog's client area.
constexpr int BaseUnitWidth = 6;
constexpr int BaseUnitHeight = 13;
constexpr int FrameWidth = 3;
constexpr int CaptionHeight = 19;
constexpr UINT_PTR WindowBlock = 0x100;  // a dialog's handle and its controls'
// A procedure that keeps posting to itself would turn the loop forever.
constexpr int MostDeliveries = 100000;

// The dialog a window handle belongs to, and the control it names (0 for the
// dialog itself); nothing for a handle that names no live window.
struct Window {
  UINT_PTR dialog = 0;
  sim::RunningDialog* running = nullptr;
  int control = 0;
};

std::optional<Window> FindWindow(HWND handle) {
  const auto value = reinterpret_cast<UINT_PTR>(handle);
  const UINT_PTR dialog = value - value % WindowBlock;
  auto& running = sim::Machine().runningDialogs;
  const auto found = running.find(dialog);
  if (found == running.end()) return std::nullopt;
  const UINT_PTR slot = value - dialog;
  if (slot == 0) return Window{dialog, &found->second, 0};
  if (slot > found->second.controls.size()) return std::nullopt;
  return Window{dialog, &found->second, found->second.controls[slot - 1]};
}

std::optional<Window> FindDialog(HWND handle) {
  auto window = FindWindow(handle);
  if (window && window->control != 0) return std::nullopt;
  return window;
}

sim::DialogRecord& RecordOf(const Window& window) {
  return sim::Machine().dialogs[window.running->record];
}

HWND ControlWindow(UINT_PTR dialog, const sim::RunningDialog& running, int control) {
  for (std::size_t i = 0; i < running.controls.size(); ++i) {
    if (running.controls[i] == control) return reinterpret_cast<HWND>(dialog + 1 + i);
  }
  return nullptr;
}

std::string DialogName(const sim::DialogRecord& record) {
  return "dialog " + std::to_string(record.resource);
}

void SetControlText(const Window& window, int control, LPCSTR text) {
  sim::DialogRecord& record = RecordOf(window);
  const std::string value = text == nullptr ? "" : text;
  record.controlTexts.emplace_back(control, value);
  sim::RecordEvent(DialogName(record) + " control " + std::to_string(control) + " text \"" + value +
                   "\"");
}

void End(sim::DialogRecord& record, INT_PTR result) {
  record.ended = true;
  record.result = result;
  sim::RecordEvent(DialogName(record) + " ended with " + std::to_string(result));
}

// A message to a control is not delivered (the controls have no behaviour
// here); it is written down as the program meant it on 32-bit Windows.
std::string ControlMessageText(int control, UINT message, WPARAM wParam, LPARAM lParam) {
  std::string name;
  if (message == EM_SETSEL) {
    name = "EM_SETSEL";
  } else {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", message);
    name = hex;
  }
  const auto signedWord = [](UINT_PTR value) {
    return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
  };
  return std::to_string(control) + " " + name + " " + signedWord(wParam) + " " +
         signedWord(static_cast<UINT_PTR>(lParam));
}

void RunModalLoop(UINT_PTR dialog, DLGPROC procedure) {
  sim::MachineState& machine = sim::Machine();
  const HWND handle = reinterpret_cast<HWND>(dialog);
  // Indexes, not references: a nested dialog may grow both tables.
  const std::size_t index = machine.runningDialogs.at(dialog).record;
  const int resource = machine.dialogs[index].resource;
  const auto deliver = [&](UINT message, WPARAM wParam, LPARAM lParam) {
    if (procedure != nullptr) procedure(handle, message, wParam, lParam);
  };
  if (machine.terminal != nullptr) sim::ShowDialogAtTerminal(machine.dialogs[index]);
  bool atEnd = false;  // the terminal's input has ended once already
  for (int deliveries = 0; !machine.dialogs[index].ended; ++deliveries) {
    if (deliveries == MostDeliveries) {
      sim::RecordProblem(DialogName(machine.dialogs[index]) +
                         " was still receiving messages after " + std::to_string(deliveries) +
                         "; ended with IDCANCEL");
      End(machine.dialogs[index], IDCANCEL);
      break;
    }
    sim::RunningDialog& running = machine.runningDialogs.at(dialog);
    if (!running.posted.empty()) {
      const sim::PostedMessage posted = running.posted.front();
      running.posted.pop_front();
      deliver(posted.message, posted.wParam, posted.lParam);
      continue;
    }
    auto& commands = machine.scriptedCommands[resource];
    if (!commands.empty()) {
      const UINT_PTR command = commands.front();
      commands.pop_front();
      const HWND control = ControlWindow(dialog, running, static_cast<int>(command & 0xFFFF));
      deliver(WM_COMMAND, command, reinterpret_cast<LPARAM>(control));
      continue;
    }
    if (machine.terminal != nullptr) {
      const std::optional<UINT_PTR> command = sim::AskDialogCommandAtTerminal(atEnd);
      if (command) {
        const HWND control = ControlWindow(dialog, running, static_cast<int>(*command & 0xFFFF));
        deliver(WM_COMMAND, *command, reinterpret_cast<LPARAM>(control));
        continue;
      }
      sim::RecordProblem(DialogName(machine.dialogs[index]) +
                         " was still open at the end of the answers; ended with IDCANCEL");
      End(machine.dialogs[index], IDCANCEL);
      break;
    }
    sim::RecordProblem(DialogName(machine.dialogs[index]) +
                       " waited for the user with no scripted command");
    End(machine.dialogs[index], IDCANCEL);
  }
}

}  // namespace

namespace sim {

void AddDialogResource(int resource, const DialogResource& dialog) {
  DialogTemplate made;
  // Dialog units to pixels as MapDialogRect turns them, rounded to the nearest.
  made.width = (dialog.width * BaseUnitWidth + 2) / 4 + 2 * FrameWidth;
  made.height = (dialog.height * BaseUnitHeight + 4) / 8 + 2 * FrameWidth +
                (dialog.titleBar ? CaptionHeight : 0);
  for (const DialogControlResource& control : dialog.controls) {
    made.controls.push_back(control.id);
    if (made.defaultFocus == 0 && control.tabStop) made.defaultFocus = control.id;
  }
  Machine().dialogTemplates[resource] = std::move(made);
}

void RemoveDialog(int resource) {
  Machine().dialogTemplates.erase(resource);
}

void SetDialogSize(int resource, int width, int height) {
  auto& templates = Machine().dialogTemplates;
  const auto found = templates.find(resource);
  if (found == templates.end()) return;
  found->second.width = width;
  found->second.height = height;
}

void SetScreenSize(int width, int height) {
  Machine().screenWidth = width;
  Machine().screenHeight = height;
}

void ScriptDialogCommand(int resource, UINT_PTR command) {
  Machine().scriptedCommands[resource].push_back(command);
}

const std::vector<DialogRecord>& Dialogs() {
  return Machine().dialogs;
}

}  // namespace sim

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND, DLGPROC procedure, LPARAM initParam) {
  sim::MachineState& machine = sim::Machine();
  // The program's dialogs are numbered resources; a name finds none.
  const auto name = reinterpret_cast<UINT_PTR>(templateName);
  if (name > 0xFFFF) {
    sim::RecordEvent(std::string("dialog \"") + templateName + "\" cannot be created");
    return -1;
  }
  const int resource = static_cast<int>(name);
  const auto found = machine.dialogTemplates.find(resource);
  if (found == machine.dialogTemplates.end()) {
    sim::RecordEvent("dialog " + std::to_string(resource) + " cannot be created");
    return -1;
  }
  const sim::DialogTemplate& dialogTemplate = found->second;

  sim::DialogRecord record;
  record.resource = resource;
  record.width = dialogTemplate.width;
  record.height = dialogTemplate.height;
  machine.dialogs.push_back(record);
  const std::size_t index = machine.dialogs.size() - 1;
  const UINT_PTR dialog = FirstDialogWindow + WindowBlock * index;
  machine.runningDialogs[dialog] = {index, dialogTemplate.controls, {}};
  sim::RecordEvent("dialog " + std::to_string(resource) + " opened");

  // The platform gives the default focus only when the procedure answers
  // WM_INITDIALOG with non-zero.
  const int defaultFocus = dialogTemplate.defaultFocus;
  const HWND focus = defaultFocus == 0
                         ? nullptr
                         : ControlWindow(dialog, machine.runningDialogs.at(dialog), defaultFocus);
  const INT_PTR giveFocus = procedure == nullptr
                                ? 0
                                : procedure(reinterpret_cast<HWND>(dialog), WM_INITDIALOG,
                                            reinterpret_cast<WPARAM>(focus), initParam);
  if (giveFocus != 0 && machine.dialogs[index].focusedControl == 0) {
    machine.dialogs[index].focusedControl = defaultFocus;
  }

  RunModalLoop(dialog, procedure);
  machine.runningDialogs.erase(dialog);
  return machine.dialogs[index].result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  const auto window = FindDialog(dialog);
  if (!window) return FALSE;
  End(RecordOf(*window), result);
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  const auto window = FindDialog(dialog);
  if (!window) return nullptr;
  return ControlWindow(window->dialog, *window->running, id);
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  const auto found = FindWindow(window);
  if (!found) return FALSE;
  if (found->control != 0) {
    SetControlText(*found, found->control, text);
    return TRUE;
  }
  sim::DialogRecord& record = RecordOf(*found);
  record.caption = text == nullptr ? "" : text;
  sim::RecordEvent(DialogName(record) + " caption \"" + record.caption + "\"");
  return TRUE;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  const auto window = FindDialog(dialog);
  if (!window || ControlWindow(window->dialog, *window->running, id) == nullptr) return FALSE;
  SetControlText(*window, id, text);
  return TRUE;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto found = FindWindow(window);
  if (!found) return sim::PostToMainWindow(window, message, wParam, lParam) ? TRUE : FALSE;
  if (found->control == 0) {
    found->running->posted.push_back({message, wParam, lParam});
  } else {
    RecordOf(*found).postedToControls.push_back(
        ControlMessageText(found->control, message, wParam, lParam));
  }
  return TRUE;
}

// Only a dialog's controls take the focus here; the previous focus is given
// back, null when there was none.
HWND SetFocus(HWND window) {
  const auto found = FindWindow(window);
  if (!found || found->control == 0) return nullptr;
  sim::DialogRecord& record = RecordOf(*found);
  const HWND previous = record.focusedControl == 0
                            ? nullptr
                            : ControlWindow(found->dialog, *found->running, record.focusedControl);
  record.focusedControl = found->control;
  std::string event = DialogName(record);
  event += " focus ";
  event += std::to_string(found->control);
  sim::RecordEvent(std::move(event));
  return previous;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  const auto found = FindDialog(window);
  if (!found || rect == nullptr) return FALSE;
  const sim::DialogRecord& record = RecordOf(*found);
  *rect = {record.x, record.y, record.x + record.width, record.y + record.height};
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  const auto found = FindDialog(window);
  if (!found) return FALSE;
  sim::DialogRecord& record = RecordOf(*found);
  record.x = x;
  record.y = y;
  record.width = width;
  record.height = height;
  ++record.moves;
  if (repaint) record.repainted = true;
  sim::RecordEvent(DialogName(record) + " moved to " + std::to_string(x) + "," + std::to_string(y) +
                   " size " + std::to_string(width) + "x" + std::to_string(height));
  return TRUE;
}

int GetSystemMetrics(int index) {
  const sim::MachineState& machine = sim::Machine();
  if (index == SM_CXSCREEN) return machine.screenWidth;
  if (index == SM_CYSCREEN) return machine.screenHeight;
  return 0;
}
