// Finds the payload inside the program's own file.
//
// The payload is the first resource of the program file in tree order (type,
// name and language each the first of their level), which the packer makes
// sure of by giving it a named type. The locator walks the PE headers and the
// resource tree with plain file reads and hands back the open handle, because
// every reader moves through the payload with relative reads and reaches the
// entries' bytes by absolute offsets in the same file.
#pragma once

#include "platform/files.h"

// A handle of the simple file interface positioned at the payload's first
// byte, or HFILE_ERROR when there is no payload to be had. The caller closes
// it with _lclose.
HFILE OpenPayload();
