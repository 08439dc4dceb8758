// Finds the payload inside the program's own file.
//
// The payload is the first resource of the program file in tree order (type,
// name and language each the first of their level), whatever its type and
// identifier; the packer makes sure of it by giving it a named type, which
// sorts before every numbered one. The locator walks the PE headers and the
// resource tree with plain file reads and hands back the open handle, because
// every reader moves through the payload with relative reads and reaches the
// entries' bytes by absolute offsets in the same file.
#pragma once

#include "payload/payload_format.h"
#include "platform/files.h"

// A handle of the simple file interface positioned at the payload's first
// byte, or HFILE_ERROR when there is no payload to be had. The caller closes
// it with _lclose.
HFILE OpenPayload();

// Where the walk found the payload, for the installer's check of its own file.
// The resource data entry's size is not kept: the catalogue is bounded by the
// file, not by what the resource claims to hold.
struct PayloadPlace {
  DWORD offset;          // file offset of the payload's first byte
  DWORD checksumOffset;  // file offset of the optional header's CheckSum
  DWORD checksum;        // its value; 0: none was written
};

// OpenPayload, also telling where the payload lies.
HFILE LocatePayload(PayloadPlace* place);
