// try's record (try_record.h) of a run on the simulated machine, read from
// the machine once the installer has ended: every message box and dialog in
// the order they came, the files the run wrote or changed, the uninstall
// entries, the active screen saver and the switch, the programs started and
// what the shell opened. Under Wine the same record is made from what the
// driver saw (try_wine.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "packer/cli/try_dialog.h"
#include "packer/cli/try_record.h"

namespace pack {

// The machine's files by their Windows paths, with what tells a change: size
// and time of writing.
using MachineFileStates =
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>>;

// The files of the machine in `machine` as they are now, the installer's own
// link aside.
MachineFileStates FileStates(const std::filesystem::path& machine);

// What the machine in `machine` (Windows directory `windowsDirectory`)
// showed and kept from the run of `installer` (named as it was given) that
// ended with `exitStatus`: `dialogs` as they were shown among the machine's
// message boxes, and every file that is not as `before` had it.
TryRecord RecordOfMachineRun(const std::filesystem::path& installer, int exitStatus,
                             const std::vector<ShownDialog>& dialogs,
                             const MachineFileStates& before, const std::filesystem::path& machine,
                             const std::string& windowsDirectory);

}  // namespace pack
