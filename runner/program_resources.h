// The running program's resources given to the simulated machine, read from
// the program's own file: the templates of its dialogs and the numbers of
// its icons, so that the machine shows the program's own dialogs and knows
// no program of its own. Used by saverpack try, and by the tests and fuzz
// targets that run the installer on the machine.
#pragma once

#include <map>
#include <vector>

#include "packer/lib/dialog_template.h"
#include "packer/lib/resource_section.h"

namespace run {

// Gives the machine every numbered dialog and group icon among `resources`
// (a program's, in the order of its resource tree) and gives back the
// dialogs' templates by number. Throws std::invalid_argument, as
// pack::ReadDialogTemplates does, for a template it cannot read; the machine
// is given nothing then.
std::map<int, pack::DialogTemplate> LoadProgramResources(
    const std::vector<pack::Resource>& resources);

}  // namespace run
