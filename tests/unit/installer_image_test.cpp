// Tests of the packer's payload, PE image and installer file writers.
//
// The installer reads what these writers make, but it trusts the layout: its
// locator takes the first entry at each level of the resource tree and its
// readers take every field at a fixed offset. So the bytes are checked here,
// with small little-endian readers of our own, against the layout the
// installer expects: field offsets, padding, the order of the resource tree,
// the addresses in the section table and where the entries' bytes lie.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "packer/lib/installer_writer.h"
#include "packer/lib/lzhuf_encoder.h"
#include "packer/lib/payload_writer.h"
#include "packer/lib/pe_image_writer.h"

namespace {

using pack::Bytes;

std::uint16_t U16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

std::uint32_t U32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}

// `size` bytes as they stand, NULs included.
std::string Raw(const Bytes& b, std::size_t at, std::size_t size) {
  if (at + size > b.size()) throw std::out_of_range("read past the end of the file");
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + size));
}

Bytes Slice(const Bytes& b, std::size_t at, std::size_t size) {
  const std::string raw = Raw(b, at, size);
  return Bytes(raw.begin(), raw.end());
}

Bytes BytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

struct Record {
  std::uint32_t dataOffset, storedSize, decodedSize;
  std::string name;  // all 15 bytes
  std::uint8_t kind;
};

Record ReadRecord(const Bytes& b, std::size_t at) {
  return {U32(b, at), U32(b, at + 4), U32(b, at + 8), Raw(b, at + 12, 15), b.at(at + 27)};
}

// ---------------------------------------------------------------------------
// Payload

TEST(WritePayload, FieldsFollowTheTextAtTheirOffsets) {
  for (std::size_t textLength : {std::size_t{0}, std::size_t{65535}}) {
    SCOPED_TRACE("textLength " + std::to_string(textLength));
    std::string text(textLength, 'x');
    if (textLength > 0) text.front() = 'F', text.back() = 'L';
    pack::PayloadLayout layout;
    layout.text = text;
    layout.title = "Saver";
    layout.numberingBase = 0x1234;
    layout.records = {{0x11223344, 5, 0x55667788, "clip", 'A'}};
    const Bytes p = pack::WritePayload(layout);

    ASSERT_EQ(p.size(), 264 + textLength + 2 * 28);
    EXPECT_EQ(U16(p, 0), textLength);
    EXPECT_EQ(Raw(p, 2, textLength), text);
    EXPECT_EQ(Raw(p, 2 + textLength, 260), "Saver" + std::string(255, '\0'));
    EXPECT_EQ(U16(p, 262 + textLength), 0x1234);
    const Record first = ReadRecord(p, 264 + textLength);
    EXPECT_EQ(first.dataOffset, 0x11223344u);
    EXPECT_EQ(first.storedSize, 5u);
    EXPECT_EQ(first.decodedSize, 0x55667788u);
    EXPECT_EQ(first.name, "clip" + std::string(11, '\0'));
    EXPECT_EQ(first.kind, 'A');
    // The default terminator is all zero.
    EXPECT_EQ(Raw(p, 292 + textLength, 28), std::string(28, '\0'));
  }
}

