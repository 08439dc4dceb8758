// A packer-made installer file and every damage a download can do to it, each
// in a part of the file, with the fault that the installer's own check of its
// file finds first; and the same file made sound in ways the packer does not
// make it, which must install all the same. Shared by the tests of that
// check, of whole runs and of the packer's reading commands, and, packed into
// the real stub, by the Wine tests (tests/wine/fixture_writer.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "payload/installer_integrity.h"
#include "payload/payload.h"
#include "support/machine_fixture.h"

namespace test {

// Where the parts of an installer file lie, found with the installer's own
// reader.
struct InstallerPlaces {
  std::size_t checksumField = 0;
  std::size_t payload = 0;
  std::size_t title = 0;
  std::size_t catalogue = 0;
  std::vector<CatalogueEntry> entries;
};

// Puts `file` on the simulated machine that is running as the running
// program's own file, and reads where its parts lie.
InstallerPlaces FindPlaces(const Bytes& file);

// A text, the three fixed entries and two media files, stored and compressed
// by turns: made whole by the installer writer, or packed into `stub` (the
// real installer program) when one is given.
Bytes SoundInstaller(const Bytes& stub = {});

Bytes Cut(Bytes file, std::size_t size);
Bytes WithoutChecksum(Bytes file, std::size_t field);

struct Damage {
  const char* damage;
  Bytes file;
  InstallerFileState withChecksum;     // the file as damaged
  InstallerFileState withoutChecksum;  // the same with its CheckSum field 0
};

// The sound file itself first, then every damage of it. Needs a running
// simulated machine (FindPlaces).
std::vector<Damage> DamagedInstallers(const Bytes& sound = SoundInstaller());

// The file offset of the data entry of the first resource in tree order.
std::size_t FirstDataEntry(const Bytes& file);

// The file with its CheckSum made anew over the whole of it.
Bytes WithChecksumMadeAgain(Bytes file, std::size_t field);

struct SoundVariant {
  const char* what;
  Bytes file;
};

// SoundInstaller made sound in ways the packer does not make it: the payload
// under numeric type 1 and no CheckSum; its resource data entry's Size
// covering the payload's header alone; a terminating record whose
// decodedSize brings the total past 4 GiB. Needs a running simulated
// machine (FindPlaces).
std::vector<SoundVariant> SoundVariants(const Bytes& sound = SoundInstaller());

}  // namespace test
