// The simulated machine's state, shared by the files of platform/host.
//
// Everything the machine knows lives in one MachineState, so that
// sim::ResetMachine can close what is open and start again from a value-made
// state. Each area's file, named as the platform header it serves
// (files.cpp, dialogs.cpp, registry.cpp, media.cpp, settings.cpp,
// message_box.cpp, windowing.cpp, disk_space.cpp, global_memory.cpp,
// shell_launch.cpp, processes.cpp ...) or a part of one (short_names.cpp, terminal.cpp), reads and
// changes only its own part of it, plus the shared records of events and problems and the terminal.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"
#include "platform/host/machine.h"
#include "platform/windowing.h"

namespace sim {

// What an open file does to its file and what it lets other openers do, as
// Windows keeps them for every handle: each a set of the bits below (the
// values of FILE_SHARE_READ, FILE_SHARE_WRITE and FILE_SHARE_DELETE), with
// the host file it stands for.
inline constexpr unsigned SharingRead = 1;
inline constexpr unsigned SharingWrite = 2;
inline constexpr unsigned SharingDelete = 4;
struct Sharing {
  unsigned access = 0;
  unsigned share = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// One open file of either file interface (an HFILE or a HANDLE).
struct OpenFile {
  int descriptor = -1;
  std::string windowsPath;  // as the program named it
  bool writing = false;     // opened for writing: its close is recorded
  Sharing sharing;
  std::uint64_t bytesWritten = 0;
  // The simple interface meets the host in large pieces (files.cpp): what
  // the program wrote that the host has not been given yet, and what the
  // host gave beyond what the program has read, from aheadAt on. The host
  // file's identity tells which other handles see the same bytes.
  std::string unwritten;
  std::string ahead;
  std::size_t aheadAt = 0;
};

// Gives the host every byte the simple interface holds back, in both
// directions, so that the host files show what the program has done: before
// anything names a file by its path, a handle-based call, and the end of a run.
void SettleFiles();

// A dialog of the running program's resources as the machine makes it: its
// window's size in pixels when created, the identifiers of its controls in
// tab order, and the control that takes the default focus (0: none does).
struct DialogTemplate {
  int width = 0;
  int height = 0;
  std::vector<int> controls;
  int defaultFocus = 0;
};

struct PostedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A dialog from its creation in DialogBoxParamA until that call returns; its
// window handle is the key of MachineState::runningDialogs, and its controls'
// handles follow it (dialog + 1 + position in `controls`).
struct RunningDialog {
  std::size_t record = 0;  // index into MachineState::dialogs
  std::vector<int> controls;
  std::deque<PostedMessage> posted;
};

// One registry key: its full path as first created ("HKEY_LOCAL_MACHINE\..."),
// and its REG_SZ values in the order they were first set.
struct RegistryKey {
  std::string path;
  std::vector<std::pair<std::string, std::string>> values;
};

// Failures injected for one kind of registry call: calls are numbered from 0
// in the order made, and those numbered in `failAt` fail.
struct RegistryFailures {
  std::size_t callsMade = 0;
  std::set<std::size_t> failAt;
  bool every = false;  // every call fails from now on
};

// A window class registered with RegisterClassA.
struct WindowClass {
  std::string name;  // as registered
  ATOM atom = 0;
  WNDPROC procedure = nullptr;
};

// A main window: from CreateWindowExA until it is destroyed.
struct MainWindow {
  WNDPROC procedure = nullptr;
  bool visible = false;
  bool everShown = false;
};

// A block of movable global memory: its bytes and its lock count.
struct GlobalBlock {
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t size = 0;
  int locks = 0;
};

struct MachineState {
  std::filesystem::path folder;  // the machine folder, home of registry.txt
  std::array<std::filesystem::path, 26> drives;
  std::string moduleFileName;
  std::string windowsDirectory = "C:\\WINDOWS";
  bool shortNames = true;
  // The module file of the program whose WinMain runs (sim::StartProgram):
  // the system keeps it from being deleted or replaced. Empty between runs.
  std::string runningProgram;

  std::vector<std::string> events;
  std::vector<std::string> problems;

