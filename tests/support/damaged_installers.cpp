// The damaged-file table: one sound packer-made installer, cut, zeroed and
// changed in each of its parts; and the sound variants of the same file.
#include "support/damaged_installers.h"

#include <algorithm>
#include <string>

#include "packer/lib/installer_writer.h"
#include "packer/lib/pe_reader.h"
#include "packer/lib/stub_packer.h"
#include "payload/payload_locator.h"
#include "payload/pe_checksum.h"
#include "payload/pe_format.h"
#include "support/resource_file.h"

namespace test {

InstallerPlaces FindPlaces(const Bytes& file) {
  PutProgramFile(file);
  InstallerPlaces places;
  PayloadPlace place;
  const HFILE payload = LocatePayload(&place);
  if (payload == HFILE_ERROR) {
    ADD_FAILURE() << "no payload found in the installer file";
    return places;
  }
  places.checksumField = place.checksumOffset;
  places.payload = place.offset;
  WORD textLength = 0;
  ReadTextLength(payload, &textLength);
  places.title = place.offset + 2 + textLength;
  places.catalogue = places.title + TitleFieldSize + 2;
  WORD numberingBase = 0;
  _llseek(payload, static_cast<LONG>(place.offset), FILE_BEGIN);
  SkipToCatalogue(payload, &numberingBase);
  CatalogueEntry entry;
  while (NextCatalogueEntry(payload, &entry)) places.entries.push_back(entry);
  _lclose(payload);
  return places;
}

Bytes SoundInstaller(const Bytes& stub) {
  using Storage = pack::InstallerEntry::Storage;
  pack::InstallerLayout layout;
  layout.text = "Please accept these terms.";
  layout.title = "Aquarium";
  layout.entries = {{PseudoRandomBytes(3000, 1), Storage::Stored, "", '_'},
                    {BytesOf(std::string(4000, 'c') + "companion"), Storage::Compressed, "", '_'},
                    {BytesOf("uninstaller"), Storage::Stored, "", '_'},
                    {Bytes(5000, 'w'), Storage::Compressed, "fish.wav", '_'},
                    {PseudoRandomBytes(700, 2), Storage::Stored, "reef.jpg", '_'}};
  if (!stub.empty()) return pack::PackIntoStub(stub, layout);
  // The installer program's resources, which `saverpack test` looks for.
  layout.otherResources = InstallerResources();
  return pack::WriteInstallerFile(layout);
}

Bytes Cut(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

Bytes WithoutChecksum(Bytes file, std::size_t field) {
  for (std::size_t i = 0; i < 4; ++i) file[field + i] = 0;
  return file;
}

// With the CheckSum written every damage is caught; without it, the
// structure's own rules catch every cut, and what they cannot see (a changed
// byte inside an entry) passes.
std::vector<Damage> DamagedInstallers(const Bytes& sound) {
  const InstallerPlaces at = FindPlaces(sound);
  if (at.entries.size() != 5 || at.entries[0].decodedSize != 0 || at.entries[1].decodedSize == 0 ||
      at.entries[4].dataOffset + at.entries[4].storedSize != sound.size()) {
    ADD_FAILURE() << "the sound installer is not laid out as the damages expect";
    return {};
  }
  const CatalogueEntry& stored = at.entries[0];
  const CatalogueEntry& compressed = at.entries[1];
  const std::size_t resources = pack::ParsePeImage(sound).rsrc().rawOffset;

  const auto changed = [&](std::size_t offset) {
    Bytes file = sound;
    file[offset] ^= 0x40;
    return file;
  };
  const auto zeroedFrom = [&](std::size_t offset) {
    Bytes file = sound;
    std::fill(file.begin() + static_cast<long>(offset), file.end(), 0);
    return file;
  };
  return {
      {"sound", sound, InstallerSound, InstallerSound},
      {"cut inside the PE headers", Cut(sound, 0x100), InstallerWithoutPayload,
       InstallerWithoutPayload},
      {"cut inside the resource tree", Cut(sound, resources + 20), InstallerWithoutPayload,
       InstallerWithoutPayload},
      {"cut inside the title", Cut(sound, at.title + 100), InstallerCatalogueCut,
       InstallerCatalogueCut},
      // The records before the cut already name bytes past it.
      {"cut inside the catalogue", Cut(sound, at.catalogue + 3 * CatalogueEntrySize + 5),
       InstallerEntryOutside, InstallerEntryOutside},
      {"cut inside the terminating record", Cut(sound, at.catalogue + 5 * CatalogueEntrySize + 27),
       InstallerEntryOutside, InstallerEntryOutside},
      {"cut inside the first entry", Cut(sound, stored.dataOffset + 1000), InstallerEntryOutside,
       InstallerEntryOutside},
      {"cut inside a compressed entry", Cut(sound, compressed.dataOffset + 10),
       InstallerEntryOutside, InstallerEntryOutside},
      {"one byte short", Cut(sound, sound.size() - 1), InstallerEntryOutside,
       InstallerEntryOutside},
      {"zero-filled from inside an entry", zeroedFrom(compressed.dataOffset + 5),
       InstallerChecksumWrong, InstallerSound},
      {"a byte changed in a stored entry", changed(stored.dataOffset + 1500),
       InstallerChecksumWrong, InstallerSound},
      {"a byte changed in a compressed entry", changed(compressed.dataOffset + 3),
       InstallerChecksumWrong, InstallerSound},
      {"a byte changed in the catalogue (a name)", changed(at.catalogue + 3 * 28 + 12),
       InstallerChecksumWrong, InstallerSound},
      {"a byte changed in the catalogue (a size)", changed(at.catalogue + 28 + 6),
       InstallerEntryOutside, InstallerEntryOutside},
  };
}

std::size_t FirstDataEntry(const Bytes& file) {
  const std::size_t base = pack::ParsePeImage(file).rsrc().rawOffset;
  // Each level's first entry, its offset counted from the resource section.
  std::uint32_t offset = 0;
  for (int level = 0; level < 3; ++level) {
    offset = pack::U32(file, base + (offset & ~pe::ResourceHighBit) + pe::ResourceDirectorySize +
                                 pe::ResourceEntryOffsetToDataField);
  }
  return base + offset;
}

Bytes WithChecksumMadeAgain(Bytes file, std::size_t field) {
  pack::PutU32(file, field, 0);
  const auto size = static_cast<DWORD>(file.size());
  pack::PutU32(file, field, FinishPeChecksum(AddToPeChecksum(0, file.data(), size), size));
  return file;
}

std::vector<SoundVariant> SoundVariants(const Bytes& sound) {
  const InstallerPlaces at = FindPlaces(sound);

  // The payload's named type becomes type 1, the lowest number: still the
  // root's first entry, now the first of its numbered ones.
  Bytes numbered = WithoutChecksum(sound, at.checksumField);
  const std::size_t root = pack::ParsePeImage(sound).rsrc().rawOffset;
  pack::PutU32(numbered, root + pe::ResourceDirectorySize + pe::ResourceEntryNameField, 1);
  pack::PutU16(
      numbered, root + pe::NumberOfNamedEntriesField,
      static_cast<std::uint16_t>(pack::U16(sound, root + pe::NumberOfNamedEntriesField) - 1));
  pack::PutU16(numbered, root + pe::NumberOfIdEntriesField,
               static_cast<std::uint16_t>(pack::U16(sound, root + pe::NumberOfIdEntriesField) + 1));

  Bytes shortSize = sound;
  pack::PutU32(shortSize, FirstDataEntry(sound) + pe::DataEntrySizeField,
               static_cast<std::uint32_t>(at.catalogue - at.payload));

  Bytes terminator = sound;
  pack::PutU32(terminator,
               at.catalogue + at.entries.size() * CatalogueEntrySize + EntryDecodedSizeField,
               0xFFFFFFF0);
  return {
      {"the payload under numeric type 1, no CheckSum", numbered},
      {"a resource size that covers the payload's header alone",
       WithChecksumMadeAgain(shortSize, at.checksumField)},
      {"a terminating record's decodedSize of 0xFFFFFFF0",
       WithChecksumMadeAgain(terminator, at.checksumField)},
  };
}

}  // namespace test
