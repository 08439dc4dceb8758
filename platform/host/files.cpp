// The simple file-handle interface on the simulated machine: each handle is a
// host file descriptor on the file that the drive-letter path names.
#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/host/machine_state.h"

namespace {

int Descriptor(HFILE file) {
  const auto& handles = sim::Machine().fileHandles;
  const auto found = handles.find(file);
  return found == handles.end() ? -1 : found->second;
}

}  // namespace

HFILE _lopen(LPCSTR path, int mode) {
  const auto hostPath = sim::HostPath(path);
  if (!hostPath) return HFILE_ERROR;
  int flags = O_RDONLY;
  if ((mode & 3) == OF_WRITE) flags = O_WRONLY;
  if ((mode & 3) == OF_READWRITE) flags = O_RDWR;
  const int descriptor = ::open(hostPath->c_str(), flags | O_CLOEXEC);
  if (descriptor < 0) return HFILE_ERROR;
  sim::MachineState& machine = sim::Machine();
  const HFILE handle = machine.nextFileHandle++;
  machine.fileHandles[handle] = descriptor;
  return handle;
}

UINT _lread(HFILE file, LPVOID buffer, UINT count) {
  const int descriptor = Descriptor(file);
  if (descriptor < 0) return static_cast<UINT>(HFILE_ERROR);
  UINT total = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (total < count) {
    const ssize_t got = ::read(descriptor, bytes + total, count - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return static_cast<UINT>(HFILE_ERROR);
    if (got == 0) break;
    total += static_cast<UINT>(got);
  }
  return total;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
  const int descriptor = Descriptor(file);
  if (descriptor < 0) return HFILE_ERROR;
  const int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  const off_t position = ::lseek(descriptor, offset, whence);
  // A position that a LONG cannot report is refused, as a 32-bit call would.
  if (position < 0 || position > std::numeric_limits<LONG>::max()) {
    return HFILE_ERROR;
  }
  return static_cast<LONG>(position);
}

HFILE _lclose(HFILE file) {
  auto& handles = sim::Machine().fileHandles;
  const auto found = handles.find(file);
  if (found == handles.end()) return HFILE_ERROR;
  ::close(found->second);
  handles.erase(found);
  return 0;
}
