// The two places an installer file is written to.
#include "packer/lib/installer_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "packer/lib/whole_file_io.h"

namespace pack {

namespace {

// Appends are gathered up to this much before they are written.
constexpr std::size_t kGathered = 256 * 1024;

void CheckInside(std::uint64_t at, std::size_t count, std::uint64_t size) {
  if (at > size || count > size - at) {
    throw std::logic_error("the installer output is read or written past its end");
  }
}

}  // namespace

void MemoryOutput::Append(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void MemoryOutput::Overwrite(std::uint64_t at, std::span<const std::uint8_t> bytes) {
  CheckInside(at, bytes.size(), bytes_.size());
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
}

void MemoryOutput::Read(std::uint64_t at, std::span<std::uint8_t> into) {
  CheckInside(at, into.size(), bytes_.size());
  const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(at);
  std::copy(from, from + static_cast<std::ptrdiff_t>(into.size()), into.begin());
}

void MemoryOutput::Cut(std::uint64_t size) {
  CheckInside(size, 0, bytes_.size());
  bytes_.resize(static_cast<std::size_t>(size));
}

FileOutput::FileOutput(std::filesystem::path path) : path_(std::move(path)) {
  fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) Failed("open");
  pending_.reserve(kGathered);
}

FileOutput::~FileOutput() {
  if (fd_ >= 0) close(fd_);
}

void FileOutput::Failed(const char* doing) const {
  throw std::runtime_error(path_.string() + ": cannot " + doing + " the file (" +
                           std::strerror(errno) + ")");
}

void FileOutput::Append(std::span<const std::uint8_t> bytes) {
  if (pending_.size() + bytes.size() > kGathered) Flush();
  if (bytes.size() >= kGathered) {
    pending_.assign(bytes.begin(), bytes.end());
    Flush();
    return;
  }
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

void FileOutput::Flush() {
  if (!WriteWholeAt(fd_, pending_, written_)) Failed("write");
  written_ += pending_.size();
  pending_.clear();
}

void FileOutput::Overwrite(std::uint64_t at, std::span<const std::uint8_t> bytes) {
  CheckInside(at, bytes.size(), Size());
  Flush();
  if (!WriteWholeAt(fd_, bytes, at)) Failed("write");
}

void FileOutput::Read(std::uint64_t at, std::span<std::uint8_t> into) {
  CheckInside(at, into.size(), Size());
  Flush();
  if (!ReadWholeAt(fd_, into, at)) Failed("read back");
}

void FileOutput::Cut(std::uint64_t size) {
  CheckInside(size, 0, Size());
  Flush();
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0) Failed("shorten");
  written_ = size;
}

void FileOutput::Close() {
  Flush();
  const int fd = std::exchange(fd_, -1);
  if (close(fd) != 0) Failed("write");
}

}  // namespace pack
