// The payload layout as every reader sees it: the title, the numbering base
// and the catalogue walk, on whole and on damaged payloads.
#include "payload/payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "packer/lib/payload_writer.h"
#include "packer/lib/pe_image_writer.h"
#include "payload/payload_locator.h"
#include "platform/host/machine.h"
#include "support/machine_fixture.h"

namespace {

using pack::CatalogueRecord;
using pack::PayloadLayout;
using test::Bytes;

std::string EntryName(const CatalogueEntry& entry) {
  return std::string(entry.name, strnlen(entry.name, EntryNameSize));
}

class PayloadTest : public test::MachineTest {
 protected:
  // Makes an installer file whose only resource is `payload` and puts it on
  // the machine, ending the file after the payload's first `keep` bytes so
  // that a payload cut short really ends the file.
  void InstallPayload(const Bytes& payload, std::size_t keep = SIZE_MAX) {
    pack::PeLayout layout;
    layout.sectionsBefore.push_back({".text", Bytes(16, 0xC3)});
    layout.resources = {pack::Resource{std::string("PAYLOAD"), std::uint16_t{1}, 0x0409, payload}};
    Bytes image = pack::WritePeImage(layout);
    InstallProgramFile(image);
    const HFILE file = OpenPayload();
    ASSERT_NE(file, HFILE_ERROR);
    const auto offset = static_cast<std::size_t>(_llseek(file, 0, FILE_CURRENT));
    _lclose(file);
    image.resize(offset + std::min(keep, payload.size()));
    InstallProgramFile(image);
  }