  // Simple file interface (_lopen, _lcreat): our handle number -> file.
  std::map<int, OpenFile> fileHandles;
  int nextFileHandle = 0x10;
  // Handle-based files (CreateFileA): handle value -> file.
  std::map<UINT_PTR, OpenFile> win32Files;
  UINT_PTR nextWin32File = 0x100;

  // C streams opened through crt::fopen, with their paths and, for streams
  // opened for writing, the bytes written (reported when they close).
  struct Stream {
    std::string windowsPath;
    bool writing = false;
    std::size_t bytesWritten = 0;
    Sharing sharing;
  };
  std::map<std::FILE*, Stream> streams;
  std::vector<StreamTransfer> streamTransfers;

  // Position queries (_llseek by 0 from FILE_CURRENT) to let by before one
  // fails; -1: none fails.
  int positionQueriesBeforeFailure = -1;

  // Bytes the disk takes before it is full, shared by every write call.
  std::uint64_t diskBytesLeft = std::numeric_limits<std::uint64_t>::max();
  // Paths marked read-only: the upper-cased text of their normalised form.
  std::set<std::string> readOnly;
  // Paths that MoveFileExA was asked to remove at the next restart, in order.
  std::vector<std::string> removalsAtRestart;
  // What GetLastError gives: the file calls that fail set it.
  DWORD lastError = 0;

  // User interface.
  int screenWidth = 1024;
  int screenHeight = 768;
  // The running program's resources (sim::AddDialogResource,
  // sim::AddIconResource): none until they are given.
  std::map<int, DialogTemplate> dialogTemplates;
  std::set<int> icons;
  std::map<int, std::deque<UINT_PTR>> scriptedCommands;  // by dialog resource
  std::vector<DialogRecord> dialogs;                     // every dialog created
  std::map<UINT_PTR, RunningDialog> runningDialogs;

  // Registry: keys by their upper-cased full path; open key handles.
  std::map<std::string, RegistryKey> registry;
  std::map<UINT_PTR, std::string> openKeys;
  UINT_PTR nextKeyHandle = 0x3000;
  std::array<RegistryFailures, RegistryCallKinds> registryFailures;  // by RegistryCall

  // Media control interface.
  std::function<bool(const MediaRequest&)> mediaRule;  // empty: refuse all
  std::set<UINT> openDevices;
  UINT nextDevice = 1;

  std::optional<bool> screenSaveActive;

  // Message boxes; where a person answers (null: nobody does).
  std::deque<int> scriptedAnswers;
  std::vector<MessageBoxRecord> messageBoxes;
  std::function<void(const MessageBoxRecord&)> whenMessageBoxShows;
  std::FILE* terminal = nullptr;
  std::function<bool(const DialogRecord&)> showDialog;        // empty: the machine's own display
  std::function<std::string(std::string_view)> terminalText;  // empty: the bytes as they are

  // The process: its start-up information and command line, window classes
  // by their upper-cased names, main windows by handle, the thread's queue of
  // posted messages and the quit message waiting behind them.
  std::optional<int> startupShowCommand;
  std::string commandLine;
  bool commandLineSet = false;
  std::map<std::string, WindowClass> windowClasses;
  ATOM nextAtom = 0xC000;
  std::map<UINT_PTR, MainWindow> mainWindows;
  UINT_PTR nextMainWindow = 0x40000000;
  std::deque<MSG> threadMessages;
  std::optional<int> quitCode;
  std::size_t windowsShown = 0;
  std::optional<HCURSOR> cursor;  // nothing: the arrow, as before the program sets one

  // Free disk space and the kernel library that may offer the extended query.
  std::uint64_t freeSpace = std::uint64_t{10} << 30;
  FreeSpaceQuery extendedQuery = FreeSpaceQuery::Works;
  FreeSpaceQuery classicQuery = FreeSpaceQuery::Works;
  std::size_t loadedLibraries = 0;

  // Movable global memory by handle; failures waiting for the next calls.
  std::map<UINT_PTR, GlobalBlock> globalBlocks;
  UINT_PTR nextGlobalBlock = 0x50000;
  int failingGlobalAllocs = 0;
  int failingGlobalLocks = 0;

