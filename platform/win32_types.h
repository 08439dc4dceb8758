// The Windows types, handles and constants that the installer's code uses.
//
// On Windows this is <windows.h> itself. On the Linux host it is this
// project's own declaration of the same names, so that the installer's code
// builds unchanged against the simulated machine (platform/host); as it
// declares no call, no file there stands behind it. The integer types of a
// fixed width (BYTE, WORD, DWORD, LONG, UINT, BOOL, HFILE) have on the host
// the size and signedness they have on Windows; the pointer-sized ones
// (INT_PTR, UINT_PTR, LONG_PTR, DWORD_PTR, SIZE_T, WPARAM, LPARAM, LRESULT),
// the handles and the pointers have the host's pointer size: 8 bytes on the
// 64-bit host, where the 32-bit installer has 4. Both builds hold their
// types to that with SAVERKIT_CHECK_INTEGER below.
//
// Each platform header gives the values it declares for the host once, in a
// list of (type, name, value) such as SAVERKIT_COMMON_VALUES below: the host
// build declares them from it, and the Windows build checks every one against
// <windows.h> (platform/windows/seam_check.cpp), so that a value typed wrong
// here fails the Windows build instead of hiding in the simulation. Every
// Windows value in platform/ is declared so, in the header of its area and
// spelled as Windows spells it, also where only the simulation uses it: as
// `inline constexpr`, or `inline const` for a handle value (a pointer made
// from a number cannot be constexpr). A number of the simulation's own is
// `constexpr` in the one file that uses it, named as the project names
// things.
#pragma once

// Both builds offer the same standard headers, so that code which compiles
// on the host does not miss <cstdint> on Windows.
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// One entry of a header's list of values, declared for the host.
#define SAVERKIT_DECLARE_VALUE(type, name, value) inline constexpr type name = value;
// One entry of a header's list of handle values: a number in a handle type,
// which is a pointer and so cannot be constexpr.
#define SAVERKIT_DECLARE_HANDLE(type, name, value) \
  inline const type name = reinterpret_cast<type>(static_cast<UINT_PTR>(value));
#endif

// An integer type, or a field of a structure, whose size and signedness the
// installer's code relies on: `size` bytes, and `sign` signed or unsigned.
#define SAVERKIT_CHECK_INTEGER(type, size, sign)                                            \
  static_assert(sizeof(type) == (size) && std::is_signed_v<type> == std::is_signed_v<sign>, \
                #type " is not of the size and signedness it has on Windows")

SAVERKIT_CHECK_INTEGER(BYTE, 1, unsigned);
SAVERKIT_CHECK_INTEGER(WORD, 2, unsigned);
SAVERKIT_CHECK_INTEGER(DWORD, 4, unsigned);
SAVERKIT_CHECK_INTEGER(LONG, 4, signed);
SAVERKIT_CHECK_INTEGER(UINT, 4, unsigned);
SAVERKIT_CHECK_INTEGER(BOOL, 4, signed);
SAVERKIT_CHECK_INTEGER(HFILE, 4, signed);
SAVERKIT_CHECK_INTEGER(INT_PTR, sizeof(void*), signed);
SAVERKIT_CHECK_INTEGER(UINT_PTR, sizeof(void*), unsigned);
SAVERKIT_CHECK_INTEGER(LONG_PTR, sizeof(void*), signed);
SAVERKIT_CHECK_INTEGER(DWORD_PTR, sizeof(void*), unsigned);
SAVERKIT_CHECK_INTEGER(SIZE_T, sizeof(void*), unsigned);
SAVERKIT_CHECK_INTEGER(WPARAM, sizeof(void*), unsigned);
SAVERKIT_CHECK_INTEGER(LPARAM, sizeof(void*), signed);
SAVERKIT_CHECK_INTEGER(LRESULT, sizeof(void*), signed);
// A dialog's placement is computed from its rectangle.
SAVERKIT_CHECK_INTEGER(decltype(RECT::left), 4, signed);
SAVERKIT_CHECK_INTEGER(decltype(RECT::top), 4, signed);
SAVERKIT_CHECK_INTEGER(decltype(RECT::right), 4, signed);
SAVERKIT_CHECK_INTEGER(decltype(RECT::bottom), 4, signed);

// The truth values, the longest path, the two errors that files and the
// registry both report, and the simple file interface's failure, open modes
// and move origins (type, name, value).
#define SAVERKIT_COMMON_VALUES(X)    \
  X(BOOL, TRUE, 1)                   \
  X(BOOL, FALSE, 0)                  \
  X(DWORD, MAX_PATH, 260)            \
  X(LONG, ERROR_FILE_NOT_FOUND, 2)   \
  X(LONG, ERROR_ACCESS_DENIED, 5)    \
  X(HFILE, HFILE_ERROR, -1)          \
  X(int, OF_READ, 0x0000)            \
  X(int, OF_WRITE, 0x0001)           \
  X(int, OF_READWRITE, 0x0002)       \
  X(int, OF_SHARE_DENY_NONE, 0x0040) \
  X(int, FILE_BEGIN, 0)              \
  X(int, FILE_CURRENT, 1)            \
  X(int, FILE_END, 2)

#ifndef _WIN32
SAVERKIT_COMMON_VALUES(SAVERKIT_DECLARE_VALUE)
#endif
