// The items that the stages of a run share, each living as long as the
// process: the program's instance, the title, the screen saver's file name
// and the total installed size; and the fixed texts that more than one stage
// writes with. The installation run reads them, and the setup sequence and
// the shell above it fill them, so they live here, where both can reach.
#pragma once

#include <cstddef>

#include "payload/payload.h"
#include "platform/win32_types.h"

// Ends every line of the install log and every item of the lists the user is
// shown (the unplayable extensions, the files not installed): two characters.
inline constexpr const char* LineSeparator = "\r\n";

// Follows a list of items that could not all be shown; its %s takes how many
// more there are.
inline constexpr const char* MoreItemsFormat = "and %s more\r\n";

// The caption of the installation dialog and of the setup sequence's
// messages; its one %s takes the trimmed title.
inline constexpr const char* CaptionFormat = "%s Setup";
// The buffer every caption is formatted into.
inline constexpr std::size_t CaptionSize = 256;

// The program's instance, stored by WinMain before the main window exists.
extern HINSTANCE ProgramInstance;

// The payload's title (ReadTitle), trimmed of its trailing spaces once the
// two checks have run; always terminated.
extern char TitleBuffer[TitleBufferSize];

// The trimmed title followed by the screen saver extension: the bare file
// name while the installation dialog runs, the full path in the Windows
// directory before the screen saver is started. Empty when the title gives no
// name that fits: then nothing is named after it, and nothing is installed,
// registered, made active or started under it.
extern char ScreenSaverFileName[MAX_PATH];

// The installed sizes of all catalogue records added up, in bytes.
extern DWORD TotalInstalledBytes;