  // The shell and started programs.
  INT_PTR shellExecuteResult = 42;
  // The shell's user's ways can be taken: starting programs, opening files.
  bool shellUserStarts = true;
  bool shellUserOpens = true;
  std::vector<ShellOpen> shellOpens;
  std::vector<StartedProgram> startedPrograms;

  // Processes: the handles CreateProcessA gave and nobody closed yet, the
  // creations that are to fail, and the clock that Sleep moves.
  std::set<UINT_PTR> processHandles;
  UINT_PTR nextProcessHandle = 0x60000;
  DWORD nextProcessId = 0x400;
  int failingProcessCreations = 0;
  DWORD tickCount = 0x00100000;
  Elevation elevation = Elevation::Elevated;

  void CloseEverything();
};

MachineState& Machine();

// Adds a line to Events() / Problems().
void RecordEvent(std::string line);
void RecordProblem(std::string line);

// `text` as a record of one line per text writes it: each CR and LF as \r
// and \n, and a backslash before each character of `escaped` (registry.txt
// writes its quotes and backslashes so).
std::string OnOneLine(std::string_view text, std::string_view escaped = {});

// A Windows path as the machine looks it up: its drive (0 for A) and its
// components, "." and ".." resolved and each without the trailing dots and
// spaces that Windows drops; nothing for a path that names no file the
// machine can have (no drive letter, a reserved device name, a component of
// nothing but dots and spaces). HostPath maps it to the host.
struct MachinePath {
  std::size_t drive = 0;
  std::vector<std::string> components;
};
std::optional<MachinePath> NormalisePath(std::string_view windowsPath);

inline std::string_view WithoutTrailingDotsAndSpaces(std::string_view component) {
  while (!component.empty() && (component.back() == '.' || component.back() == ' ')) {
    component.remove_suffix(1);
  }
  return component;
}

// The short form of `longPath`, a path of the machine to a file or folder
// that exists, as GetShortPathNameA gives it (short_names.cpp): the path
// itself while the volume keeps no short names.
std::string ShortPathOf(std::string_view longPath);

// What a call does to the entry at a path, checked against the read-only
// marks (sim::SetReadOnly): writes to it as it exists, or makes it or removes
// it, which its folder must allow as well.
enum class Change { Write, Make, Remove };
bool ChangeAllowed(std::string_view windowsPath, Change change);

// Reads registry.txt in the machine folder back into the registry, if there
// is one (registry.cpp; ResetMachine calls it).
void LoadRegistry();

// Posts a message to a main window of the thread (windowing.cpp): false when
// `window` is none.
bool PostToMainWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The person at the terminal (terminal.cpp), called only while somebody is
// there. A message box is shown as it appears, then either the answer the
// script gave it, or the person is asked for one: a word of its buttons, the
// way out at the end of the input. A dialog is shown once it has
// initialised; each time it waits the person gives a command, command 2 at
// the end of the input the first time (`atEnd` keeps that), nothing after.
void ShowMessageBoxAtTerminal(const MessageBoxRecord& box);
void ShowScriptedAnswerAtTerminal(int answer);
int AskMessageBoxAtTerminal(const MessageBoxRecord& box);
void ShowDialogAtTerminal(const DialogRecord& record);
std::optional<UINT_PTR> AskDialogCommandAtTerminal(bool& atEnd);

// Whether the file at `hostPath` may be opened with `access` while letting
// others do `share` (Sharing bits), given every handle and stream open on it:
// the new opener must be allowed what it asks by each of them, and each must
// be allowed by the new one what it already does. Always true for a file that
// is not there (files.cpp).
bool SharingAllows(const std::filesystem::path& hostPath, unsigned access, unsigned share);
// The host file at `hostPath` with `access` and `share`, for an open file's
// record, once it has been opened.
Sharing SharingOf(const std::filesystem::path& hostPath, unsigned access, unsigned share);

// Whether `windowsPath` names the running program's own file, however it is
// spelled (machine.cpp).
bool IsRunningProgramFile(std::string_view windowsPath);

// Windows compares names (files, keys, sections) without regard to case.
inline std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

inline bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace sim
