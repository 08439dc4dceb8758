// The installer's check of its own file, on packer-made installers damaged in
// every part: which rule catches each damage, with the CheckSum written and
// without one (an installer made before the packer wrote it), and what a
// whole run shows and leaves behind for a damaged file.
#include "payload/installer_integrity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "payload/payload.h"
#include "payload/payload_locator.h"
#include "pe_image_writer.h"
#include "platform/dialogs.h"
#include "platform/host/machine.h"
#include "platform/message_box.h"
#include "support/installer_fixture.h"

namespace {

using test::Bytes;

// Where the parts of the fixture's installer file lie, found with the
// installer's own reader.
struct Places {
  std::size_t checksumField = 0;
  std::size_t payload = 0;
  std::size_t title = 0;
  std::size_t catalogue = 0;
  std::vector<CatalogueEntry> entries;
};

constexpr std::size_t ResourceSection = 0x200;  // the writer's first raw offset past the headers

class InstallerIntegrityTest : public test::InstallerTest {
 protected:
  // A text, the three fixed entries and two media files, stored and
  // compressed by turns.
  Bytes SoundInstaller() {
    pack::InstallerLayout layout;
    layout.text = "Please accept these terms.";
    layout.title = "Aquarium";
    layout.entries = {test::Stored(test::PseudoRandomBytes(3000, 1)),
                      test::Compressed(test::BytesOf(std::string(4000, 'c') + "companion")),
                      test::Stored(test::BytesOf("uninstaller")),
                      test::Compressed(Bytes(5000, 'w'), "fish.wav"),
                      test::Stored(test::PseudoRandomBytes(700, 2), "reef.jpg")};
    return pack::WriteInstallerFile(layout);
  }

