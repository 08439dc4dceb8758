// The C streams on the simulated machine: real host streams on the files that
// drive-letter paths name, with every transfer recorded, writes that take
// from the disk's budget, read-only paths that refuse a writing mode and the
// sharing of the handles open on the same file; and stat on the same files
// and folders.
#include "platform/crt.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/host/machine_state.h"

namespace crt {

std::FILE* fopen(const char* path, const char* mode) {
  const auto hostPath = sim::HostPath(path);
  if (!hostPath) return nullptr;
  const bool writing = std::strpbrk(mode, "wa+") != nullptr;
  std::error_code error;
  const bool exists = std::filesystem::exists(*hostPath, error);
  if (writing && !sim::ChangeAllowed(path, exists ? sim::Change::Write : sim::Change::Make)) {
    return nullptr;
  }
  // The C library opens a stream letting others read and write the file.
  const bool reading = *mode == 'r' || std::strchr(mode, '+') != nullptr;
  const unsigned access = (reading ? sim::SharingRead : 0) | (writing ? sim::SharingWrite : 0);
  constexpr unsigned Both = sim::SharingRead | sim::SharingWrite;
  if (!sim::SharingAllows(*hostPath, access, Both)) return nullptr;
  std::FILE* stream = std::fopen(hostPath->c_str(), mode);
  if (stream != nullptr) {
    sim::Machine().streams[stream] = {path, writing, 0, sim::SharingOf(*hostPath, access, Both)};
  }
  return stream;
}

std::size_t fread(void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
  const std::size_t got = std::fread(buffer, size, count, stream);
  sim::Machine().streamTransfers.push_back(
      {sim::StreamTransfer::Kind::Read, size * count, size * got});
  return got;
}

std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
  sim::MachineState& machine = sim::Machine();
  // Whole items only, as many as the disk has room for.
  const std::uint64_t room = size == 0 ? count : machine.diskBytesLeft / size;
  const std::size_t allowed = static_cast<std::size_t>(std::min<std::uint64_t>(count, room));
  const std::size_t put = std::fwrite(buffer, size, allowed, stream);
  machine.diskBytesLeft -= put * size;
  if (const auto open = machine.streams.find(stream); open != machine.streams.end()) {
    open->second.bytesWritten += put * size;
  }
  machine.streamTransfers.push_back({sim::StreamTransfer::Kind::Write, size * count, size * put});
  return put;
}

int fseek(std::FILE* stream, long offset, int origin) {
  return std::fseek(stream, offset, origin);
}

int fclose(std::FILE* stream) {
  auto& streams = sim::Machine().streams;
  if (const auto open = streams.find(stream); open != streams.end()) {
    if (open->second.writing) {
      sim::RecordEvent("file written " + open->second.windowsPath + " (" +
                       std::to_string(open->second.bytesWritten) + " bytes)");
    }
    streams.erase(open);
  }
  return std::fclose(stream);
}

int stat(const char* path, FileStatus* info) {
  const auto hostPath = path == nullptr ? std::nullopt : sim::HostPath(path);
  if (!hostPath) {
    errno = ENOENT;
    return -1;
  }
  return ::stat(hostPath->c_str(), info);
}

}  // namespace crt
