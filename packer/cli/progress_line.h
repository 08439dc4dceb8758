// saverpack build's progress for a person at a terminal: one line on stderr,
// drawn again in place (a carriage return) as the entries are compressed,
// and wiped when the work ends, so that what is printed next starts on a
// clean line. Nothing is shown when stderr is not a terminal (a pipe, a log
// file), under -q, nor for work that is over within a moment.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "packer/lib/installer_writer.h"

namespace pack {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // Work that ends sooner shows nothing at all.
  static constexpr Clock::duration kQuietStart = std::chrono::milliseconds(500);
  // The line is drawn at most this often.
  static constexpr Clock::duration kRedrawEvery = std::chrono::milliseconds(250);

  // Progress on `layout`'s entries, whose names are in `codePage`; shown
  // only when stderr is a terminal.
  ProgressLine(const InstallerLayout& layout, unsigned codePage);
  // Wipes the line, on an error too.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Show(const PackProgress& progress);

 private:
  const InstallerLayout& layout_;
  unsigned codePage_;
  bool terminal_;
  Clock::time_point start_;
  Clock::time_point drawn_;
  std::size_t width_ = 0;  // of the widest line drawn; 0 while none is shown
};

}  // namespace pack
