// Extraction of compressed entries from a packer-made installer file into
// their targets, and the failures that leave a target missing.
#include "decode/entry_extraction.h"

#include <gtest/gtest.h>

#include "packer/lib/installer_writer.h"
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

// What cannot be decoded whole is a failure, and an earlier file of the
// target's name is not replaced by a damaged one: a decoded size of 2^31 or
// more, which the decoder cannot count, an offset past the end of the file
// (even one past what a signed offset holds), and stored bytes that end
// before the stream does.
TEST_F(EntryExtractionTest, EntriesThatCannotBeDecodedWholeFail) {
  const Bytes data = test::BytesOf("some bytes, some bytes, some bytes, and then some more");
  auto records = InstallCompressed({data});
  ASSERT_EQ(records.size(), 1u);
  struct Case {
    const char* why;
    DWORD dataOffset, storedSize, decodedSize;
    bool targetLeftAsItWas;  // else the target is removed
  };
  const CatalogueEntry& sound = records[0];
  const Case cases[] = {
      {"decoded size of 2^31", sound.dataOffset, sound.storedSize, 0x80000000u, true},
      {"offset past the end", 0x00100000u, sound.storedSize, sound.decodedSize, false},
      {"offset at the largest signed value", 0x7FFFFFFFu, sound.storedSize, sound.decodedSize,
       false},
      {"offset past the signed values", 0x90000000u, sound.storedSize, sound.decodedSize, true},
      {"stored bytes cut in half", sound.dataOffset, sound.storedSize / 2, sound.decodedSize,
       false},
      {"decoded size larger than the stream gives", sound.dataOffset, sound.storedSize,
       sound.decodedSize * 4, false},
  };
  for (const Case& c : cases) {
    WriteMachineFile("C:\\OUT.BIN", Bytes(10, 1));
    CatalogueEntry entry = sound;
    entry.dataOffset = c.dataOffset;
    entry.storedSize = c.storedSize;
    entry.decodedSize = c.decodedSize;
    EXPECT_EQ(Extract(entry, "C:\\OUT.BIN"), 0) << c.why;
    EXPECT_EQ(MachineFileExists("C:\\OUT.BIN"), c.targetLeftAsItWas) << c.why;
    if (c.targetLeftAsItWas) {
      EXPECT_EQ(ReadMachineFile("C:\\OUT.BIN"), Bytes(10, 1)) << c.why;
    }
  }
  EXPECT_EQ(Extract(sound, "C:\\OUT.BIN"), 1);
  EXPECT_EQ(ReadMachineFile("C:\\OUT.BIN"), data);
}

// A disk that fills while the entry is decoded: the target so far is removed.
TEST_F(EntryExtractionTest, FullDiskRemovesTheTarget) {
  const auto records = InstallCompressed({test::PseudoRandomBytes(40000, 7)});
  ASSERT_EQ(records.size(), 1u);
  sim::LimitDiskWrites(20000);
  EXPECT_EQ(Extract(records[0], "C:\\OUT.BIN"), 0);
  EXPECT_FALSE(MachineFileExists("C:\\OUT.BIN"));
  EXPECT_EQ(sim::OpenFileCount(), 0u);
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
