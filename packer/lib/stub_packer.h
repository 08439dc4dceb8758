// Packing an installer into a real stub: the installer program built for
// Windows (a PE32 image for i386 whose .rsrc section holds its icons, dialogs
// and manifest) becomes an installer file by taking the payload as its first
// resource and the entries' bytes behind its image.
//
// The build command uses this; the tests and the stub_packer fuzz target use
// it on stubs made by WritePeImage. It relies on the PE reader (pe_reader.h)
// for the stub's headers and resources, on the resource section writer for
// the new tree, and on the installer writer (installer_writer.h) for the
// payload, the entries' storage and the assembly of the file, so an installer
// file made from a stub and one made whole by WriteInstallerFile have the same
// payload, the same tree layout and the same entries behind the image.
#pragma once

#include "packer/lib/bytes.h"
#include "packer/lib/installer_writer.h"

namespace pack {

// The installer file made of `stub` and `layout`:
// - the resource tree is rebuilt with the payload first (under the layout's
//   named type, name 1, language 0x0409), then every resource of the stub,
//   byte-exact with its type, name, language and code page, then the layout's
//   otherResources;
// - when .rsrc is the stub's last section it is rewritten in place; otherwise
//   (a linker puts .reloc and debug sections behind it) the new tree goes into
//   a new .rsrc section behind the last one, and the old section keeps its
//   addresses, zeroed, under the name ".oldrsrc", so that the sections' addresses
//   stay ascending and adjacent and no code or data of the stub moves;
// - SizeOfImage, SizeOfInitializedData, the resource data directory, the
//   section table and the COFF symbol table's offset (a mingw image keeps its
//   string table behind the sections) are fixed;
// - every entry's bytes follow the image at the offsets its record gives;
// - the CheckSum is that of the whole file as written, entries included.
// Throws std::invalid_argument, with a message for the person who gave the
// stub, for a stub that is not a PE32 image for i386 or is damaged, has no
// .rsrc section, is signed (a certificate table), carries data behind its
// image, has no room for another section header where one is needed, or has
// a named resource type that would sort at or before the payload's.
// The file is written into `out` (empty) as AssembleInstallerFile writes it,
// with `options`' progress and cache, and how each entry was had is given.
std::vector<EntryOrigin> PackIntoStub(const Bytes& stub, const InstallerLayout& layout,
                                      InstallerOutput& out, const PackOptions& options = {});

// The same in memory, for the tests and the fuzz targets; `progress`, when
// set, is told how far the entries' packing has come.
Bytes PackIntoStub(const Bytes& stub, const InstallerLayout& layout,
                   const PackProgressCallback& progress = {});

}  // namespace pack
