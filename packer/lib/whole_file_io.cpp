// Whole reads and writes at an offset, over pread and pwrite.
#include "packer/lib/whole_file_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace pack {

bool ReadWholeAt(int fd, std::span<std::uint8_t> into, std::uint64_t at) {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t count =
        pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(at + done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      if (count == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(count);
  }
  return true;
}

bool WriteWholeAt(int fd, std::span<const std::uint8_t> bytes, std::uint64_t at) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count =
        pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      if (count == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace pack