  Places Find(const Bytes& file) {
    InstallProgramFile(file);
    Places places;
    PayloadPlace place;
    const HFILE payload = LocatePayload(&place);
    EXPECT_NE(payload, HFILE_ERROR);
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

  InstallerFileState Examine(const Bytes& file) {
    InstallProgramFile(file);
    return ExamineInstallerFile();
  }
};

Bytes Cut(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

Bytes WithoutChecksum(Bytes file, std::size_t field) {
  for (std::size_t i = 0; i < 4; ++i) file[field + i] = 0;
  return file;
}

// Every damage a download can do, each in a part of the file. With the
// CheckSum written every one is caught; without it, the structure's own
// rules catch every cut, and what they cannot see (a changed byte inside an
// entry) passes.
TEST_F(InstallerIntegrityTest, DamagedFiles) {
  const Bytes sound = SoundInstaller();
  const Places at = Find(sound);
  ASSERT_EQ(at.entries.size(), 5u);
  const CatalogueEntry& stored = at.entries[0];
  const CatalogueEntry& compressed = at.entries[1];
  const CatalogueEntry& last = at.entries[4];
  ASSERT_EQ(stored.decodedSize, 0u);
  ASSERT_NE(compressed.decodedSize, 0u);
  ASSERT_EQ(last.dataOffset + last.storedSize, sound.size());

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
  struct Case {
    const char* damage;
    Bytes file;
    InstallerFileState withChecksum;
    InstallerFileState withoutChecksum;
  };
  const Case cases[] = {
      {"sound", sound, InstallerSound, InstallerSound},
      {"cut inside the PE headers", Cut(sound, 0x100), InstallerWithoutPayload,
       InstallerWithoutPayload},
      {"cut inside the resource tree", Cut(sound, ResourceSection + 20), InstallerWithoutPayload,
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
  for (const Case& c : cases) {
    EXPECT_EQ(Examine(c.file), c.withChecksum) << c.damage << ", with the CheckSum";
    if (c.file.size() >= at.checksumField + 4) {
      EXPECT_EQ(Examine(WithoutChecksum(c.file, at.checksumField)), c.withoutChecksum)
          << c.damage << ", without a CheckSum";
    }
  }
}

// What the packer's writers would never make, but a damaged or forged file
// can hold: the bare stub, whose first resource is its icon; sizes that wrap
// the 32-bit total or that the decoder cannot count; a catalogue that runs
// past its own resource; a payload under another type.
TEST_F(InstallerIntegrityTest, FilesThePackerWouldNotMake) {
  const auto image = [](std::vector<pack::Resource> resources) {
    pack::PeLayout layout;
    layout.sectionsBefore.push_back({".text", Bytes(64, 0xC3)});
    layout.resources = std::move(resources);
    return pack::WritePeImage(layout);
  };
  const auto payloadWith = [&](std::vector<pack::CatalogueRecord> records,
                               std::string type = PayloadTypeName) {
    pack::PayloadLayout payload;
    payload.title = "Forged";
    payload.records = std::move(records);
    return image({{type, std::uint16_t{1}, 0x0409, pack::WritePayload(payload)}});
  };
  // Records that name the first bytes of the file: they lie inside it.
  const auto record = [](std::uint32_t decodedSize) {
    return pack::CatalogueRecord{0, 16, decodedSize, "", '_'};
  };
  Bytes cutPayload = payloadWith({record(0), record(0)});
  struct Case {
    const char* what;
    Bytes file;
    InstallerFileState expected;
  };
  const Case cases[] = {
      {"a small sound file", payloadWith({record(0), record(100)}), InstallerSound},
      {"the bare stub: icon, dialog and manifest",
       image({{std::uint16_t{3}, std::uint16_t{1}, 0x0409, Bytes(744, 0x28)},
              {std::uint16_t{5}, std::uint16_t{103}, 0x0409, Bytes(200, 1)},
              {std::uint16_t{24}, std::uint16_t{1}, 0x0409, test::BytesOf("<assembly/>")}}),
       InstallerWithoutPayload},
      {"a payload under another named type", payloadWith({record(0)}, "PAYLOAE"),
       InstallerWithoutPayload},
      {"decoded sizes that wrap the 32-bit total",
       payloadWith({record(0x7FFFFFFF), record(0x7FFFFFFF), record(0x7FFFFFFF)}),
       InstallerSizesTooLarge},
      {"a total of exactly 4 GiB - 1 fits",
       payloadWith({record(0x7FFFFFFF), record(0x7FFFFFFF), record(1)}), InstallerSound},
      {"one size too large for the decoder", payloadWith({record(0x80000000)}),
       InstallerSizesTooLarge},
      {"an entry past the end of the file", payloadWith({{0x10000, 16, 0, "", '_'}}),
       InstallerEntryOutside},
      {"an entry whose end wraps 32 bits", payloadWith({{0xFFFFFFF0, 0x20, 0, "", '_'}}),
       InstallerEntryOutside},
  };
  for (const Case& c : cases) EXPECT_EQ(Examine(c.file), c.expected) << c.what;

  // The terminating record must lie inside the payload's own resource data,
  // not merely somewhere in the file: the payload of a file whose catalogue
  // has lost its terminator ends at its last record.
  pack::PayloadLayout noTerminator;
  noTerminator.title = "Forged";
  noTerminator.records = {record(0)};
  noTerminator.terminator.reset();
  EXPECT_EQ(Examine(image({{std::string(PayloadTypeName), std::uint16_t{1}, 0x0409,
                            pack::WritePayload(noTerminator)},
                           {std::uint16_t{3}, std::uint16_t{1}, 0x0409, Bytes(64, 0)}})),
            InstallerCatalogueCut);
}

// A whole run on a damaged file: one box with the program's own caption and
// an error icon, then the end; nothing written, registered or started.
TEST_F(InstallerIntegrityTest, DamagedFileInstallsNothing) {
  const Bytes sound = SoundInstaller();
  const Places at = Find(sound);
  Bytes changed = sound;
  changed[at.entries[3].dataOffset + 2] ^= 1;
  for (const Bytes& file : {Cut(sound, at.entries[2].dataOffset + 4), changed}) {
    FreshMachine();
    InstallProgramFile(file);
    sim::ScriptMessageBoxAnswer(IDOK);
    EXPECT_EQ(sim::StartProgram({}), 0);
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].caption, "Screen Saver Setup");
    EXPECT_EQ(sim::MessageBoxes()[0].text,
              "This installer file is damaged or incomplete, so nothing has been installed.\n\n"
              "Please download it again.");
    EXPECT_EQ(sim::MessageBoxes()[0].style, static_cast<UINT>(MB_OK | MB_ICONHAND));
    EXPECT_TRUE(sim::Dialogs().empty());
    EXPECT_TRUE(std::filesystem::is_empty(*sim::HostPath("C:\\WINDOWS")));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "registry.txt"));
    EXPECT_FALSE(sim::ScreenSaveActive().has_value());
    EXPECT_TRUE(sim::StartedPrograms().empty());
    for (const std::string& event : sim::Events()) {
      EXPECT_EQ(event.find("written"), std::string::npos) << event;
      EXPECT_EQ(event.find("created"), std::string::npos) << event;
    }
  }
}

}  // namespace
