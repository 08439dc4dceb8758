// Files and folders: the simple file-handle interface, handle-based files,
// folders, their attributes, copies and removal (at once or at the next
// restart), the Windows, system and temporary directories and short path
// names.
//
// The payload readers open the program's own file with _lopen and move
// through it with _lread and _llseek; the installation run creates folders,
// copies stored entries with _lcreat and _lwrite and appends to its log
// through a file handle, and removes what it could not write whole; the
// uninstaller removes what the log names and its folders, and copies itself
// to the temporary directory to be able to go as well. On
// Windows these are the platform's own calls; on the host they are served by
// the simulated machine, where a drive-letter path names a file below the
// machine folder (host/files.cpp, whose 8.3 short names host/short_names.cpp
// makes).
#pragma once

#include "platform/win32_types.h"

// The handle-based files' access, sharing, dispositions, attributes and
// failures, the flags of a move, the last errors that tell why a file call
// failed, and the simple interface's sharing modes (its other modes are in
// platform/win32_types.h) (type, name, value).
#define SAVERKIT_FILES_VALUES(X)                    \
  X(DWORD, GENERIC_READ, 0x80000000)                \
  X(DWORD, GENERIC_WRITE, 0x40000000)               \
  X(DWORD, DELETE, 0x00010000)                      \
  X(DWORD, FILE_SHARE_READ, 0x00000001)             \
  X(DWORD, FILE_SHARE_WRITE, 0x00000002)            \
  X(DWORD, FILE_SHARE_DELETE, 0x00000004)           \
  X(DWORD, CREATE_NEW, 1)                           \
  X(DWORD, OPEN_EXISTING, 3)                        \
  X(DWORD, OPEN_ALWAYS, 4)                          \
  X(DWORD, FILE_ATTRIBUTE_READONLY, 0x00000001)     \
  X(DWORD, FILE_ATTRIBUTE_DIRECTORY, 0x00000010)    \
  X(DWORD, FILE_ATTRIBUTE_NORMAL, 0x00000080)       \
  X(DWORD, FILE_FLAG_SEQUENTIAL_SCAN, 0x08000000)   \
  X(DWORD, INVALID_SET_FILE_POINTER, 0xFFFFFFFF)    \
  X(DWORD, INVALID_FILE_ATTRIBUTES, 0xFFFFFFFF)     \
  X(DWORD, MOVEFILE_REPLACE_EXISTING, 0x00000001)   \
  X(DWORD, MOVEFILE_COPY_ALLOWED, 0x00000002)       \
  X(DWORD, MOVEFILE_DELAY_UNTIL_REBOOT, 0x00000004) \
  X(DWORD, ERROR_SHARING_VIOLATION, 32)             \
  X(DWORD, ERROR_FILE_EXISTS, 80)                   \
  X(DWORD, ERROR_ALREADY_EXISTS, 183)               \
  X(int, OF_SHARE_EXCLUSIVE, 0x0010)                \
  X(int, OF_SHARE_DENY_WRITE, 0x0020)               \
  X(int, OF_SHARE_DENY_READ, 0x0030)
#define SAVERKIT_FILES_HANDLES(X) X(HANDLE, INVALID_HANDLE_VALUE, -1)

#ifndef _WIN32
struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};

HFILE _lopen(LPCSTR path, int mode);
UINT _lread(HFILE file, LPVOID buffer, UINT count);
LONG _llseek(HFILE file, LONG offset, int origin);
HFILE _lclose(HFILE file);
HFILE _lcreat(LPCSTR path, int attribute);
UINT _lwrite(HFILE file, LPCSTR buffer, UINT count);

SAVERKIT_FILES_VALUES(SAVERKIT_DECLARE_VALUE)
SAVERKIT_FILES_HANDLES(SAVERKIT_DECLARE_HANDLE)

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
BOOL CloseHandle(HANDLE object);
BOOL DeleteFileA(LPCSTR path);
DWORD GetFileAttributesA(LPCSTR path);
BOOL CopyFileA(LPCSTR existingPath, LPCSTR newPath, BOOL failIfExists);
BOOL MoveFileExA(LPCSTR existingPath, LPCSTR newPath, DWORD flags);
DWORD GetLastError();

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryA(LPCSTR path);
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
DWORD GetTempPathA(DWORD size, LPSTR buffer);
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size);
#endif
