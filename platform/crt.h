// The C-library calls of the installer that take a path or touch a stream
// opened from one, and stat, which looks a path up. They sit behind the seam
// like the Windows calls, so that on the host a drive-letter path reaches the
// same simulated file system as _lopen, and a test can watch and shorten the
// reads and writes. On Windows they are the C library's own.
//
// What stat fills is a FileStatus. On Windows that is the C library's own
// structure for its _stat, called as it stands: the toolchain's stat is a
// wrapper around the same call that mends trailing slashes (no path here has
// one) and brings a heap and unwind tables of its own into the program.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>

namespace crt {

#ifdef _WIN32
using ::fclose;
using ::fopen;
using ::fread;
using ::fseek;
using ::fwrite;
using FileStatus = struct _stat32;
inline int stat(const char* path, FileStatus* info) {
  return ::_stat32(path, info);
}
#else
using FileStatus = struct stat;
std::FILE* fopen(const char* path, const char* mode);
std::size_t fread(void* buffer, std::size_t size, std::size_t count, std::FILE* stream);
std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count, std::FILE* stream);
int fseek(std::FILE* stream, long offset, int origin);
int fclose(std::FILE* stream);
// Fills `info` for the file or folder at `path`: 0 when found, -1 otherwise.
int stat(const char* path, FileStatus* info);
#endif

}  // namespace crt
