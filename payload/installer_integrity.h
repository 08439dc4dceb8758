// The installer's check of its own file, made once before it asks anything:
// a file cut short, filled with zeros or changed on its way to the user must
// install nothing at all.
//
// It takes what the file itself promises and holds it against the file, and
// refuses only what is damaged:
//   the payload      the first resource in tree order, whatever its type
//   the catalogue    every record, the terminating one included, inside the
//                    file (the resource's own size is not trusted either way)
//   the entries      every entry's stored bytes inside the file, each end
//                    summed without wrapping; the installed sizes of the
//                    entries adding up to less than 4 GiB (the total is
//                    shown as a 32-bit number), and no entry too large for
//                    the decoder's signed count. The terminating record
//                    names no file, so its decodedSize is no damage: it
//                    counts only in the total the disk check shows.
//   the CheckSum     when the optional header's CheckSum is not 0, that of the
//                    whole file as it is (installers made before the packer
//                    wrote one keep working when they are sound)
// The bare stub run by mistake is refused by what it holds: its first
// resource, its icon, read as a payload names entries far outside the file.
#pragma once

enum InstallerFileState {
  InstallerSound,
  InstallerWithoutPayload,  // no resource tree leads to a first resource
  InstallerCatalogueCut,    // the file ends before the catalogue's terminating record
  InstallerEntryOutside,    // an entry's stored bytes run past the end of the file
  InstallerSizesTooLarge,   // the installed sizes pass 4 GiB, or one entry cannot be decoded
  InstallerChecksumWrong,   // the file is not the one the CheckSum was written for
};

// Reads the program's own file: the payload's header and records, and the
// whole file once for the CheckSum.
InstallerFileState ExamineInstallerFile();
