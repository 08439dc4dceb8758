// The installer's check of its own file, on packer-made installers damaged in
// every part: which rule catches each damage, with the CheckSum written and
// without one (an installer made before the packer wrote it), and what a
// whole run shows and leaves behind for a damaged file.
#include "payload/installer_integrity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bytes.h"
#include "payload/payload.h"
#include "payload/pe_checksum.h"
#include "payload/pe_format.h"
#include "pe_image_writer.h"
#include "platform/dialogs.h"
#include "platform/host/machine.h"
#include "platform/message_box.h"
#include "support/damaged_installers.h"
#include "support/installer_fixture.h"

namespace {

using test::Bytes;

class InstallerIntegrityTest : public test::InstallerTest {
 protected:
  InstallerFileState Examine(const Bytes& file) {
    InstallProgramFile(file);
    return ExamineInstallerFile();
  }
};

// The sum against its definition, a 16-bit word at a time with every carry
// folded back at once, over sizes around the four-byte steps, in pieces of
// even lengths, and over words that fold to 0xFFFF.
TEST(PeChecksumTest, SumsWordsAsTheyAreDefined) {
  const auto wordByWord = [](const Bytes& bytes) {
    DWORD sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      sum += bytes[i] + (i + 1 < bytes.size() ? bytes[i + 1] * 0x100u : 0u);
      sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum;
  };
  std::vector<Bytes> files = {Bytes(6, 0xFF), Bytes(4096, 0xFF)};
  for (const std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 1001u, 65539u}) {
    files.push_back(test::PseudoRandomBytes(size, static_cast<unsigned>(size)));
  }
  for (const Bytes& file : files) {
    const auto size = static_cast<DWORD>(file.size());
    EXPECT_EQ(AddToPeChecksum(0, file.data(), size), wordByWord(file)) << size << " bytes";
    for (const DWORD piece : {2u, 6u, 16384u}) {
      DWORD sum = 0;
      for (DWORD at = 0; at < size; at += piece) {
        sum = AddToPeChecksum(sum, file.data() + at, std::min(piece, size - at));
      }
      EXPECT_EQ(sum, wordByWord(file)) << size << " bytes in pieces of " << piece;
    }
  }
}

// Every damage a download can do, each in a part of the file, with the
// CheckSum written and without it.
TEST_F(InstallerIntegrityTest, DamagedFiles) {
  const std::vector<test::Damage> damages = test::DamagedInstallers();
  ASSERT_FALSE(damages.empty());
  const test::InstallerPlaces at = test::FindPlaces(damages[0].file);
  for (const test::Damage& c : damages) {
    EXPECT_EQ(Examine(c.file), c.withChecksum) << c.damage << ", with the CheckSum";
    if (c.file.size() >= at.checksumField + 4) {
      EXPECT_EQ(Examine(test::WithoutChecksum(c.file, at.checksumField)), c.withoutChecksum)
          << c.damage << ", without a CheckSum";
    }
  }
}

// A file signed after packing, as a signing tool leaves it: padded to eight
// bytes, a certificate table behind the entries' bytes (which keep their
// absolute offsets), its data directory set and the CheckSum made again over
// the whole. It is sound; with the CheckSum of the file before signing it is
// not the file that sum was written for.
TEST_F(InstallerIntegrityTest, SignedFile) {
  const Bytes sound = test::SoundInstaller();
  const test::InstallerPlaces at = test::FindPlaces(sound);
  Bytes signedFile = sound;
  signedFile.resize(pack::AlignUp(signedFile.size(), 8), 0);
  const std::size_t table = signedFile.size();
  const Bytes certificate = test::PseudoRandomBytes(1500, 9);
  pack::AppendU32(signedFile, static_cast<std::uint32_t>(8 + certificate.size()));
  pack::AppendU16(signedFile, 0x0200);  // WIN_CERT_REVISION_2_0
  pack::AppendU16(signedFile, 0x0002);  // WIN_CERT_TYPE_PKCS_SIGNED_DATA
  signedFile.insert(signedFile.end(), certificate.begin(), certificate.end());
  signedFile.resize(pack::AlignUp(signedFile.size(), 8), 0);
  const std::size_t directory = at.checksumField - pe::CheckSumField + pe::DataDirectoriesField +
                                pe::CertificateDirectoryIndex * pe::DataDirectorySize;
  pack::PutU32(signedFile, directory + pe::DataDirectoryAddressField,
               static_cast<std::uint32_t>(table));
  pack::PutU32(signedFile, directory + pe::DataDirectorySizeField,
               static_cast<std::uint32_t>(signedFile.size() - table));
  const Bytes oldSum = signedFile;
  pack::PutU32(signedFile, at.checksumField, 0);
  const auto size = static_cast<DWORD>(signedFile.size());
  pack::PutU32(signedFile, at.checksumField,
               FinishPeChecksum(AddToPeChecksum(0, signedFile.data(), size), size));

  EXPECT_EQ(Examine(signedFile), InstallerSound);
  EXPECT_EQ(Examine(oldSum), InstallerChecksumWrong);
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
  const Bytes sound = test::SoundInstaller();
  const test::InstallerPlaces at = test::FindPlaces(sound);
  Bytes changed = sound;
  changed[at.entries[3].dataOffset + 2] ^= 1;
  for (const Bytes& file : {test::Cut(sound, at.entries[2].dataOffset + 4), changed}) {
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
