// The Windows types, handles and constants that the installer's code uses.
//
// On Windows this is <windows.h> itself. On the Linux host it is this
// project's own declaration of the same names, sized as on 32-bit Windows,
// so that the installer's code builds unchanged against the simulated machine
// (platform/host).
#pragma once

// Both builds offer the same standard headers, so that code which compiles
// on the host does not miss <cstdint> on Windows.
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
// Only the core of <windows.h>: the rest (RPC, sockets, OLE) brings global
// names such as `byte` that the installer's own names would shadow. The two
// extra areas the installer needs, the media control interface and the
// shell, come in through platform/media.h and platform/shell_launch.h. No
// min and max macros, which the host does not have either.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using BOOL = int;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using HFILE = int;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using LPDWORD = DWORD*;
using PLONG = LONG*;
using PVOID = void*;
using HANDLE = void*;
using HLOCAL = void*;

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HWND__;
using HWND = HWND__*;

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

// The 32-bit calling conventions mean nothing on the host.
#define WINAPI
#define CALLBACK

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr DWORD MAX_PATH = 260;

inline constexpr HFILE HFILE_ERROR = -1;
inline constexpr int OF_READ = 0x0000;
inline constexpr int OF_WRITE = 0x0001;
inline constexpr int OF_READWRITE = 0x0002;
inline constexpr int OF_SHARE_DENY_NONE = 0x0040;
inline constexpr int FILE_BEGIN = 0;
inline constexpr int FILE_CURRENT = 1;
inline constexpr int FILE_END = 2;
#endif
