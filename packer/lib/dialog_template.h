// The reader of a program's dialog templates: what a dialog of its resources
// shows before its code changes anything, its caption and every control with
// its class, identifier and text.
//
// Used by `saverpack try` (packer/cli/try_dialog.cpp), which shows each
// dialog of an installer as the user sees it, and by the runner, which gives
// the simulated machine the dialogs of the program it runs
// (runner/program_resources.h).
// The templates are of the extended form (DLGTEMPLATEEX), the one the
// resource compiler writes for a DIALOGEX, as the installer's
// shell/resources/installer.rc has them; the older form is refused by name.
// The bytes come from outside: every field is tested before it is used, and
// every refusal is a std::invalid_argument (pe_reader.h's Refuse) that says
// what is wrong.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "packer/lib/bytes.h"
#include "packer/lib/resource_section.h"

namespace pack {

struct DialogControl {
  std::int32_t id = 0;    // -1 for a control the code never names
  std::string className;  // Button, Edit, Static ... or the name the template gives
  std::string text;       // UTF-8; empty for an icon
  std::uint32_t style = 0;
  // An icon (a Static of style SS_ICON): its text names the icon resource,
  // not anything the user reads.
  bool icon = false;
  // WS_VISIBLE: a control without it exists (its command can come) but is not
  // shown.
  bool visible = false;
  // WS_TABSTOP on a visible control without WS_DISABLED: one the keyboard
  // reaches, and the first of them has the dialog's default focus.
  bool tabStop = false;
};

struct DialogTemplate {
  std::string caption;
  std::uint32_t style = 0;
  // The dialog's size in dialog units, as the template gives it.
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool titleBar = false;                // WS_CAPTION: a caption above its client area
  std::vector<DialogControl> controls;  // in the template's order, the tab order
};

// The template in `data`, a resource of type RT_DIALOG.
DialogTemplate ReadDialogTemplate(const Bytes& data);

// Every dialog among `resources` that has a number, by that number. Throws as
// ReadDialogTemplate does, naming the dialog.
std::map<int, DialogTemplate> ReadDialogTemplates(const std::vector<Resource>& resources);

// A button's label as the user sees it: each '&' that marks the next letter
// as the key taken away, and "&&" shown as one '&'.
std::string LabelWithoutMarker(const std::string& text);

}  // namespace pack
