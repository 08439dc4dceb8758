// Registers the uninstaller (catalogue entry 2) in the platform's register of
// installed programs, under HKEY_LOCAL_MACHINE, before its file is written.
#pragma once

// Key <Uninstall register>\<BaseName> with the display name and the
// uninstall command; nothing without a base name. True when both values are
// written; a key that cannot be created gets no values, a display name that
// cannot be written no command.
bool RegisterUninstaller(const char* uninstallerPath);
