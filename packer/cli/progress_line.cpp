// The build's progress line on stderr.
#include "packer/cli/progress_line.h"

#include <unistd.h>

#include <algorithm>

#include "packer/cli/installer_file.h"
#include "packer/cli/verbosity.h"

namespace pack {

ProgressLine::ProgressLine(const InstallerLayout& layout, unsigned codePage)
    : layout_(layout),
      codePage_(codePage),
      terminal_(isatty(STDERR_FILENO) == 1 && verbosity != Verbosity::Quiet),
      start_(Clock::now()) {}

ProgressLine::~ProgressLine() {
  if (width_ == 0) return;
  std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
  std::fflush(stderr);
}

void ProgressLine::Show(const PackProgress& progress) {
  if (!terminal_) return;
  const Clock::time_point now = Clock::now();
  if (now - start_ < kQuietStart) return;
  if (width_ != 0 && now - drawn_ < kRedrawEvery) return;
  drawn_ = now;

  const InstallerEntry& entry = layout_.entries.at(progress.entry);
  const std::string name =
      entry.name.empty() ? EntryRole(progress.entry) : Printable(entry.name, codePage_);
  const unsigned percent =
      progress.total == 0 ? 100 : static_cast<unsigned>(progress.done * 100 / progress.total);
  std::string line = "saverpack: packing entry " + std::to_string(progress.entry) + " (" + name +
                     "), " + std::to_string(percent) + "% of the bytes done";
  // A shorter line than the one before leaves none of it behind.
  const std::size_t width = line.size();
  if (width < width_) line.append(width_ - width, ' ');
  width_ = std::max(width_, width);
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
}

}  // namespace pack
