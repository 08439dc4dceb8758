// The Windows build's check of the seam: every value that a platform header
// declares for the host, against the one <windows.h> gives. A value typed
// wrong in a header's list fails this build with the value's name, and GCC's
// note shows the two numbers as "(real == host)". The integer types and
// fields are checked by the headers themselves, in both builds.
//
// Nothing here makes code. The file is part of the Windows platform library
// so that every Windows build, the installer stub's among them, compiles it;
// nothing links it in.
#include "platform/crt.h"
#include "platform/dialogs.h"
#include "platform/disk_space.h"
#include "platform/files.h"
#include "platform/global_memory.h"
#include "platform/local_memory.h"
#include "platform/media.h"
#include "platform/message_box.h"
#include "platform/processes.h"
#include "platform/program_file.h"
#include "platform/registry.h"
#include "platform/security.h"
#include "platform/settings.h"
#include "platform/shell_launch.h"
#include "platform/win32_types.h"
#include "platform/windowing.h"

// The host's value is `value` in the host's `type`; both sides are compared as
// numbers, whatever type <windows.h> gives its own.
#define SAVERKIT_CHECK_VALUE(type, name, value)                                                   \
  static_assert(static_cast<long long>(name) == static_cast<long long>(static_cast<type>(value)), \
                #name " is not the value that <windows.h> gives it");

SAVERKIT_COMMON_VALUES(SAVERKIT_CHECK_VALUE)
SAVERKIT_DIALOGS_VALUES(SAVERKIT_CHECK_VALUE)
SAVERKIT_FILES_VALUES(SAVERKIT_CHECK_VALUE)
SAVERKIT_GLOBAL_MEMORY_VALUES(SAVERKIT_CHECK_VALUE)
SAVERKIT_LOCAL_MEMORY_VALUES(SAVERKIT_CHECK_VALUE)
SAVERKIT_MEDIA_VALUES(SAVERKIT_CHECK_VALUE)
SAVERKIT_MESSAGE_BOX_VALUES(SAVERKIT_CHECK_VALUE)
SAVERKIT_PROCESSES_VALUES(SAVERKIT_CHECK_VALUE)
SAVERKIT_REGISTRY_VALUES(SAVERKIT_CHECK_VALUE)
SAVERKIT_SECURITY_VALUES(SAVERKIT_CHECK_VALUE)
SAVERKIT_SETTINGS_VALUES(SAVERKIT_CHECK_VALUE)
SAVERKIT_WINDOWING_VALUES(SAVERKIT_CHECK_VALUE)

// A handle value of <windows.h> is a number cast to a handle type, which no
// constant expression may hold. With the handle types spelled as UINT_PTR
// while the handle lists are checked, each such value is that number itself.
#define HANDLE UINT_PTR
#define HKEY UINT_PTR
#define LPSTR UINT_PTR
#define SAVERKIT_CHECK_HANDLE(type, name, value)      \
  static_assert(name == static_cast<UINT_PTR>(value), \
                #name " is not the handle that <windows.h> gives it");

SAVERKIT_FILES_HANDLES(SAVERKIT_CHECK_HANDLE)
SAVERKIT_REGISTRY_HANDLES(SAVERKIT_CHECK_HANDLE)
SAVERKIT_WINDOWING_HANDLES(SAVERKIT_CHECK_HANDLE)

#undef HANDLE
#undef HKEY
#undef LPSTR
