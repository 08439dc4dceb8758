// Extraction of compressed entries from a packer-made installer file into
// their targets, and the failures that leave a target missing.
#include "decode/entry_extraction.h"

#include <gtest/gtest.h>

#include "installer_image.h"
#include "payload/payload.h"
#include "platform/host/machine.h"
#include "support/machine_fixture.h"

namespace {

using test::Bytes;

class EntryExtractionTest : public test::MachineTest {
 protected:
  // Puts an installer of `entries`, all compressed, on the machine and gives
  // their catalogue records.
  std::vector<CatalogueEntry> InstallCompressed(const std::vector<Bytes>& entries) {
    pack::InstallerLayout layout;
    layout.title = "Extraction";
    for (const Bytes& bytes : entries) {
      layout.entries.push_back({bytes, pack::InstallerEntry::Storage::Compressed, "", '_'});
    }
    InstallProgramFile(pack::WriteInstallerFile(layout));
    std::vector<CatalogueEntry> records;
    WORD numberingBase = 0;
    const HFILE payload = OpenCatalogue(&numberingBase);
    CatalogueEntry entry;
    while (payload != HFILE_ERROR && NextCatalogueEntry(payload, &entry)) records.push_back(entry);
    if (payload != HFILE_ERROR) _lclose(payload);
    return records;
  }

  int Extract(const CatalogueEntry& entry, const char* target) {
    return DecodeEntryToFile(nullptr, entry.dataOffset, entry.decodedSize, entry.storedSize,
                             target);
  }
};

// Two entries in a row, each into a target that already held something: the
// second starts from fresh streams and a fresh decoder, and each target holds
// only its own bytes afterwards.
TEST_F(EntryExtractionTest, EntriesReplaceTheirTargetsIndependently) {
  const Bytes first = test::PseudoRandomBytes(30000, 11);
  const Bytes second = test::BytesOf(std::string(5000, 'x') + "tail of the second entry");
  const auto records = InstallCompressed({first, second});
  ASSERT_EQ(records.size(), 2u);
  WriteMachineFile("C:\\WINDOWS\\ONE.BIN", Bytes(100000, 0xEE));
  WriteMachineFile("C:\\WINDOWS\\TWO.BIN", Bytes(7, 0xEE));

  EXPECT_EQ(Extract(records[0], "C:\\WINDOWS\\ONE.BIN"), 1);
  EXPECT_EQ(Extract(records[1], "C:\\WINDOWS\\TWO.BIN"), 1);
  EXPECT_EQ(ReadMachineFile("C:\\WINDOWS\\ONE.BIN"), first);
  EXPECT_EQ(ReadMachineFile("C:\\WINDOWS\\TWO.BIN"), second);
  // In the other order the second entry's bytes do not change.
  EXPECT_EQ(Extract(records[1], "C:\\WINDOWS\\TWO.BIN"), 1);
  EXPECT_EQ(ReadMachineFile("C:\\WINDOWS\\TWO.BIN"), second);
}

// A decoded size of 2^31 or more decodes nothing: the target is left empty.
TEST_F(EntryExtractionTest, HugeDecodedSizeLeavesAnEmptyTarget) {
  auto records = InstallCompressed({test::BytesOf("some bytes, some bytes, some bytes")});
  ASSERT_EQ(records.size(), 1u);
  WriteMachineFile("C:\\OUT.BIN", Bytes(10, 1));
  records[0].decodedSize = 0x80000000u;
  EXPECT_EQ(Extract(records[0], "C:\\OUT.BIN"), 1);
  EXPECT_TRUE(MachineFileExists("C:\\OUT.BIN"));
  EXPECT_TRUE(ReadMachineFile("C:\\OUT.BIN").empty());
}

// An offset past the end of the file, even one past what a signed offset
// holds, is not detected: the target receives at least its decodedSize
// bytes, decoded from zero bits, the same for every such offset.
TEST_F(EntryExtractionTest, OffsetPastTheEndOfTheFile) {
  auto records = InstallCompressed({test::BytesOf("abcabcabcabc")});
  ASSERT_EQ(records.size(), 1u);
  std::vector<Bytes> targets;
  for (const DWORD offset : {0x00100000u, 0x7FFFFFFFu, 0x90000000u}) {
    records[0].dataOffset = offset;
    EXPECT_EQ(Extract(records[0], "C:\\OUT.BIN"), 1) << offset;
    targets.push_back(ReadMachineFile("C:\\OUT.BIN"));
    EXPECT_GE(targets.back().size(), 12u) << offset;
  }
  EXPECT_EQ(targets[0], targets[1]);
  EXPECT_EQ(targets[0], targets[2]);
}

TEST_F(EntryExtractionTest, FailuresLeaveTheTargetMissing) {
  const auto records = InstallCompressed({test::BytesOf("payload entry")});
  ASSERT_EQ(records.size(), 1u);

  // The target's folder does not exist: the target cannot be opened.
  EXPECT_EQ(Extract(records[0], "C:\\NO\\SUCH\\FOLDER\\OUT.BIN"), 0);
  EXPECT_FALSE(MachineFileExists("C:\\NO\\SUCH\\FOLDER\\OUT.BIN"));

  // The program file is gone: nothing is created.
  sim::SetModuleFileName("C:\\SETUP\\GONE.EXE");
  EXPECT_EQ(Extract(records[0], "C:\\OUT.BIN"), 0);
  EXPECT_FALSE(MachineFileExists("C:\\OUT.BIN"));

  // No program path at all.
  sim::SetModuleFileName("");
  EXPECT_EQ(Extract(records[0], "C:\\OUT.BIN"), 0);
  EXPECT_FALSE(MachineFileExists("C:\\OUT.BIN"));
}

}  // namespace
