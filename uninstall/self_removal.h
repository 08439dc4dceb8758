// The uninstaller's own file. A running program cannot delete its file, and
// the first run lives in DataFolder, which must go: so it copies itself out of
// it, starts the copy with DataFolder as its argument and ends; the copy
// removes the screen saver and, last, has its own file removed once it has
// ended (see self_removal.cpp for how, and where the copy lives).
#pragma once

#include <cstddef>

#include "platform/win32_types.h"

// Copies the program at `ownPath` to where a temporary copy may live (a new
// folder that only administrators may write, when the program runs elevated;
// the temporary folder otherwise) under a name of its own, and starts the
// copy with DataFolder, quoted, as its one argument. True when the copy was
// started; a copy that could not be started is deleted again, with its
// folder.
bool StartTemporaryCopy(const char* ownPath);

// The temporary copy's wait for the first program to end: deleting the
// original uninstaller is retried for a few seconds, as it cannot go while
// that program runs. Whatever is left is found again by RemoveOriginal.
void WaitForOriginal();

// The copy's last step: its file at `ownPath`, and the folder it lies in when
// that was made for it, are removed once the program has ended, or, when that
// cannot be arranged, at the next restart.
void RemoveOwnFileLater(const char* ownPath);

// The command line of the command interpreter at `interpreter` that removes
// the copy at `copyPath` once it has ended and then, when `folder` is given,
// that folder, into `text` of `size` bytes (RemovalCommandSize is enough).
// False when a path is not one the interpreter would read as it is (anything
// but printable ASCII, %, ! or a quote), or the text does not fit.
inline constexpr std::size_t RemovalCommandSize = 4 * MAX_PATH + 128;
bool FormatRemovalCommand(const char* interpreter, const char* copyPath, const char* folder,
                          char* text, std::size_t size);
