// The question before an installation over a screen saver of the same name
// in the Windows directory.
#include "setup/existing_screen_saver_check.h"

#include "install/shared_state.h"
#include "install/target_paths.h"
#include "naming/bounded_text.h"
#include "naming/target_names.h"
#include "platform/crt.h"
#include "platform/message_box.h"

namespace {

constexpr const char* ExistingFileFormat =
    "A screen saver named %s is already installed.\n\nDo you want to replace it?";
constexpr const char* ExistingFileCaption = "Screen saver found";
constexpr std::size_t QuestionSize = 512;

}  // namespace

int CheckExistingScreenSaver() {
  char path[MAX_PATH];
  // Without the Windows directory there is nothing to look in.
  if (!WindowsDirectoryWithSeparator(path)) return 1;
  // The run writes the title trimmed and made safe: that is the file the
  // question is about, whatever the title holds before the trimming.
  char title[TitleBufferSize];
  CopyText(title, sizeof title, TitleBuffer);
  TrimTitle(title);
  char fileName[MAX_PATH];
  // A title that names no file (empty, or too long) writes no screen saver.
  if (!FormScreenSaverName(title, fileName, sizeof fileName) ||
      !AppendText(path, sizeof path, fileName)) {
    return 1;
  }
  crt::FileStatus found;
  if (crt::stat(path, &found) != 0) return 1;

  char question[QuestionSize];
  FormatText(question, sizeof question, ExistingFileFormat, {fileName});
  return MessageBoxA(nullptr, question, ExistingFileCaption, MB_YESNO | MB_ICONQUESTION) == IDNO
             ? 0
             : 1;
}
