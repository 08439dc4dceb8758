// What an installation leaves in the registry, as the driver's --settings
// writes it down for the tests and for saverpack try --wine: every uninstall
// entry with its values, the active screen saver with the long path of the
// file it names, and the screen-saving switch.
#pragma once

#include <string>

// Writes the settings into the file at `path`, in UTF-8, one line each;
// false when the file cannot be made.
bool WriteSettings(const std::string& path);
