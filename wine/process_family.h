// The family of programs the driver watches: the program it started, and
// every program started by it or by one of those (a program that runs a copy
// of itself and ends). The loop (driver_loop.cpp) asks it whose a window is
// and whether they have all ended; it writes each member's "process N:" line
// into the transcript, and their exit codes at the end.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "wine/transcript.h"

// The program a process runs, by its full path; empty while the system cannot
// tell yet (a process just created).
std::string ImagePath(HANDLE process);

// The started program and the programs started by it, or by one of those,
// each found on a look at the system's list of processes while it runs; the
// system's COM surrogate (dllhost.exe), which COM may start from a member's
// process to serve an object, is none of them. A handle is kept to each, so
// that its number is not given to another process while it is watched. Each
// is written down by its path as soon as the system tells it, or at the end
// by the name the list gave.
class Family {
 public:
  explicit Family(Transcript& out, const PROCESS_INFORMATION& program);
  ~Family();
  Family(const Family&) = delete;
  Family& operator=(const Family&) = delete;

  bool Contains(DWORD process) const;

  // The number of the member a window belongs to (1 for the program), 0 for
  // none.
  std::size_t NumberOf(HWND window) const;

  // Whether every member has ended. Ended members are checked before the
  // list is read, so a program started by a member just before it ended is
  // found, and keeps the family going.
  bool Ended();

  void Terminate();

  // The exit codes of the programs started by the program.
  void WriteExitCodes();

 private:
  struct Member {
    DWORD id;
    HANDLE handle;
    bool named;          // its path is written down
    std::string listed;  // its name in the list of processes
  };

  void Name(Member& member, std::size_t number);

  // Adds every running process whose parent is a member; true when one was
  // added. A newcomer's own children are found on the same look when the
  // list names them after it, else on the next.
  bool Look();

  Transcript& out_;
  std::vector<Member> members_;
};
