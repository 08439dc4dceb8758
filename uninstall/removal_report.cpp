// The record of what the removal did, and the final message built from it.
#include "uninstall/removal_report.h"

#include <cstring>

#include "naming/bounded_text.h"
#include "naming/item_lists.h"
#include "platform/message_box.h"
#include "uninstall/uninstall_place.h"

ReportList RemovedFiles;
ReportList LeftBehind;
ReportList ForeignLines;
bool RemovedAtRestart;

namespace {

constexpr const char* CompleteHeading = "The screen saver \"%s\" has been removed.";
constexpr const char* IncompleteHeading =
    "The screen saver \"%s\" has been removed, but not all of it.";
constexpr const char* RemovedHeading = "\r\n\r\nRemoved:\r\n";
constexpr const char* LeftHeading = "\r\nThese could not be removed:\r\n";
constexpr const char* ForeignHeading = "\r\nLeft alone, as they lie outside its folders:\r\n";
constexpr const char* RestartText =
    "\r\nThe uninstaller itself will be removed when Windows restarts.";

void Clear(ReportList& list) {
  list.text[0] = '\0';
  list.count = 0;
  list.listed = 0;
}

// Room for a list under its heading, with "and N more".
constexpr std::size_t SectionSize = ReportListSize + 128;

// A list under its heading, and "and N more" for the items it could not
// hold, into `section` (SectionSize); nothing for an empty list.
void FormatSection(char* section, const char* heading, const ReportList& list) {
  section[0] = '\0';
  if (list.count == 0) return;
  char more[32];
  FormatMoreItems(static_cast<DWORD>(list.count - list.listed), more, sizeof more);
  FormatText(section, SectionSize, "%s%s%s", {heading, list.text, more});
}

}  // namespace

void ClearRemovalReport() {
  Clear(RemovedFiles);
  Clear(LeftBehind);
  Clear(ForeignLines);
  RemovedAtRestart = false;
}

void NoteItem(ReportList& list, const char* item) {
  ++list.count;
  if (AppendListItem(list.text, ReportListSize, item)) ++list.listed;
}

void NoteRemoved(const char* path) {
  const char* lastSeparator = std::strrchr(path, '\\');
  NoteItem(RemovedFiles, lastSeparator != nullptr ? lastSeparator + 1 : path);
}

bool EverythingRemoved() {
  return LeftBehind.count == 0 && ForeignLines.count == 0 && !RemovedAtRestart;
}

void ShowFinalMessage() {
  const bool complete = EverythingRemoved();
  char heading[ScreenSaverNameSize + 64];
  FormatText(heading, sizeof heading, complete ? CompleteHeading : IncompleteHeading,
             {ScreenSaverName});
  char removed[SectionSize];
  char left[SectionSize];
  char foreign[SectionSize];
  FormatSection(removed, RemovedHeading, RemovedFiles);
  FormatSection(left, LeftHeading, LeftBehind);
  FormatSection(foreign, ForeignHeading, ForeignLines);
  // Everything in one text, cut at the message's end should the lists be
  // long all at once.
  char message[FinalMessageSize];
  FormatText(message, sizeof message, "%s%s%s%s%s",
             {heading, removed, left, foreign, RemovedAtRestart ? RestartText : ""});
  char caption[CaptionSize];
  FormatText(caption, sizeof caption, UninstallCaptionFormat, {ScreenSaverName});
  const UINT icon = complete ? MB_ICONINFORMATION : MB_ICONEXCLAMATION;
  MessageBoxA(nullptr, message, caption, MB_OK | icon);
}