TEST(WritePayload, FullWidthTitleAndNameHaveNoNul) {
  pack::PayloadLayout layout;
  layout.title = std::string(260, 'T');
  layout.numberingBase = 0xBEEF;
  layout.records = {{1, 2, 0, "ABCDEFGHIJKLMNO", '_'}};
  const Bytes p = pack::WritePayload(layout);

  EXPECT_EQ(Raw(p, 2, 260), std::string(260, 'T'));
  EXPECT_EQ(U16(p, 262), 0xBEEF);
  const Record record = ReadRecord(p, 264);
  EXPECT_EQ(record.name, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(record.kind, '_');
}

TEST(WritePayload, TerminatorKeepsItsFieldsWithStoredSizeZero) {
  pack::PayloadLayout layout;
  layout.records = {{10, 20, 30, "a", 'x'}};
  layout.terminator = pack::CatalogueRecord{7, 99, 8, "END", 'k'};
  Bytes p = pack::WritePayload(layout);
  ASSERT_EQ(p.size(), 264u + 2 * 28);
  const Record end = ReadRecord(p, 292);
  EXPECT_EQ(end.dataOffset, 7u);
  EXPECT_EQ(end.storedSize, 0u);
  EXPECT_EQ(end.decodedSize, 8u);
  EXPECT_EQ(end.name, "END" + std::string(12, '\0'));
  EXPECT_EQ(end.kind, 'k');

  layout.terminator.reset();
  p = pack::WritePayload(layout);
  EXPECT_EQ(p.size(), 264u + 28);
}

TEST(WritePayload, RefusesFieldsThatDoNotFit) {
  const struct {
    const char* label;
    std::function<void(pack::PayloadLayout&)> change;
  } cases[] = {
      {"text of 65536 bytes", [](auto& l) { l.text.assign(65536, 'x'); }},
      {"title of 261 bytes", [](auto& l) { l.title.assign(261, 't'); }},
      {"record name of 16 bytes", [](auto& l) { l.records[0].name.assign(16, 'n'); }},
      {"terminator name of 16 bytes", [](auto& l) { l.terminator->name.assign(16, 'n'); }},
      {"second record with storedSize 0",
       [](auto& l) {
         l.records.push_back({9, 0, 4, "b", 0});
       }},
  };
  for (const auto& c : cases) {
    pack::PayloadLayout layout;
    layout.records = {{1, 1, 0, "a", 0}};
    c.change(layout);
    EXPECT_THROW(pack::WritePayload(layout), std::invalid_argument) << c.label;
  }
}

// ---------------------------------------------------------------------------
// PE image

struct SectionHeader {
  std::string name;
  std::uint32_t virtualSize, virtualAddress, rawSize, rawOffset;
  bool operator==(const SectionHeader&) const = default;
};

std::ostream& operator<<(std::ostream& os, const SectionHeader& s) {
  return os << "{\"" << s.name << "\" vsize 0x" << std::hex << s.virtualSize << " va 0x"
            << s.virtualAddress << " rawsize 0x" << s.rawSize << " raw 0x" << s.rawOffset
            << std::dec << "}";
}

std::size_t NtHeaders(const Bytes& f) {
  return U32(f, 0x3C);
}

std::vector<SectionHeader> Sections(const Bytes& f) {
  const std::size_t nt = NtHeaders(f);
  std::vector<SectionHeader> out;
  for (std::size_t i = 0, at = nt + 248; i < U16(f, nt + 6); ++i, at += 40) {
    std::string name = Raw(f, at, 8);
    name.resize(name.find('\0') == std::string::npos ? 8 : name.find('\0'));
    out.push_back({name, U32(f, at + 8), U32(f, at + 12), U32(f, at + 16), U32(f, at + 20)});
  }
  return out;
}

SectionHeader ResourceSection(const Bytes& f) {
  for (const SectionHeader& s : Sections(f)) {
    if (s.name == ".rsrc") return s;
  }
  throw std::runtime_error("no .rsrc section");
}

// The installer's own walk to the payload: the first entry at every level,
// subdirectories reached from the entry base (resource base + 16). Gives the
// payload's file offset.
std::size_t LocatePayload(const Bytes& f) {
  const SectionHeader rsrc = ResourceSection(f);
  const std::size_t base = rsrc.rawOffset;
  const std::size_t entryBase = base + 16;
  const std::uint32_t type = U32(f, entryBase + 4);
  const std::uint32_t name = U32(f, entryBase + (type & 0x7FFFFFFF) + 4);
  const std::uint32_t language = U32(f, entryBase + (name & 0x7FFFFFFF) + 4);
  return U32(f, base + language) - rsrc.virtualAddress + base;
}

// One resource as a standard reader of the tree sees it. Types and names are
// "#n" for numbers.
struct Leaf {
  std::string type, name;
  std::uint16_t language;
  Bytes data;
  bool operator==(const Leaf&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Leaf& l) {
  return os << "{" << l.type << ", " << l.name << ", 0x" << std::hex << l.language << std::dec
            << ", " << l.data.size() << " bytes}";
}

// Walks the whole tree the standard way (offsets name a directory's header),
// checking on the way that named entries precede numbered ones, that the
// levels are marked as directories or data, and that each data entry's address
// lies inside the section.
std::vector<Leaf> ReadResourceTree(const Bytes& f) {
  const SectionHeader rsrc = ResourceSection(f);
  const std::size_t base = rsrc.rawOffset;
  std::vector<Leaf> leaves;
  auto idText = [&](std::uint32_t field) {
    if ((field & 0x80000000) == 0) return "#" + std::to_string(field);
    const std::size_t at = base + (field & 0x7FFFFFFF);
    std::string text;
    for (std::size_t i = 0; i < U16(f, at); ++i) {
      const std::uint16_t unit = U16(f, at + 2 + 2 * i);
      text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return text;
  };
  std::function<void(std::size_t, int, Leaf)> walk = [&](std::size_t dir, int level, Leaf path) {
    const std::size_t named = U16(f, base + dir + 12);
    const std::size_t count = named + U16(f, base + dir + 14);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t entry = base + dir + 16 + 8 * i;
      const std::uint32_t id = U32(f, entry);
      const std::uint32_t target = U32(f, entry + 4);
      EXPECT_EQ((id & 0x80000000) != 0, i < named) << "level " << level << " entry " << i;
      EXPECT_EQ((target & 0x80000000) != 0, level < 2) << "level " << level << " entry " << i;
      if (level == 0) path.type = idText(id);
      if (level == 1) path.name = idText(id);
      if (level < 2) {
        walk(target & 0x7FFFFFFF, level + 1, path);
        continue;
      }
      path.language = static_cast<std::uint16_t>(id);
      const std::uint32_t rva = U32(f, base + target);
      const std::uint32_t size = U32(f, base + target + 4);
      EXPECT_EQ(rva % 4, 0u) << path;
      EXPECT_GE(rva, rsrc.virtualAddress) << path;
      EXPECT_LE(rva + size, rsrc.virtualAddress + rsrc.virtualSize) << path;
      path.data = Slice(f, rva - rsrc.virtualAddress + base, size);
      leaves.push_back(path);
    }
  };
  walk(0, 0, Leaf{});
  return leaves;
}

TEST(WritePeImage, HeadersDescribeA32BitGuiProgram) {
  pack::PeLayout layout;
  layout.sectionsBefore = {{".text", {0xC3}}};
  layout.resources = {{std::uint16_t{3}, std::uint16_t{1}, 0x0409, {1, 2, 3}}};
  const Bytes f = pack::WritePeImage(layout);

  EXPECT_EQ(Raw(f, 0, 2), "MZ");
  const std::size_t nt = NtHeaders(f);
  EXPECT_EQ(Raw(f, nt, 4), std::string("PE\0\0", 4));
  EXPECT_EQ(U16(f, nt + 4), 0x14C);             // Machine
  EXPECT_EQ(U16(f, nt + 6), 2);                 // NumberOfSections
  EXPECT_EQ(U16(f, nt + 20), 224);              // SizeOfOptionalHeader
  EXPECT_EQ(U16(f, nt + 22) & 0x0102, 0x0102);  // executable, 32-bit machine
  const std::size_t opt = nt + 24;
  EXPECT_EQ(U16(f, opt), 0x10B);
  EXPECT_EQ(U32(f, opt + 16), 0x1000u);    // AddressOfEntryPoint: the .text section
  EXPECT_EQ(U32(f, opt + 28), 0x400000u);  // ImageBase
  EXPECT_EQ(U32(f, opt + 32), 0x1000u);    // SectionAlignment
  EXPECT_EQ(U32(f, opt + 36), 0x200u);     // FileAlignment
  EXPECT_EQ(U32(f, opt + 56), 0x3000u);    // SizeOfImage
  EXPECT_EQ(U32(f, opt + 60), 0x200u);     // SizeOfHeaders
  EXPECT_EQ(U16(f, opt + 68), 2);          // Subsystem: GUI
  EXPECT_EQ(U32(f, opt + 92), 16u);        // NumberOfRvaAndSizes
}

TEST(WritePeImage, SectionTablePlacesTheResourceSection) {
  const Bytes text = {0x31, 0xC0, 0xC3};
  const Bytes data(600, 0xDD);
  const struct {
    const char* label;
    std::uint32_t forcedRva, forcedRaw;
    std::optional<std::uint32_t> directoryAddress;
    SectionHeader rsrc;
    std::uint32_t directoryWritten;
  } cases[] = {
      {"next free addresses", 0, 0, {}, {".rsrc", 0, 0x3000, 0x200, 0x800}, 0x3000},
      {"installer's own layout",
       0x18000,
       0xD000,
       {},
       {".rsrc", 0, 0x18000, 0x200, 0xD000},
       0x18000},
      {"directory elsewhere",
       0x18000,
       0xD000,
       0x5000,
       {".rsrc", 0, 0x18000, 0x200, 0xD000},
       0x5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pack::PeLayout layout;
    layout.sectionsBefore = {{".text", text}, {".data", data}};
    layout.resourceVirtualAddress = c.forcedRva;
    layout.resourceRawOffset = c.forcedRaw;
    layout.resourceDirectoryAddress = c.directoryAddress;
    layout.resources = {{std::uint16_t{10}, std::uint16_t{1}, 0x0409, {7, 7, 7}}};
    const Bytes f = pack::WritePeImage(layout);

    const std::vector<SectionHeader> sections = Sections(f);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0], (SectionHeader{".text", 3, 0x1000, 0x200, 0x200}));
    EXPECT_EQ(sections[1], (SectionHeader{".data", 600, 0x2000, 0x400, 0x400}));
    SectionHeader expected = c.rsrc;
    expected.virtualSize = sections[2].virtualSize;  // the tree's size, checked below
    EXPECT_EQ(sections[2], expected);
    EXPECT_EQ(Slice(f, 0x200, 3), text);
    EXPECT_EQ(Slice(f, 0x400, 600), data);
    EXPECT_EQ(f.size(), c.rsrc.rawOffset + 0x200u);
    EXPECT_EQ(Raw(f, 0x800, c.rsrc.rawOffset - 0x800), std::string(c.rsrc.rawOffset - 0x800, '\0'));

    const std::size_t opt = NtHeaders(f) + 24;
    EXPECT_EQ(U32(f, opt + 56), c.rsrc.virtualAddress + 0x1000);  // SizeOfImage
    EXPECT_EQ(U32(f, opt + 96 + 16), c.directoryWritten);
    EXPECT_EQ(U32(f, opt + 96 + 20), sections[2].virtualSize);
    EXPECT_EQ(ReadResourceTree(f), (std::vector<Leaf>{{"#10", "#1", 0x0409, {7, 7, 7}}}));
  }
}

TEST(WritePeImage, ResourceTreeIsInTreeOrder) {
  // Listed out of order. Byte order would put "B" and "_Z" before "a", and
  // "Zed" before "abc"; the tree compares upper-cased names.
  pack::PeLayout layout;
  layout.resourceVirtualAddress = 0x18000;
  layout.resourceRawOffset = 0xD000;
  layout.resources = {
      {std::uint16_t{14}, std::uint16_t{101}, 0x0409, {1}},
      {std::uint16_t{3}, std::uint16_t{2}, 0x0409, {2, 2}},
      {std::uint16_t{3}, std::uint16_t{1}, 0x0409, {3, 3, 3}},
      {std::uint16_t{3}, std::uint16_t{1}, 0x0407, {4}},
      {"B", std::uint16_t{5}, 0x0409, {5}},
      {"a", std::uint16_t{7}, 0x0409, {6}},
      {"a", "Zed", 0x0409, {7}},
      {"a", "abc", 0x0409, {8, 8, 8, 8, 8}},
      {"_Z", std::uint16_t{1}, 0x0409, {9}},
  };
  const Bytes f = pack::WritePeImage(layout);

  const std::vector<Leaf> expected = {
      {"a", "abc", 0x0409, {8, 8, 8, 8, 8}},
      {"a", "Zed", 0x0409, {7}},
      {"a", "#7", 0x0409, {6}},
      {"B", "#5", 0x0409, {5}},
      {"_Z", "#1", 0x0409, {9}},
      {"#3", "#1", 0x0407, {4}},
      {"#3", "#1", 0x0409, {3, 3, 3}},
      {"#3", "#2", 0x0409, {2, 2}},
      {"#14", "#101", 0x0409, {1}},
  };
  EXPECT_EQ(ReadResourceTree(f), expected);
  // The installer's walk lands on the first resource's bytes.
  EXPECT_EQ(Slice(f, LocatePayload(f), 5), (Bytes{8, 8, 8, 8, 8}));
}

TEST(WritePeImage, NoResourcesGiveAnEmptyRootDirectory) {
  const Bytes f = pack::WritePeImage({});
  const SectionHeader rsrc = ResourceSection(f);
  EXPECT_EQ(rsrc.virtualSize, 16u);
  EXPECT_EQ(Raw(f, rsrc.rawOffset, 16), std::string(16, '\0'));
  EXPECT_TRUE(ReadResourceTree(f).empty());
}

TEST(WritePeImage, RefusesLayoutsThatCannotBeWritten) {
  const Bytes r = {1};
  const struct {
    const char* label;
    std::function<void(pack::PeLayout&)> change;
  } cases[] = {
      // .text takes raw 0x200..0x600 and addresses 0x1000..0x2000.
      {"raw offset inside .text", [](auto& l) { l.resourceRawOffset = 0x400; }},
      {"address inside .text", [](auto& l) { l.resourceVirtualAddress = 0x1000; }},
      {"unaligned raw offset", [](auto& l) { l.resourceRawOffset = 0xD010; }},
      {"unaligned address", [](auto& l) { l.resourceVirtualAddress = 0x18010; }},
      {"section name of 9 bytes", [](auto& l) { l.sectionsBefore[0].name = ".textdata"; }},
      {"resource section name of 9 bytes", [](auto& l) { l.resourceSectionName = ".rsrcdata"; }},
      {"same resource twice",
       [&](auto& l) {
         l.resources.push_back({std::uint16_t{3}, std::uint16_t{1}, 0x0409, r});
       }},
      {"names that differ only in case",
       [&](auto& l) {
         l.resources.push_back({"Icon", std::uint16_t{1}, 0x0409, r});
         l.resources.push_back({"ICON", std::uint16_t{2}, 0x0409, r});
       }},
      {"empty name",
       [&](auto& l) {
         l.resources.push_back({"", std::uint16_t{1}, 0x0409, r});
       }},
  };
  for (const auto& c : cases) {
    pack::PeLayout layout;
    layout.sectionsBefore = {{".text", Bytes(0x300, 0xC3)}};
    layout.resources = {{std::uint16_t{3}, std::uint16_t{1}, 0x0409, r}};
    ASSERT_NO_THROW(pack::WritePeImage(layout)) << "unchanged layout for " << c.label;
    c.change(layout);
    EXPECT_THROW(pack::WritePeImage(layout), std::invalid_argument) << c.label;
  }
}

// ---------------------------------------------------------------------------
// Installer file

TEST(WriteInstallerFile, PayloadComesFirstAndEntriesLieAtTheirOffsets) {
  using Storage = pack::InstallerEntry::Storage;
  const Bytes program = BytesOf("MZ a screen saver");
  const Bytes repeated(2000, 'r');
  const Bytes single = {0x42};
  const Bytes spaces(4000, ' ');
  pack::InstallerLayout layout;
  layout.text = "Hello";
  layout.title = "Saver";
  layout.numberingBase = 7;
  layout.entries = {
      {program, Storage::Stored, "", '_'},        {repeated, Storage::Compressed, "", '_'},
      {single, Storage::Compressed, "", '_'},  // compressed even though it grows
      {single, Storage::Smaller, "ONE.WAV", '_'}, {spaces, Storage::Smaller, "ABCDEFGHIJKLMNO", 0},
  };
  layout.otherResources = {
      {std::uint16_t{24}, std::uint16_t{1}, 0x0409, BytesOf("<manifest/>")},
      {std::uint16_t{14}, std::uint16_t{101}, 0x0409, {1, 2}},
      {std::uint16_t{5}, std::uint16_t{103}, 0x0409, {3, 4}},
      {"REGISTRY", std::uint16_t{1}, 0x0409, {5}},
  };
  const Bytes f = pack::WriteInstallerFile(layout);

  const std::vector<SectionHeader> sections = Sections(f);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].name, ".text");
  EXPECT_EQ(sections[1].name, ".rsrc");
  const std::vector<Leaf> tree = ReadResourceTree(f);
  ASSERT_EQ(tree.size(), 5u);
  EXPECT_EQ(tree[0].type, "PAYLOAD");
  EXPECT_EQ(tree[0].name, "#1");
  EXPECT_EQ(tree[0].language, 0x0409);
  EXPECT_EQ(tree[1], (Leaf{"REGISTRY", "#1", 0x0409, {5}}));
  EXPECT_EQ(tree[2], (Leaf{"#5", "#103", 0x0409, {3, 4}}));
  EXPECT_EQ(tree[3], (Leaf{"#14", "#101", 0x0409, {1, 2}}));
  EXPECT_EQ(tree[4], (Leaf{"#24", "#1", 0x0409, BytesOf("<manifest/>")}));

  // Read the catalogue where the installer finds it.
  const std::size_t p = LocatePayload(f);
  EXPECT_EQ(Slice(f, p, tree[0].data.size()), tree[0].data);
  ASSERT_EQ(U16(f, p), 5);
  EXPECT_EQ(Raw(f, p + 2, 5), "Hello");
  EXPECT_EQ(Raw(f, p + 7, 6), std::string("Saver\0", 6));
  EXPECT_EQ(U16(f, p + 267), 7);
  const struct {
    Bytes stored;
    std::uint32_t decodedSize;
  } expected[] = {
      {program, 0}, {pack::EncodeLzhuf(repeated), 2000}, {pack::EncodeLzhuf(single), 1},
      {single, 0},  {pack::EncodeLzhuf(spaces), 4000},
  };
  std::size_t next = sections[1].rawOffset + sections[1].rawSize;  // the end of the image
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const Record record = ReadRecord(f, p + 269 + 28 * i);
    EXPECT_EQ(record.dataOffset, next);
    EXPECT_EQ(record.storedSize, expected[i].stored.size());
    EXPECT_EQ(record.decodedSize, expected[i].decodedSize);
    EXPECT_EQ(Slice(f, record.dataOffset, record.storedSize), expected[i].stored);
    EXPECT_EQ(record.name, (layout.entries[i].name + std::string(15, '\0')).substr(0, 15));
    EXPECT_EQ(record.kind, layout.entries[i].kind);
    next = record.dataOffset + record.storedSize;
  }
  EXPECT_EQ(ReadRecord(f, p + 269 + 28 * 5).storedSize, 0u);
  EXPECT_EQ(f.size(), next);
}

