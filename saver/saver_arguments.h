// The sample screen saver's command line, as the system's screen saver
// settings pass it: /s to run full screen, /p <window> to draw a preview
// inside that window, /c (or /c:<window>) to configure, nothing at all to
// configure too. Switch letters are taken in either case, after '/' or '-',
// and a window number may follow a colon or a space.
#pragma once

#include <cstdint>

enum class SaverMode {
  Configure,  // the settings message; `window` owns it when not 0
  Show,       // full screen until the user moves the mouse or presses a key
  Preview,    // a child of `window`, until that window destroys it
  Nothing,    // /a (a password, which this saver never asks for), or /p without a window
};

struct SaverArguments {
  SaverMode mode = SaverMode::Configure;
  std::uintptr_t window = 0;
};

// `commandLine` is the text after the program's name (WinMain's command
// line); null counts as empty. An unknown switch configures.
SaverArguments ParseSaverArguments(const char* commandLine);
