// What the removal did, kept for the final message: the files removed, what
// had to stay, and the log's lines that point outside the screen saver's
// places, which are left alone. Each list keeps as many items as fit and
// counts the rest, which the message tells as "and N more".
#pragma once

#include <cstddef>

// Small enough that the final message (FinalMessageSize) holds the three
// lists with their headings in the usual cases; beyond that it is cut.
inline constexpr std::size_t ReportListSize = 112;
inline constexpr std::size_t FinalMessageSize = 512;

struct ReportList {
  char text[ReportListSize];  // items, each followed by LineSeparator
  int count;                  // items noted
  int listed;                 // items the text holds
};

// File names removed (the last part of each path).
extern ReportList RemovedFiles;
// Full paths of files and folders that could not be removed, and the steps
// that failed (the uninstall entry, the active-screen-saver setting).
extern ReportList LeftBehind;
// The log's lines that name a place outside DataFolder and the screen
// saver's file, left alone.
extern ReportList ForeignLines;
// The uninstaller's own file, and its folders, go at the next restart.
extern bool RemovedAtRestart;

void ClearRemovalReport();
void NoteItem(ReportList& list, const char* item);
// Notes the file at `path` as removed, by its name.
void NoteRemoved(const char* path);

// True when nothing had to stay and no line was left alone.
bool EverythingRemoved();

// The final message (caption "<Name> Uninstall"): what was removed and what
// was left, with the information icon when everything went, the exclamation
// icon otherwise.
void ShowFinalMessage();