TEST(WriteInstallerFile, RefusesWhatTheInstallerWouldMisread) {
  using Storage = pack::InstallerEntry::Storage;
  const struct {
    const char* label;
    std::function<void(pack::InstallerLayout&)> change;
  } cases[] = {
      {"empty stored entry",
       [](auto& l) {
         l.entries.push_back({{}, Storage::Stored, "", '_'});
       }},
      {"empty entry to compress",
       [](auto& l) {
         l.entries.push_back({{}, Storage::Smaller, "", '_'});
       }},
      {"named type before the payload's",
       [](auto& l) {
         l.otherResources.push_back({"ICONS", std::uint16_t{1}, 0x0409, {1}});
       }},
      {"the payload's type in other case",
       [](auto& l) {
         l.otherResources.push_back({"payload", std::uint16_t{2}, 0x0409, {1}});
       }},
      {"the payload's type itself",
       [](auto& l) {
         l.otherResources.push_back({"PAYLOAD", std::uint16_t{2}, 0x0409, {1}});
       }},
  };
  for (const auto& c : cases) {
    pack::InstallerLayout layout;
    layout.entries = {{{1, 2, 3}, Storage::Stored, "", '_'}};
    ASSERT_NO_THROW(pack::WriteInstallerFile(layout)) << "unchanged layout for " << c.label;
    c.change(layout);
    EXPECT_THROW(pack::WriteInstallerFile(layout), std::invalid_argument) << c.label;
  }
}

}  // namespace
