// saverpack try's dialogs: the template of each with what the installer set
// over it, and the dialog printed as the terminal shows one.
#include "packer/cli/try_dialog.h"

#include <cstdio>
#include <map>

#include "packer/cli/installer_file.h"

namespace pack {
namespace {

// Each line of a text, broken at CR LF, lone CR and lone LF.
std::vector<std::string> LinesOf(const std::string& text) {
  // One empty line is there from the start, so an empty text gives one empty line, and a text
  // ending in a break gives an empty last line.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // Steps over the LF of a CR LF so that the pair breaks once: "a\r\nb" gives two lines,
      // "a\r\rb" three.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

}  // namespace

ShownDialog Overlay(const sim::DialogRecord& record, const DialogTemplate& dialogTemplate) {
  ShownDialog shown;
  // The index comes from the record's address, so `record` has to be the element in sim::Dialogs()
  // itself, not a copy.
  shown.index = static_cast<std::size_t>(&record - sim::Dialogs().data());
  // Counts the boxes up to this call, so the call has to come before any later box appears; the
  // record's window order rests on this number.
  shown.boxesBefore = sim::MessageBoxes().size();
  std::map<int, std::string> set;  // each control's last text
  for (const auto& [control, text] : record.controlTexts) {
    set[control] = TextInUtf8(text, kUsualCodePage);
  }
  shown.caption =
      record.caption.empty() ? dialogTemplate.caption : TextInUtf8(record.caption, kUsualCodePage);
  for (const DialogControl& control : dialogTemplate.controls) {
    const auto given = set.find(control.id);
    std::string text = given != set.end() ? given->second : control.text;
    // A set text goes to the first template control with its id only; later ones with the same id
    // keep the template's text. A hidden control uses its text up too, as this comes before the
    // test for visibility.
    if (given != set.end()) set.erase(given);
    if (!control.visible) continue;
    if (control.className == "Button") {
      shown.buttons.push_back({control.className, control.id, LabelWithoutMarker(text), false});
    } else {
      shown.controls.push_back({control.className, control.id, text, control.icon});
    }
  }
  return shown;
}

void PrintDialog(const std::string& caption, const std::vector<ShownControl>& controls,
                 const std::vector<ShownControl>& buttons) {
  std::printf("\n== dialog: %s ==\n", caption.c_str());
  for (const ShownControl& control : controls) {
    if (control.icon) {
      std::printf("(icon)\n");
      continue;
    }
    const bool edit = control.className == "Edit";
    for (const std::string& line : LinesOf(control.text)) {
      std::printf("%s%s\n", !edit ? "" : line.empty() ? "|" : "| ", line.c_str());
    }
  }
  std::string row;
  for (const ShownControl& button : buttons) {
    if (!row.empty()) row += ' ';
    row += "[ " + button.text + " ]";
  }
  if (!row.empty()) std::printf("%s\n", row.c_str());
}

}  // namespace pack
