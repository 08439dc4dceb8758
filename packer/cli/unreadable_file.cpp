// Why a file cannot be read, from what the file system says of it.
#include "packer/cli/unreadable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace pack {

namespace {

// Empty when the file opens for reading.
std::string Reason(const std::filesystem::path& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "no such file";
    if (errno == EACCES) return "no permission to reach it";
    return std::strerror(errno);
  }
  if (S_ISDIR(status.st_mode)) return "it is a folder";
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return errno == EACCES ? "no permission to read it" : std::strerror(errno);
  close(descriptor);
  return "";
}

}  // namespace

std::string CannotReadFile(const std::filesystem::path& path) {
  const int lastError = errno;
  std::string reason = Reason(path);
  if (reason.empty()) reason = lastError != 0 ? std::strerror(lastError) : "a read failed";
  return path.string() + ": cannot read the file (" + reason + ")";
}

void RequireReadableFile(const std::filesystem::path& path, const std::string& where) {
  if (const std::string reason = Reason(path); !reason.empty()) {
    throw std::runtime_error(where + path.string() + ": cannot read the file (" + reason + ")");
  }
}

}  // namespace pack
