// A dialog as saverpack try shows it: its caption, the controls that show
// with their texts, and its buttons' labels. On the simulated machine
// (try.cpp) a dialog is made from a template of the installer file's own
// resources, and what the user sees is that template with the texts the
// installer set over it at run time; under Wine (try_wine.cpp) the driver
// reads the same off the screen. Both are printed one way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "packer/lib/dialog_template.h"
#include "platform/host/machine.h"

namespace pack {

// A dialog's control as the user sees it.
struct ShownControl {
  std::string className;  // Button, Edit, Static ... as the template names it
  std::int32_t id = 0;
  std::string text;  // UTF-8
  bool icon = false;
};

// A dialog of the simulated machine as it was shown, once it had
// initialised.
struct ShownDialog {
  std::size_t index = 0;        // in sim::Dialogs()
  std::size_t boxesBefore = 0;  // message boxes that came before it
  std::string caption;
  std::vector<ShownControl> controls;  // what shows, but the buttons
  std::vector<ShownControl> buttons;   // labels without the '&' marker
};

// The dialog `record` of sim::Dialogs() as it shows now: the template's
// caption and visible controls, with what the installer set over them (its
// bytes, in the machine's ANSI code page, in UTF-8 as the template's texts
// are). The machine made the dialog from that template, so the installer can
// set no control the template does not have.
ShownDialog Overlay(const sim::DialogRecord& record, const DialogTemplate& dialogTemplate);

// Prints a dialog: the caption, each control that shows (an icon as
// "(icon)", an edit box's lines after "| "), the buttons.
void PrintDialog(const std::string& caption, const std::vector<ShownControl>& controls,
                 const std::vector<ShownControl>& buttons);

}  // namespace pack