  // Every record the walk yields, and the record it ended on.
  std::vector<CatalogueEntry> Walk(WORD* numberingBase, CatalogueEntry* last) {
    std::vector<CatalogueEntry> entries;
    const HFILE payload = OpenCatalogue(numberingBase);
    if (payload == HFILE_ERROR) return entries;
    CatalogueEntry entry;
    while (NextCatalogueEntry(payload, &entry)) entries.push_back(entry);
    *last = entry;
    _lclose(payload);
    return entries;
  }
};

// The title, the numbering base and the records lie after a text of any
// length from 0 to 65,535 bytes.
TEST_F(PayloadTest, LayoutAroundTheText) {
  for (const std::size_t textLength : {std::size_t{0}, std::size_t{1}, std::size_t{65535}}) {
    PayloadLayout layout;
    layout.text = std::string(textLength, 't');
    layout.title = "Aquarium";
    layout.numberingBase = 4321;
    layout.records = {{100, 5, 0, "", 0}, {200, 7, 9000, "fish.wav", '_'}};
    InstallPayload(pack::WritePayload(layout));

    char title[TitleBufferSize] = {};
    ReadTitle(title);
    EXPECT_STREQ(title, "Aquarium") << "text of " << textLength;

    WORD numberingBase = 0;
    CatalogueEntry last;
    const auto entries = Walk(&numberingBase, &last);
    EXPECT_EQ(numberingBase, 4321) << "text of " << textLength;
    ASSERT_EQ(entries.size(), 2u) << "text of " << textLength;
    EXPECT_EQ(entries[0].dataOffset, 100u);
    EXPECT_EQ(entries[0].storedSize, 5u);
    EXPECT_EQ(entries[0].decodedSize, 0u);
    EXPECT_EQ(InstalledSize(entries[0]), 5u);
    EXPECT_EQ(entries[1].dataOffset, 200u);
    EXPECT_EQ(InstalledSize(entries[1]), 9000u);
    EXPECT_EQ(EntryName(entries[1]), "fish.wav");
    EXPECT_EQ(entries[1].kind, '_');
  }
}

TEST_F(PayloadTest, TitleEndsAtItsFirstNulOrFillsTheField) {
  struct Case {
    std::string field;
    std::string expected;
  };
  const Case cases[] = {
      {std::string("0123456789\0tail", 15), "0123456789"},
      {std::string(260, 'T'), std::string(260, 'T')},
      {"", ""},
  };
  for (const Case& c : cases) {
    PayloadLayout layout;
    layout.title = c.field;
    InstallPayload(pack::WritePayload(layout));
    char title[TitleBufferSize] = {};
    ReadTitle(title);
    EXPECT_EQ(std::string(title), c.expected);
  }
}

TEST_F(PayloadTest, TitleWithoutPayloadStaysAsItWas) {
  char title[TitleBufferSize] = "earlier";
  ReadTitle(title);
  EXPECT_STREQ(title, "earlier");
}

// A payload that ends inside the title: what the read reached is replaced,
// the rest of the buffer keeps its former contents.
TEST_F(PayloadTest, TitleCutShort) {
  PayloadLayout layout;
  layout.title = "ABCDEFGH";
  const Bytes payload = pack::WritePayload(layout);
  InstallPayload(payload, 2 + 4);
  char title[TitleBufferSize] = "xxxxxxxxxx";
  ReadTitle(title);
  EXPECT_STREQ(title, "ABCDxxxxxx");
}

// The catalogue ends at the first record whose storedSize is 0, whatever its
// other fields hold; that record is read whole.
TEST_F(PayloadTest, TerminatingRecordEndsTheWalk) {
  struct Case {
    const char* name;
    std::vector<CatalogueRecord> records;
    CatalogueRecord terminator;
  };
  const Case cases[] = {
      {"first record terminates", {}, {}},
      {"terminator with other fields set", {{10, 1, 0, "a", 'x'}}, {77, 0, 1234, "ignored", 'k'}},
  };
  for (const Case& c : cases) {
    PayloadLayout layout;
    layout.records = c.records;
    layout.terminator = c.terminator;
    // A record that would follow the terminator is never reached.
    Bytes payload = pack::WritePayload(layout);
    PayloadLayout following;
    following.records = {{1, 1, 0, "after", 0}};
    const Bytes after = pack::WritePayload(following);
    payload.insert(payload.end(), after.end() - 2 * 28, after.end() - 28);
    InstallPayload(payload);

    WORD numberingBase = 0;
    CatalogueEntry last;
    EXPECT_EQ(Walk(&numberingBase, &last).size(), c.records.size()) << c.name;
    EXPECT_EQ(last.storedSize, 0u) << c.name;
    EXPECT_EQ(last.dataOffset, c.terminator.dataOffset) << c.name;
    EXPECT_EQ(last.decodedSize, c.terminator.decodedSize) << c.name;
  }
}

// A name of 15 characters has no NUL; the kind byte after it is not part of it.
TEST_F(PayloadTest, NameOfFifteenCharacters) {
  PayloadLayout layout;
  layout.records = {{1, 1, 0, "ABCDEFGHIJKLMNO", 'Z'}};
  InstallPayload(pack::WritePayload(layout));
  WORD numberingBase = 0;
  CatalogueEntry last;
  const auto entries = Walk(&numberingBase, &last);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(std::string(entries[0].name, EntryNameSize), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(entries[0].kind, 'Z');
}

// A payload cut short ends every walk where the last whole record ends: no
// endless loop, no read past the file. Cut inside its header, it has no
// catalogue at all.
TEST_F(PayloadTest, PayloadCutShort) {
  PayloadLayout layout;
  layout.title = "Cut";
  layout.records = {{1, 11, 0, "one", 0}, {2, 22, 0, "two", 0}, {3, 33, 0, "three", 0}};
  const Bytes whole = pack::WritePayload(layout);
  const std::size_t catalogue = 264;
  struct Case {
    std::size_t length;
    int expectOpen;
    std::size_t entries;
  };
  const Case cases[] = {
      {whole.size() - 28, 1, 3},      // the terminating record is missing
      {whole.size() - 28 - 1, 1, 2},  // the third record is cut
      {catalogue + 27, 1, 0},         // the first record is cut
      {catalogue, 1, 0},              // no record at all
      {catalogue - 1, 0, 0},          // numberingBase is cut
      {1, 0, 0},                      // textLength is cut
  };
  for (const Case& c : cases) {
    InstallPayload(whole, c.length);
    WORD numberingBase = 0;
    const HFILE payload = OpenCatalogue(&numberingBase);
    EXPECT_EQ(payload != HFILE_ERROR, c.expectOpen == 1) << "cut at " << c.length;
    if (payload == HFILE_ERROR) continue;
    std::size_t count = 0;
    CatalogueEntry entry;
    while (NextCatalogueEntry(payload, &entry)) ++count;
    EXPECT_EQ(count, c.entries) << "cut at " << c.length;
    EXPECT_EQ(entry.storedSize, 0u);
    EXPECT_FALSE(NextCatalogueEntry(payload, &entry)) << "the walk stays at its end";
    _lclose(payload);
  }
}

}  // namespace
