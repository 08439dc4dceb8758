// The items that the stages of a run share, each living as long as the
// process: the title, the screen saver's file name and the total installed
// size; and the caption that more than one stage writes with. The
// installation run reads them, and the setup sequence above it fills them,
// so they live here, where both can reach. The program's instance is the
// shell's (shell/program_instance.h), which stores it.
#pragma once

#include "payload/payload.h"
#include "platform/win32_types.h"

// The caption of the installation dialog and of the setup sequence's
// messages (into CaptionSize, naming/bounded_text.h); its one %s takes the
// trimmed title.
inline constexpr const char* CaptionFormat = "%s Setup";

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
