// The installer's check of its own file, made once before it asks anything:
// a file cut short, filled with zeros or changed on its way to the user must
// install nothing at all.
//
// It takes what the file itself promises and holds it against the file:
//   the payload      the first resource, under the packer's named type
//   the catalogue    every record, the terminating one included, inside the
//                    payload's resource data
//   the entries      every entry's stored bytes inside the file; the installed
//                    sizes, the terminator's too, adding up to less than 4 GiB
//                    (the total is shown as a 32-bit number), and no entry too
//                    large for the decoder's signed count
//   the CheckSum     when the optional header's CheckSum is not 0, that of the
//                    whole file as it is (installers made before the packer
//                    wrote one keep working when they are sound)
#pragma once

enum InstallerFileState {
  InstallerSound,
  InstallerWithoutPayload,  // nothing found, or not under the payload's type (the bare stub)
  InstallerCatalogueCut,    // the payload ends before the catalogue's terminating record
  InstallerEntryOutside,    // an entry's stored bytes run past the end of the file
  InstallerSizesTooLarge,   // the installed sizes pass 4 GiB, or one entry cannot be decoded
  InstallerChecksumWrong,   // the file is not the one the CheckSum was written for
};

// Reads the program's own file: the payload's header and records, and the
// whole file once for the CheckSum.
InstallerFileState ExamineInstallerFile();
