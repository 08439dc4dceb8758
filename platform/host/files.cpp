// Files and folders on the simulated machine: the simple file-handle
// interface, handle-based files, folders, attributes, copies and removals,
// the Windows, system and temporary directories and short path names (whose
// 8.3 names short_names.cpp makes).
//
// A drive-letter path names a host file below the machine folder
// (sim::HostPath). Both kinds of handle stand for a host file descriptor kept
// in the machine's tables, so a reset closes them and a test can count those
// left open. Closing a handle that was opened for writing is recorded as an
// event with the bytes written through it. Writes take from the disk's
// budget, and what is read-only, or the running program's own file, is
// refused before the host is asked: the tests run with rights that no host
// permission would stop. Every open keeps its access and sharing, as Windows
// does, and an open, deletion or move that another handle's sharing does not
// allow fails with ERROR_SHARING_VIOLATION.
//
// Programs move files through the simple interface a couple of KB at a call;
// so that a simulated run costs about what its bytes do, those calls meet the
// host in pieces of HostPiece: writes are held back and reads taken ahead,
// per handle. What a call returns is unchanged (the disk's budget is taken
// at the write), and the host catches up before any other handle on the same
// file, any call that names a path or uses a handle-based file, and the end
// of a run look at the bytes.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include "platform/host/machine_state.h"

