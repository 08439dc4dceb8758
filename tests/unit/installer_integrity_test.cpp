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

#include "packer/lib/bytes.h"
#include "packer/lib/pe_image_writer.h"
#include "packer/lib/pe_reader.h"
#include "payload/payload.h"
#include "payload/payload_locator.h"
#include "payload/pe_checksum.h"
#include "payload/pe_format.h"
#include "platform/dialogs.h"
#include "platform/host/machine.h"
#include "platform/message_box.h"
#include "support/damaged_installers.h"
#include "support/installer_fixture.h"
#include "support/resource_file.h"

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
// not the file that sum was written for, and nor is a file that a tool
// appended bytes to after packing.
TEST_F(InstallerIntegrityTest, SignedAndAppendedFiles) {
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
  signedFile = test::WithChecksumMadeAgain(signedFile, at.checksumField);

  EXPECT_EQ(Examine(signedFile), InstallerSound);
  EXPECT_EQ(Examine(oldSum), InstallerChecksumWrong);

  // A tool that appends bytes after the sum was written, and does not write
  // it anew, leaves a file that is not the one the sum was written for: it
  // is refused, even though every entry is still whole. Without a sum there
  // is nothing to hold the file against.
  Bytes appended = sound;
  const Bytes overlay = test::BytesOf("data a tool appended after packing");
  appended.insert(appended.end(), overlay.begin(), overlay.end());
  EXPECT_EQ(Examine(appended), InstallerChecksumWrong);
  EXPECT_EQ(Examine(test::WithoutChecksum(appended, at.checksumField)), InstallerSound);
}

// Files the packer's writers would not make, sound and damaged: the payload
// is the first resource in tree order whatever its type, the catalogue is
// bounded by the file and not by the resource's own size, and the terminating
// record's decodedSize, which names no file, is no damage. The bare stub,
// whose first resource is its icon, is refused by what that holds: read as a
// payload, it names entries far outside the file.
TEST_F(InstallerIntegrityTest, FilesThePackerWouldNotMake) {
  const auto image = [](std::vector<pack::Resource> resources) {
    pack::PeLayout layout;
    layout.sectionsBefore.push_back({".text", Bytes(64, 0xC3)});
    layout.resources = std::move(resources);
    return pack::WritePeImage(layout);
  };
  const auto payload = [](std::vector<pack::CatalogueRecord> records,
                          pack::CatalogueRecord terminator = {}) {
    pack::PayloadLayout layout;
    layout.title = "Forged";
    layout.records = std::move(records);
    layout.terminator = terminator;
    return pack::WritePayload(layout);
  };
  const auto payloadWith = [&](std::vector<pack::CatalogueRecord> records) {
    return image({{std::string(PayloadTypeName), std::uint16_t{1}, 0x0409, payload(records)}});
  };
  // Records that name the first bytes of the file: they lie inside it.
  const auto record = [](std::uint32_t decodedSize) {
    return pack::CatalogueRecord{0, 16, decodedSize, "", '_'};
  };
  const std::vector<pack::Resource> stub = test::InstallerResources();
  const auto numbered = [&](std::uint16_t type, Bytes data) {
    std::vector<pack::Resource> resources = stub;
    resources.push_back({type, std::uint16_t{1}, 0x0409, std::move(data)});
    return image(resources);
  };
  const Bytes small = payload({record(0), record(100)});
  // A file whose payload comes last and has lost its terminating record:
  // the file ends inside the catalogue.
  pack::PayloadLayout unterminated;
  unterminated.title = "Forged";
  unterminated.records = {record(0)};
  unterminated.terminator.reset();
  const Bytes endsInside =
      image({{std::uint16_t{1}, std::uint16_t{1}, 0x0409, pack::WritePayload(unterminated)}});
  InstallProgramFile(endsInside);
  PayloadPlace place;
  const HFILE located = LocatePayload(&place);
  ASSERT_NE(located, HFILE_ERROR);
  _lclose(located);
  const std::size_t catalogueEnd = place.offset + pack::WritePayload(unterminated).size();

  struct Case {
    const char* what;
    Bytes file;
    InstallerFileState expected;
  };
  const Case cases[] = {
      {"a small sound file", payloadWith({record(0), record(100)}), InstallerSound},
      {"the only resource, of numeric type 1",
       image({{std::uint16_t{1}, std::uint16_t{1}, 0x0409, small}}), InstallerSound},
      {"numeric type 2, before the stub's icon", numbered(2, small), InstallerSound},
      {"another named type", image({{std::string("SETUPDATA"), std::uint16_t{7}, 0x0407, small}}),
       InstallerSound},
      {"the bare stub: its icon first", image(stub), InstallerEntryOutside},
      {"a payload behind the icon, under numeric type 10", numbered(10, small),
       InstallerEntryOutside},
      {"a terminator's decodedSize just below 4 GiB",
       image({{std::uint16_t{1}, std::uint16_t{1}, 0x0409,
               payload({record(0x7FFFFFFF)}, {0, 0, 0xFFFFFFF0, "", 0})}}),
       InstallerSound},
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
      {"the file ends inside the catalogue", test::Cut(endsInside, catalogueEnd + 27),
       InstallerCatalogueCut},
      {"the terminating record read from the bytes behind the payload",
       test::Cut(endsInside, catalogueEnd + 28), InstallerSound},
  };
  for (const Case& c : cases) EXPECT_EQ(Examine(c.file), c.expected) << c.what;
}

// The sound files that the packer does not make install whole, as the
// packer's do: the confirmation, the text, every file, the completion.
TEST_F(InstallerIntegrityTest, SoundFilesThePackerDoesNotMakeInstall) {
  const Bytes sound = test::SoundInstaller();
  for (const test::SoundVariant& variant : test::SoundVariants()) {
    FreshMachine();
    InstallProgramFile(variant.file);
    EXPECT_EQ(ExamineInstallerFile(), InstallerSound) << variant.what;
    sim::ScriptMessageBoxAnswer(IDOK);
    sim::ScriptDialogCommand(106, IDOK);
    sim::ScriptMessageBoxAnswer(IDOK);
    sim::ScriptDialogCommand(104, IDOK);
    sim::SetMediaRule([](const sim::MediaRequest&) { return true; });
    EXPECT_EQ(sim::StartProgram({}), 0) << variant.what;
    ASSERT_EQ(sim::MessageBoxes().size(), 2u) << variant.what;
    EXPECT_EQ(sim::MessageBoxes()[1].text, "Installed into C:\\WINDOWS\\") << variant.what;
    EXPECT_EQ(ReadMachineFile("C:\\WINDOWS\\Aquarium.scr"), test::PseudoRandomBytes(3000, 1))
        << variant.what;
    EXPECT_EQ(ReadMachineFile("C:\\WINDOWS\\Savers\\Data\\Aquarium\\Media_0001fish.wav"),
              Bytes(5000, 'w'))
        << variant.what;
  }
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
