// The installed size of the whole catalogue against the free space on the
// drive of the Windows directory.
#pragma once

#include "platform/win32_types.h"

// Sums every record's installed size, the terminating record's decodedSize
// too, into TotalInstalledBytes (at most 0xFFFFFFFF: the sum does not wrap)
// and warns when the free kilobytes do not exceed the needed ones. 1 to go
// on, 0 to stop.
int CheckDiskSpace();

// The free space of the drive that holds `path`, in kilobytes (low 32 bits),
// through the extended query when the platform has it and the classic one
// otherwise; 0xFFFFFFFF when neither works.
DWORD QueryFreeKilobytes(const char* path);