namespace {

// GetTempPathA's folder, which every reset makes.
constexpr const char* TempPath = "C:\\TEMP\\";
constexpr const char* SystemFolderName = "SYSTEM32";

sim::OpenFile* FindFile(HFILE file) {
  auto& handles = sim::Machine().fileHandles;
  const auto found = handles.find(file);
  return found == handles.end() ? nullptr : &found->second;
}

sim::OpenFile* FindFile(HANDLE file) {
  sim::SettleFiles();
  auto& handles = sim::Machine().win32Files;
  const auto found = handles.find(reinterpret_cast<UINT_PTR>(file));
  return found == handles.end() ? nullptr : &found->second;
}

HFILE AddFile(int descriptor, LPCSTR path, bool writing, const sim::Sharing& sharing) {
  sim::MachineState& machine = sim::Machine();
  const HFILE handle = machine.nextFileHandle++;
  sim::OpenFile& file = machine.fileHandles[handle];
  file.descriptor = descriptor;
  file.windowsPath = path;
  file.writing = writing;
  file.sharing = sharing;
  return handle;
}

void SetLastError(DWORD error) {
  sim::Machine().lastError = error;
}

// The host file's identity; false when nothing is there.
bool IdentityOf(const std::filesystem::path& hostPath, std::uint64_t* device,
                std::uint64_t* inode) {
  struct stat status {};
  if (::stat(hostPath.c_str(), &status) != 0) return false;
  *device = status.st_dev;
  *inode = status.st_ino;
  return true;
}

// Whether an open with `access` and `share` and the open `other` allow each
// other.
bool Compatible(unsigned access, unsigned share, const sim::Sharing& other) {
  return (access & ~other.share) == 0 && (other.access & ~share) == 0;
}

// The sharing of a simple-interface open in `mode`: what it asks by its low
// bits, what it lets others do by its sharing mode. The compatibility mode
// denies nothing, as on the NT systems.
sim::Sharing SimpleSharing(int mode) {
  sim::Sharing sharing;
  const int asked = mode & 3;
  sharing.access = asked == OF_WRITE       ? sim::SharingWrite
                   : asked == OF_READWRITE ? sim::SharingRead | sim::SharingWrite
                                           : sim::SharingRead;
  const int denied = mode & 0x70;
  sharing.share = denied == OF_SHARE_EXCLUSIVE    ? 0
                  : denied == OF_SHARE_DENY_WRITE ? sim::SharingRead
                  : denied == OF_SHARE_DENY_READ  ? sim::SharingWrite
                                                  : sim::SharingRead | sim::SharingWrite;
  return sharing;
}

// Gives the host `count` bytes; how many it took before it refused.
std::size_t HostWrite(int descriptor, const char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t put = ::write(descriptor, bytes + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  return done;
}

// The size of the pieces in which the simple interface meets the host.
constexpr std::size_t HostPiece = 64 * 1024;

// Gives the host what `file` holds back of the program's writes; false when
// the host did not take all of it.
bool GiveUnwritten(sim::OpenFile& file) {
  const bool whole = HostWrite(file.descriptor, file.unwritten.data(), file.unwritten.size()) ==
                     file.unwritten.size();
  file.unwritten.clear();
  return whole;
}

// Forgets what `file` read ahead, moving the host's position back to where
// the program's is.
void DropAhead(sim::OpenFile& file) {
  const std::size_t unread = file.ahead.size() - file.aheadAt;
  if (unread != 0) ::lseek(file.descriptor, -static_cast<off_t>(unread), SEEK_CUR);
  file.ahead.clear();
  file.aheadAt = 0;
}

// Gives the caller what `file` read ahead, at most `count` bytes.
UINT TakeAhead(sim::OpenFile& file, char* bytes, UINT count) {
  const auto taken =
      static_cast<UINT>(std::min<std::size_t>(count, file.ahead.size() - file.aheadAt));
  std::memcpy(bytes, file.ahead.data() + file.aheadAt, taken);
  file.aheadAt += taken;
  return taken;
}

ssize_t HostRead(int descriptor, char* bytes, std::size_t count) {
  for (;;) {
    const ssize_t got = ::read(descriptor, bytes, count);
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool Settle(sim::OpenFile& file) {
  DropAhead(file);
  return GiveUnwritten(file);
}

// Settles the other handles on the host file that `file` is about to read or
// write, so that each sees the bytes as the others left them.
void SettleOthers(const sim::OpenFile& file) {
  for (auto& [handle, other] : sim::Machine().fileHandles) {
    if (&other != &file && other.sharing.inode == file.sharing.inode &&
        other.sharing.device == file.sharing.device) {
      Settle(other);
    }
  }
}

// A handle-based file's write: all of `count` bytes unless the disk fills up
// or the host refuses; false when not all of them were written.
bool WriteAll(sim::OpenFile& file, const void* buffer, std::size_t count, std::size_t* written) {
  const auto* bytes = static_cast<const char*>(buffer);
  std::uint64_t& left = sim::Machine().diskBytesLeft;
  const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
  *written = HostWrite(file.descriptor, bytes, room);
  left -= *written;
  file.bytesWritten += *written;
  return *written == count;
}

void Close(const sim::OpenFile& file) {
  ::close(file.descriptor);
  if (file.writing) {
    sim::RecordEvent("file written " + file.windowsPath + " (" + std::to_string(file.bytesWritten) +
                     " bytes)");
  }
}

bool IsFolder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Whether the read-only marks let a call open `path` (at `hostPath`) for
// writing, making it when it is not there.
bool MayWrite(LPCSTR path, const std::filesystem::path& hostPath) {
  return sim::ChangeAllowed(path, Exists(hostPath) ? sim::Change::Write : sim::Change::Make);
}

// Gives `text` to a caller's buffer as the platform's text calls do: the
// length without the terminator when it fits, else the size needed with the
// terminator, and nothing written.
DWORD GiveText(const std::string& text, LPSTR buffer, DWORD size) {
  if (text.size() >= size) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

}  // namespace

namespace sim {

bool SharingAllows(const std::filesystem::path& hostPath, unsigned access, unsigned share) {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  if (!IdentityOf(hostPath, &device, &inode)) return true;
  const MachineState& machine = Machine();
  auto allows = [&](const Sharing& other) {
    return other.device != device || other.inode != inode || Compatible(access, share, other);
  };
  for (const auto& [handle, file] : machine.fileHandles) {
    if (!allows(file.sharing)) return false;
  }
  for (const auto& [handle, file] : machine.win32Files) {
    if (!allows(file.sharing)) return false;
  }
  for (const auto& [stream, open] : machine.streams) {
    if (!allows(open.sharing)) return false;
  }
  return true;
}

Sharing SharingOf(const std::filesystem::path& hostPath, unsigned access, unsigned share) {
  Sharing sharing{access, share, 0, 0};
  IdentityOf(hostPath, &sharing.device, &sharing.inode);
  return sharing;
}

void SettleFiles() {
  for (auto& [handle, file] : Machine().fileHandles) Settle(file);
}

void SetWindowsDirectory(std::string windowsPath) {
  Machine().windowsDirectory = std::move(windowsPath);
}

const std::vector<std::string>& RemovalsAtRestart() {
  return Machine().removalsAtRestart;
}

}  // namespace sim

HFILE _lopen(LPCSTR path, int mode) {
  const auto hostPath = sim::HostPath(path);
  // A folder is not a file the platform opens.
  if (!hostPath || IsFolder(*hostPath)) return HFILE_ERROR;
  int flags = O_RDONLY;
  if ((mode & 3) == OF_WRITE) flags = O_WRONLY;
  if ((mode & 3) == OF_READWRITE) flags = O_RDWR;
  if (flags != O_RDONLY && !sim::ChangeAllowed(path, sim::Change::Write)) return HFILE_ERROR;
  const sim::Sharing sharing = SimpleSharing(mode);
  if (!sim::SharingAllows(*hostPath, sharing.access, sharing.share)) return HFILE_ERROR;
  const int descriptor = ::open(hostPath->c_str(), flags | O_CLOEXEC);
  if (descriptor < 0) return HFILE_ERROR;
  return AddFile(descriptor, path, flags != O_RDONLY,
                 sim::SharingOf(*hostPath, sharing.access, sharing.share));
}

HFILE _lcreat(LPCSTR path, int) {
  const auto hostPath = sim::HostPath(path);
  // The platform opens the new (or emptied) file for reading and writing,
  // and lets others read and write it.
  constexpr unsigned Both = sim::SharingRead | sim::SharingWrite;
  if (!hostPath || IsFolder(*hostPath) || !MayWrite(path, *hostPath) ||
      !sim::SharingAllows(*hostPath, Both, Both)) {
    return HFILE_ERROR;
  }
  const int descriptor = ::open(hostPath->c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) return HFILE_ERROR;
  return AddFile(descriptor, path, true, sim::SharingOf(*hostPath, Both, Both));
}

UINT _lread(HFILE file, LPVOID buffer, UINT count) {
  sim::OpenFile* open = FindFile(file);
  if (open == nullptr || !GiveUnwritten(*open)) return static_cast<UINT>(HFILE_ERROR);
  SettleOthers(*open);
  auto* bytes = static_cast<char*>(buffer);
  UINT total = TakeAhead(*open, bytes, count);
  while (total < count) {
    // A large rest goes straight into the caller's buffer, a small one
    // through a piece read ahead.
    const UINT wanted = count - total;
    const bool direct = wanted >= HostPiece;
    if (!direct) {
      open->ahead.resize(HostPiece);
      open->aheadAt = 0;
    }
    const ssize_t got = HostRead(open->descriptor, direct ? bytes + total : open->ahead.data(),
                                 direct ? wanted : HostPiece);
    if (!direct) open->ahead.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (got < 0) return static_cast<UINT>(HFILE_ERROR);
    if (got == 0) break;
    total += direct ? static_cast<UINT>(got) : TakeAhead(*open, bytes + total, wanted);
  }
  return total;
}

UINT _lwrite(HFILE file, LPCSTR buffer, UINT count) {
  sim::OpenFile* open = FindFile(file);
  if (open == nullptr || !open->writing) return static_cast<UINT>(HFILE_ERROR);
  DropAhead(*open);
  SettleOthers(*open);
  std::uint64_t& left = sim::Machine().diskBytesLeft;
  const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
  left -= room;
  open->bytesWritten += room;
  open->unwritten.append(buffer, room);
  const bool given = open->unwritten.size() < HostPiece || GiveUnwritten(*open);
  if (!given || room != count) return static_cast<UINT>(HFILE_ERROR);
  return count;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
  sim::OpenFile* open = FindFile(file);
  if (open == nullptr || !Settle(*open)) return HFILE_ERROR;
  if (int& before = sim::Machine().positionQueriesBeforeFailure;
      offset == 0 && origin == FILE_CURRENT && before >= 0 && before-- == 0) {
    return HFILE_ERROR;
  }
  const int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  const off_t before = ::lseek(open->descriptor, 0, SEEK_CUR);
  const off_t position = ::lseek(open->descriptor, offset, whence);
  // A position that a LONG cannot report is refused, as a 32-bit call would,
  // and a refused move leaves the file where it was.
  if (position < 0 || position > std::numeric_limits<LONG>::max()) {
    ::lseek(open->descriptor, before, SEEK_SET);
    return HFILE_ERROR;
  }
  return static_cast<LONG>(position);
}

HFILE _lclose(HFILE file) {
  auto& handles = sim::Machine().fileHandles;
  const auto found = handles.find(file);
  if (found == handles.end()) return HFILE_ERROR;
  sim::OpenFile closed = std::move(found->second);
  handles.erase(found);
  const bool given = GiveUnwritten(closed);
  Close(closed);
  return given ? 0 : HFILE_ERROR;
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD, HANDLE) {
  if (creationDisposition != OPEN_ALWAYS && creationDisposition != CREATE_NEW &&
      creationDisposition != OPEN_EXISTING) {
    sim::RecordProblem("CreateFileA with disposition " + std::to_string(creationDisposition) +
                       " is not simulated");
    return INVALID_HANDLE_VALUE;
  }
  // Each refusal tells why, as the platform's last error.
  auto refuse = [](DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  };
  const auto hostPath = sim::HostPath(path);
  if (!hostPath) return refuse(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  if (IsFolder(*hostPath)) return refuse(static_cast<DWORD>(ERROR_ACCESS_DENIED));
  const bool existed = Exists(*hostPath);
  if (creationDisposition == CREATE_NEW && existed) return refuse(ERROR_FILE_EXISTS);
  if (creationDisposition == OPEN_EXISTING && !existed) {
    return refuse(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
  const bool writing = (access & GENERIC_WRITE) != 0;
  const bool reading = (access & GENERIC_READ) != 0 || !writing;
  // The other dispositions make a missing file, whatever the access.
  if ((writing || !existed) && !MayWrite(path, *hostPath)) {
    return refuse(static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  const unsigned asked = (reading && (access & GENERIC_READ) != 0 ? sim::SharingRead : 0) |
                         (writing ? sim::SharingWrite : 0) |
                         ((access & DELETE) != 0 ? sim::SharingDelete : 0);
  const unsigned share = shareMode & (sim::SharingRead | sim::SharingWrite | sim::SharingDelete);
  // The system holds the running program's image against writing.
  if ((writing && sim::IsRunningProgramFile(path)) ||
      !sim::SharingAllows(*hostPath, asked, share)) {
    return refuse(ERROR_SHARING_VIOLATION);
  }
  const int mode = writing && reading ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
  const int descriptor = ::open(hostPath->c_str(), mode | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return refuse(static_cast<DWORD>(ERROR_ACCESS_DENIED));
  sim::MachineState& machine = sim::Machine();
  const UINT_PTR handle = machine.nextWin32File;
  machine.nextWin32File += 4;
  sim::OpenFile& file = machine.win32Files[handle];
  file.descriptor = descriptor;
  file.windowsPath = path;
  file.writing = writing;
  file.sharing = sim::SharingOf(*hostPath, asked, share);
  SetLastError(creationDisposition == OPEN_ALWAYS && existed ? ERROR_ALREADY_EXISTS : 0);
  return reinterpret_cast<HANDLE>(handle);
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
  const sim::OpenFile* open = FindFile(file);
  if (open == nullptr || moveMethod > FILE_END) return INVALID_SET_FILE_POINTER;
  // With a high part the distance is one signed 64-bit number of two halves.
  std::int64_t offset = distance;
  if (distanceHigh != nullptr) {
    offset = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
        static_cast<std::uint32_t>(distance));
  }
  std::int64_t base = 0;
  if (moveMethod == FILE_CURRENT) base = ::lseek(open->descriptor, 0, SEEK_CUR);
  if (moveMethod == FILE_END) base = ::lseek(open->descriptor, 0, SEEK_END);
  const std::int64_t target = base + offset;
  // A position before the start fails, and so does one that the low half
  // alone cannot report when the caller gave no high half; the pointer stays.
  if (base < 0 || target < 0 ||
      (distanceHigh == nullptr && target > std::numeric_limits<std::uint32_t>::max()) ||
      ::lseek(open->descriptor, static_cast<off_t>(target), SEEK_SET) < 0) {
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(target >> 32);
  return static_cast<DWORD>(target & 0xFFFFFFFF);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  // The count is zeroed before anything is checked.
  if (written != nullptr) *written = 0;
  if (written == nullptr && overlapped == nullptr) {
    sim::RecordProblem("WriteFile without a place for the count of bytes written");
    return FALSE;
  }
  sim::OpenFile* open = FindFile(file);
  if (open == nullptr || !open->writing) return FALSE;
  std::size_t put = 0;
  const bool complete = WriteAll(*open, buffer, count, &put);
  if (written != nullptr) *written = static_cast<DWORD>(put);
  return complete ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE object) {
  // A started process's handles (processes.cpp) are closed here too.
  if (sim::Machine().processHandles.erase(reinterpret_cast<UINT_PTR>(object)) != 0) return TRUE;
  auto& handles = sim::Machine().win32Files;
  const auto found = handles.find(reinterpret_cast<UINT_PTR>(object));
  if (found == handles.end()) return FALSE;
  const sim::OpenFile closed = found->second;
  handles.erase(found);
  Close(closed);
  return TRUE;
}

BOOL DeleteFileA(LPCSTR path) {
  const auto hostPath = sim::HostPath(path);
  if (!hostPath || IsFolder(*hostPath) || !sim::ChangeAllowed(path, sim::Change::Remove)) {
    SetLastError(static_cast<DWORD>(ERROR_ACCESS_DENIED));
    return FALSE;
  }
  // Deleting asks for the right to delete, and every handle open on the file
  // must share it; the running program's image is held against it too.
  if (sim::IsRunningProgramFile(path) ||
      !sim::SharingAllows(*hostPath, sim::SharingDelete,
                          sim::SharingRead | sim::SharingWrite | sim::SharingDelete)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  std::error_code error;
  if (!std::filesystem::remove(*hostPath, error)) {
    SetLastError(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    return FALSE;
  }
  sim::RecordEvent(std::string("file deleted ") + path);
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR path) {
  const auto hostPath = sim::HostPath(path);
  if (!hostPath || !Exists(*hostPath)) return INVALID_FILE_ATTRIBUTES;
  if (IsFolder(*hostPath)) return FILE_ATTRIBUTE_DIRECTORY;
  return sim::ChangeAllowed(path, sim::Change::Write) ? FILE_ATTRIBUTE_NORMAL
                                                      : FILE_ATTRIBUTE_READONLY;
}

BOOL CopyFileA(LPCSTR existingPath, LPCSTR newPath, BOOL failIfExists) {
  const auto from = sim::HostPath(existingPath);
  const auto to = sim::HostPath(newPath);
  std::error_code error;
  if (!from || !to || !std::filesystem::is_regular_file(*from, error) || IsFolder(*to) ||
      !IsFolder(to->parent_path()) || (failIfExists && Exists(*to)) || !MayWrite(newPath, *to) ||
      sim::IsRunningProgramFile(newPath) || !sim::SharingAllows(*to, sim::SharingWrite, 0)) {
    return FALSE;
  }
  // A copy that the disk cannot take whole leaves nothing behind.
  const std::uintmax_t size = std::filesystem::file_size(*from, error);
  sim::MachineState& machine = sim::Machine();
  if (error || size > machine.diskBytesLeft) return FALSE;
  if (!std::filesystem::copy_file(*from, *to, std::filesystem::copy_options::overwrite_existing,
                                  error)) {
    return FALSE;
  }
  machine.diskBytesLeft -= size;
  sim::RecordEvent(std::string("file copied ") + existingPath + " to " + newPath + " (" +
                   std::to_string(size) + " bytes)");
  return TRUE;
}

BOOL MoveFileExA(LPCSTR existingPath, LPCSTR newPath, DWORD flags) {
  if (existingPath != nullptr && newPath == nullptr && (flags & MOVEFILE_DELAY_UNTIL_REBOOT) != 0) {
    sim::Machine().removalsAtRestart.emplace_back(existingPath);
    sim::RecordEvent(std::string("removal at restart ") + existingPath);
    return TRUE;
  }
  if (existingPath == nullptr || newPath == nullptr || (flags & ~MOVEFILE_REPLACE_EXISTING) != 0) {
    sim::RecordProblem(
        "MoveFileExA other than a rename or a removal at the restart is not "
        "simulated");
    return FALSE;
  }
  const auto from = sim::HostPath(existingPath);
  const auto to = sim::HostPath(newPath);
  std::error_code error;
  if (!from || !std::filesystem::is_regular_file(*from, error)) {
    SetLastError(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    return FALSE;
  }
  const bool replacing = to && Exists(*to);
  if (!to || IsFolder(*to) || !IsFolder(to->parent_path()) ||
      !sim::ChangeAllowed(existingPath, sim::Change::Remove) ||
      !sim::ChangeAllowed(newPath, replacing ? sim::Change::Remove : sim::Change::Make)) {
    SetLastError(static_cast<DWORD>(ERROR_ACCESS_DENIED));
    return FALSE;
  }
  if (replacing && (flags & MOVEFILE_REPLACE_EXISTING) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  // A rename asks for the right to delete the file, which every handle open
  // on it must share. The running program's image does not stand in the
  // way: the system lets a running program's file be renamed, though not
  // deleted or replaced.
  constexpr unsigned All = sim::SharingRead | sim::SharingWrite | sim::SharingDelete;
  if (!sim::SharingAllows(*from, sim::SharingDelete, All) ||
      (replacing &&
       (sim::IsRunningProgramFile(newPath) || !sim::SharingAllows(*to, sim::SharingDelete, All)))) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  std::filesystem::rename(*from, *to, error);
  if (error) {
    SetLastError(static_cast<DWORD>(ERROR_ACCESS_DENIED));
    return FALSE;
  }
  sim::RecordEvent(std::string("file moved ") + existingPath + " to " + newPath);
  return TRUE;
}

DWORD GetLastError() {
  return sim::Machine().lastError;
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security) {
  const auto hostPath = sim::HostPath(path);
  if (!hostPath) return FALSE;
  // One level only: the parent must be there, and nothing of that name.
  if (Exists(*hostPath) || !IsFolder(hostPath->parent_path()) ||
      !sim::ChangeAllowed(path, sim::Change::Make)) {
    return FALSE;
  }
  std::error_code error;
  if (!std::filesystem::create_directory(*hostPath, error)) return FALSE;
  std::string event = std::string("folder created ") + path;
  if (security != nullptr) {
    const auto text = sim::DescriptorText(security->lpSecurityDescriptor);
    event += " security \"" + text.value_or("(not made by its text)") + "\"";
  }
  sim::RecordEvent(std::move(event));
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
  const auto normalised = sim::NormalisePath(path);
  const auto hostPath = sim::HostPath(path);
  std::error_code error;
  if (!normalised || normalised->components.empty() || !hostPath || !IsFolder(*hostPath) ||
      !std::filesystem::is_empty(*hostPath, error) ||
      !sim::ChangeAllowed(path, sim::Change::Remove)) {
    return FALSE;
  }
  if (!std::filesystem::remove(*hostPath, error)) return FALSE;
  sim::RecordEvent(std::string("folder removed ") + path);
  return TRUE;
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  const std::string& directory = sim::Machine().windowsDirectory;
  if (directory.empty()) return 0;
  return GiveText(directory, buffer, size);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
  const std::string& directory = sim::Machine().windowsDirectory;
  if (directory.empty()) return 0;
  return GiveText(directory + (directory.back() == '\\' ? "" : "\\") + SystemFolderName, buffer,
                  size);
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  return GiveText(TempPath, buffer, size);
}

DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
  if (longPath == nullptr) return 0;
  const auto hostPath = sim::HostPath(longPath);
  std::error_code error;
  if (!hostPath || !std::filesystem::exists(*hostPath, error)) return 0;
  return GiveText(sim::ShortPathOf(longPath), shortPath, size);
}
