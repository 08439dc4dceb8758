// Packing an installer into a stub: stubs laid out the way the mingw linker
// lays out the installer program (code and data, the resource section with the
// program's icons, dialogs and manifest, relocations and a COFF symbol table
// behind it), made here by WritePeImage and packed, then read back three ways:
// the resource tree by the packer's reader against the resources the stub was
// made of, the headers by the small readers below, and the payload and entries
// by the installer's own locator, catalogue walk and decoder.
#include "packer/lib/stub_packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "decode/entry_extraction.h"
#include "packer/lib/bytes.h"
#include "packer/lib/pe_image_writer.h"
#include "packer/lib/pe_reader.h"
#include "payload/payload.h"
#include "platform/files.h"
#include "support/machine_fixture.h"

namespace pack {
// Failure messages print resources by their identity and size.
void PrintTo(const Resource& r, std::ostream* os) {
  auto id = [](const ResourceId& v) {
    return v.index() == 0 ? "#" + std::to_string(std::get<0>(v)) : "\"" + std::get<1>(v) + "\"";
  };
  *os << "{" << id(r.type) << ", " << id(r.name) << ", 0x" << std::hex << r.language << std::dec
      << ", " << r.data.size() << " bytes, code page " << r.codePage << "}";
}
}  // namespace pack

namespace {

using pack::AlignUp;
using pack::PutU32;
using pack::Resource;
using test::Bytes;
using Storage = pack::InstallerEntry::Storage;

std::uint16_t U16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

std::uint32_t U32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}

Bytes Slice(const Bytes& b, std::size_t at, std::size_t size) {
  if (at + size > b.size()) throw std::out_of_range("slice past the end of the file");
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
               b.begin() + static_cast<std::ptrdiff_t>(at + size));
}

// Header offsets of the images WritePeImage makes (NT headers at 0x40).
std::size_t FileHeader(const Bytes& f) {
  return U32(f, 0x3C) + 4;
}
std::size_t OptionalHeader(const Bytes& f) {
  return FileHeader(f) + 20;
}
std::size_t Directory(const Bytes& f, std::size_t index) {
  return OptionalHeader(f) + 96 + 8 * index;
}

struct SectionHeader {
  std::string name;
  std::uint32_t virtualSize, virtualAddress, rawSize, rawOffset, characteristics;
  bool operator==(const SectionHeader&) const = default;
};

std::ostream& operator<<(std::ostream& os, const SectionHeader& s) {
  return os << "{\"" << s.name << "\" vsize 0x" << std::hex << s.virtualSize << " va 0x"
            << s.virtualAddress << " rawsize 0x" << s.rawSize << " raw 0x" << s.rawOffset
            << std::dec << "}";
}

std::vector<SectionHeader> Sections(const Bytes& f) {
  std::vector<SectionHeader> out;
  const std::size_t table = OptionalHeader(f) + 224;
  for (std::size_t i = 0; i < U16(f, FileHeader(f) + 2); ++i) {
    const std::size_t at = table + 40 * i;
    std::string name(f.begin() + static_cast<std::ptrdiff_t>(at),
                     f.begin() + static_cast<std::ptrdiff_t>(at + 8));
    name.resize(std::min(name.find('\0'), name.size()));
    out.push_back(
        {name, U32(f, at + 8), U32(f, at + 12), U32(f, at + 16), U32(f, at + 20), U32(f, at + 36)});
  }
  return out;
}

const SectionHeader& Named(const std::vector<SectionHeader>& sections, const std::string& name) {
  for (const SectionHeader& s : sections) {
    if (s.name == name) return s;
  }
  throw std::runtime_error("no section " + name);
}

// The checksum as the platform defines it, written out here on its own: the
// sum of the file's little-endian 16-bit words with each carry added back in,
// the CheckSum field counted as zero, plus the file's length.
std::uint32_t ExpectedChecksum(Bytes file) {
  const auto length = static_cast<std::uint32_t>(file.size());
  PutU32(file, OptionalHeader(file) + 64, 0);
  if (file.size() % 2 != 0) file.push_back(0);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < file.size(); i += 2) {
    sum += U16(file, i);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return static_cast<std::uint32_t>(sum) + length;
}

// The stub's resources, in the order of the tree that a resource compiler
// would write: a named type (after "PAYLOAD"), then types by number; within a
// type names before numbers, a non-ASCII name after the ASCII ones; languages
// ascending. Code pages as a compiler gives them.
std::vector<Resource> StubResources() {
  return {
      {"ZDATA", std::uint16_t{1}, 0x0409, test::BytesOf("named type data"), 0},
      {std::uint16_t{3}, std::uint16_t{1}, 0x0409, test::PseudoRandomBytes(744, 3), 0},
      {std::uint16_t{3}, std::uint16_t{2}, 0x0409, test::PseudoRandomBytes(296, 4), 0},
      {std::uint16_t{5}, "ABOUT", 0x0409, test::BytesOf("about dialog"), 1252},
      {std::uint16_t{5},
       "\xC3\x9C"
       "BER",
       0x0409, test::BytesOf("dialog named in UTF-16"), 1252},
      {std::uint16_t{5}, std::uint16_t{103}, 0x0407, test::BytesOf("Installationsdialog"), 1252},
      {std::uint16_t{5}, std::uint16_t{103}, 0x0409, test::BytesOf("installation dialog"), 1252},
      {std::uint16_t{5}, std::uint16_t{104}, 0x0409, test::BytesOf("closing dialog"), 1252},
      {std::uint16_t{5}, std::uint16_t{106}, 0x0409, test::BytesOf("text dialog, 1009"), 1252},
      {std::uint16_t{14}, std::uint16_t{101}, 0x0409, Bytes{0, 0, 1, 0, 2, 0, 1, 0, 2, 0}, 0},
      {std::uint16_t{24}, std::uint16_t{1}, 0x0409, test::BytesOf("<assembly>...</assembly>"), 0},
  };
}

struct StubShape {
  bool relocationsAfter = false;  // a .reloc section behind .rsrc, as mingw links
  bool symbolTable = false;       // a COFF symbol table and string table behind the sections
  bool dataSections = false;      // .data and .rdata too, which fill the headers' 0x200 bytes
};

const Bytes kSymbols = test::PseudoRandomBytes(2 * 18, 9);
const Bytes kStrings = {22,  0,   0,   0,   '.', 'd', 'e', 'b', 'u', 'g', '_',
                        'i', 'n', 'f', 'o', 0,   'm', 'a', 'i', 'n', 0,   0};

Bytes MakeStub(const StubShape& shape, std::vector<Resource> resources = StubResources()) {
  pack::PeLayout layout;
  layout.sectionsBefore.push_back({".text", test::PseudoRandomBytes(700, 1)});
  if (shape.dataSections) {
    layout.sectionsBefore.push_back({".data", test::PseudoRandomBytes(90, 2)});
    layout.sectionsBefore.push_back({".rdata", test::PseudoRandomBytes(50, 6)});
  }
  if (shape.relocationsAfter)
    layout.sectionsAfter.push_back({".reloc", test::PseudoRandomBytes(300, 5)});
  layout.resources = std::move(resources);
  Bytes stub = pack::WritePeImage(layout);
  if (shape.symbolTable) {
    PutU32(stub, FileHeader(stub) + 8, static_cast<std::uint32_t>(stub.size()));
    PutU32(stub, FileHeader(stub) + 12, 2);
    stub.insert(stub.end(), kSymbols.begin(), kSymbols.end());
    stub.insert(stub.end(), kStrings.begin(), kStrings.end());
  }
  return stub;
}

pack::InstallerLayout Layout() {
  pack::InstallerLayout layout;
  layout.text = std::string(3000, 't') + " the licence";
  layout.title = "Aquarium";
  layout.numberingBase = 12;
  layout.entries = {
      {test::BytesOf(std::string(4000, 'S') + "saver"), Storage::Smaller, "", '_'},
      {test::PseudoRandomBytes(1500, 7), Storage::Smaller, "", '_'},
      {test::BytesOf("uninstaller"), Storage::Stored, "", '_'},
      {test::BytesOf(std::string(9000, 'w')), Storage::Compressed, "fish.wav", 'k'},
  };
  return layout;
}

class StubPackerTest : public test::MachineTest {
 protected:
  // Every entry's installed bytes as the installer extracts them from the
  // program file on the machine: stored ones read at their offset, compressed
  // ones through the decoder. Also gives the title and numbering base.
  std::vector<Bytes> ExtractAll(const Bytes& installer, std::string* title, WORD* numberingBase) {
    InstallProgramFile(installer);
    char buffer[TitleBufferSize] = {};
    ReadTitle(buffer);
    *title = buffer;
    std::vector<CatalogueEntry> records;
    const HFILE payload = OpenCatalogue(numberingBase);
    if (payload == HFILE_ERROR) return {};
    CatalogueEntry entry;
    while (NextCatalogueEntry(payload, &entry)) records.push_back(entry);
    _lclose(payload);
    std::vector<Bytes> files;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const CatalogueEntry& r = records[i];
      if (r.decodedSize == 0) {
        files.push_back(Slice(installer, r.dataOffset, r.storedSize));
        continue;
      }
      const std::string target = "C:\\OUT" + std::to_string(i) + ".BIN";
      EXPECT_EQ(
          DecodeEntryToFile(nullptr, r.dataOffset, r.decodedSize, r.storedSize, target.c_str()), 1);
      files.push_back(ReadMachineFile(target));
    }
    return files;
  }
};

TEST_F(StubPackerTest, KeepsTheStubAndPutsThePayloadFirst) {
  const struct {
    const char* label;
    StubShape shape;
    bool moves;  // .rsrc goes behind the last section
  } cases[] = {
      {".rsrc last: rewritten in place", {}, false},
      {".reloc behind .rsrc: the tree moves", {.relocationsAfter = true}, true},
      {".rsrc last, symbol table behind it", {.symbolTable = true}, false},
      {".reloc and symbol table behind .rsrc",
       {.relocationsAfter = true, .symbolTable = true},
       true},
  };
  const pack::InstallerLayout layout = Layout();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FreshMachine();
    const Bytes stub = MakeStub(c.shape);
    const Bytes out = pack::PackIntoStub(stub, layout);

    // Every resource of the stub, byte-exact and in tree order, behind the payload.
    const std::vector<Resource> tree = pack::ReadPeResources(out);
    ASSERT_EQ(tree.size(), StubResources().size() + 1);
    EXPECT_EQ(tree[0].type, pack::ResourceId(std::string("PAYLOAD")));
    EXPECT_EQ(tree[0].name, pack::ResourceId(std::uint16_t{1}));
    EXPECT_EQ(tree[0].language, 0x0409);
    EXPECT_EQ(std::vector<Resource>(tree.begin() + 1, tree.end()), StubResources());

    // The installer finds the payload and extracts every entry byte-exact.
    std::string title;
    WORD numberingBase = 0;
    const std::vector<Bytes> files = ExtractAll(out, &title, &numberingBase);
    EXPECT_EQ(title, "Aquarium");
    EXPECT_EQ(numberingBase, 12);
    ASSERT_EQ(files.size(), layout.entries.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(files[i], layout.entries[i].bytes) << "entry " << i;
    }

    // Sections: all but the resource section as they were, data included.
    const std::vector<SectionHeader> before = Sections(stub);
    const std::vector<SectionHeader> after = Sections(out);
    ASSERT_EQ(after.size(), before.size() + (c.moves ? 1 : 0));
    const SectionHeader& oldRsrc = Named(before, ".rsrc");
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i].name == ".rsrc") continue;
      EXPECT_EQ(after[i], before[i]);
      EXPECT_EQ(Slice(out, after[i].rawOffset, after[i].rawSize),
                Slice(stub, before[i].rawOffset, before[i].rawSize))
          << before[i].name;
    }
    const SectionHeader& rsrc = after.back();
    EXPECT_EQ(rsrc.name, ".rsrc");
    EXPECT_EQ(rsrc.characteristics, oldRsrc.characteristics);
    EXPECT_EQ(rsrc.rawSize, AlignUp(rsrc.virtualSize, 0x200));
    if (c.moves) {
      // The old section keeps its place in memory under another name, emptied.
      const std::size_t old = static_cast<std::size_t>(&oldRsrc - before.data());
      SectionHeader retired = oldRsrc;
      retired.name = ".oldrsrc";
      EXPECT_EQ(after[old], retired);
      EXPECT_EQ(Slice(out, retired.rawOffset, retired.rawSize), Bytes(retired.rawSize, 0));
      const SectionHeader& last = before.back();
      EXPECT_EQ(rsrc.virtualAddress, last.virtualAddress + AlignUp(last.virtualSize, 0x1000));
      EXPECT_EQ(rsrc.rawOffset, last.rawOffset + last.rawSize);
    } else {
      EXPECT_EQ(rsrc.virtualAddress, oldRsrc.virtualAddress);
      EXPECT_EQ(rsrc.rawOffset, oldRsrc.rawOffset);
    }

    // Headers that follow the resource section.
    const std::size_t opt = OptionalHeader(out);
    EXPECT_EQ(U32(out, opt + 56), rsrc.virtualAddress + AlignUp(rsrc.virtualSize, 0x1000));
    EXPECT_EQ(U32(out, opt + 8),
              U32(stub, opt + 8) - (c.moves ? 0 : oldRsrc.rawSize) + rsrc.rawSize);
    EXPECT_EQ(U32(out, Directory(out, 2)), rsrc.virtualAddress);
    EXPECT_EQ(U32(out, Directory(out, 2) + 4), rsrc.virtualSize);
    EXPECT_EQ(U32(out, opt + 64), ExpectedChecksum(out));
    EXPECT_NE(U32(out, opt + 64), 0u);

    // What lies behind the sections: the symbol table, then the entries.
    std::size_t imageEnd = rsrc.rawOffset + rsrc.rawSize;
    if (c.shape.symbolTable) {
      EXPECT_EQ(U32(out, FileHeader(out) + 8), imageEnd);
      EXPECT_EQ(U32(out, FileHeader(out) + 12), 2u);
      EXPECT_EQ(Slice(out, imageEnd, kSymbols.size()), kSymbols);
      EXPECT_EQ(Slice(out, imageEnd + kSymbols.size(), kStrings.size()), kStrings);
      imageEnd += kSymbols.size() + kStrings.size();
    }
    EXPECT_EQ(U32(tree[0].data, 264 + layout.text.size()), imageEnd) << "first entry's dataOffset";
  }
}

// Stubs the packer must refuse, each with the words its message must hold.
TEST_F(StubPackerTest, RefusesStubsItCannotPackSafely) {
  const Bytes good = MakeStub({});
  const SectionHeader rsrc = Named(Sections(good), ".rsrc");
  // The tree that WritePeImage writes: root at the section's start, its first
  // entry at +16 leading to the first type's directory, and so on down.
  const std::size_t base = rsrc.rawOffset;
  const std::size_t nameDirectory = base + (U32(good, base + 20) & 0x7FFFFFFF);
  const std::size_t languageDirectory = base + (U32(good, nameDirectory + 20) & 0x7FFFFFFF);
  const std::size_t firstLanguage = languageDirectory + 16;
  const std::size_t dataEntry = base + U32(good, firstLanguage + 4);

  pack::InstallerLayout layout = Layout();
  const struct {
    const char* label;
    std::function<Bytes()> stub;
    const char* message;
  } cases[] = {
      {"a text file", [] { return test::BytesOf("just some text, not a program"); }, "MZ"},
      {"no PE signature",
       [&] {
         Bytes s = good;
         s[U32(s, 0x3C)] = 'N';
         return s;
       },
       "PE signature"},
      {"e_lfanew past the end",
       [&] {
         Bytes s = good;
         PutU32(s, 0x3C, 0x7FFFFFF0);
         return s;
       },
       "past the end"},
      {"PE32+ magic",
       [&] {
         Bytes s = good;
         s[OptionalHeader(s)] = 0x0B, s[OptionalHeader(s) + 1] = 0x02;
         return s;
       },
       "PE32+"},
      {"optional header of 240 bytes",
       [&] {
         Bytes s = good;
         s[FileHeader(s) + 16] = 240;
         return s;
       },
       "224"},
      {"x86-64 machine",
       [&] {
         Bytes s = good;
         s[FileHeader(s)] = 0x64, s[FileHeader(s) + 1] = 0x86;
         return s;
       },
       "i386"},
      {"no .rsrc section",
       [] {
         pack::PeLayout l;
         l.sectionsBefore.push_back({".text", Bytes(16, 0xC3)});
         l.resourceSectionName = ".rsrc123";
         l.resources = StubResources();
         return pack::WritePeImage(l);
       },
       "no section named .rsrc"},
      {"a second section named .rsrc",
       [] {
         pack::PeLayout l;
         l.sectionsBefore.push_back({".text", Bytes(16, 0xC3)});
         l.sectionsAfter.push_back({".rsrc", Bytes(32, 0)});
         l.resources = StubResources();
         return pack::WritePeImage(l);
       },
       "two sections named .rsrc"},
      {"signed",
       [] {
         pack::PeLayout l;
         l.sectionsBefore.push_back({".text", Bytes(16, 0xC3)});
         l.resources = StubResources();
         l.certificate = test::PseudoRandomBytes(64, 8);
         return pack::WritePeImage(l);
       },
       "signed"},
      {"an overlay behind the image",
       [&] {
         Bytes s = good;
         s.insert(s.end(), 100, 0xAB);
         return s;
       },
       "overlay"},
      {"truncated in .rsrc", [&] { return Slice(good, 0, rsrc.rawOffset + 0x20); }, "truncated"},
      {"truncated in the headers", [&] { return Slice(good, 0, 0x150); }, "truncated"},
      {"a tree that loops",
       [&] {
         Bytes s = good;
         PutU32(s, base + 20, 0x80000000);  // the first type's directory is the root
         return s;
       },
       "reached twice"},
      {"a subdirectory at the language level",
       [&] {
         Bytes s = good;
         PutU32(s, firstLanguage + 4, 0x80000000 | U32(s, firstLanguage + 4));
         return s;
       },
       "well-formed level 2"},
      {"data outside the section",
       [&] {
         Bytes s = good;
         PutU32(s, dataEntry, rsrc.virtualAddress + 0x100000);
         return s;
       },
       "outside the section"},
      {"a directory entry count that runs past the section",
       [&] {
         Bytes s = good;
         s[base + 14] = 0xFF, s[base + 15] = 0xFF;
         return s;
       },
       "outside the section"},
      {"resource directory naming another place",
       [&] {
         Bytes s = good;
         PutU32(s, Directory(s, 2), 0x5000);
         return s;
       },
       "does not name the .rsrc section"},
      {"no room for another section header",
       [] { return MakeStub({.relocationsAfter = true, .dataSections = true}); }, "no free room"},
      {"a named type before the payload's",
       [] {
         std::vector<Resource> r = StubResources();
         r.insert(r.begin(), {"ICONS", std::uint16_t{1}, 0x0409, {1}, 0});
         return MakeStub({}, r);
       },
       "would come before the payload's type"},
      {"the payload's type already there",
       [] {
         std::vector<Resource> r = StubResources();
         r.insert(r.begin(), {"PAYLOAD", std::uint16_t{1}, 0x0409, {1}, 0});
         return MakeStub({}, r);
       },
       "would come before the payload's type"},
  };
  ASSERT_NO_THROW(pack::PackIntoStub(good, layout));
  for (const auto& c : cases) {
    std::string message = "(packed without an error)";
    try {
      pack::PackIntoStub(c.stub(), layout);
    } catch (const std::invalid_argument& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(c.message), std::string::npos)
        << c.label << ": expected a refusal naming \"" << c.message << "\", got: " << message;
  }
}

}  // namespace

// The progress of the packing: calls in entry order with counts that only
// grow, within large entries too, up to the total of the entries' bytes (a
// last entry whose bytes are stored once already included); the file is the
// one packed without a listener.
TEST_F(StubPackerTest, TellsItsProgressUpToTheTotal) {
  pack::InstallerLayout layout = Layout();
  const std::size_t big = layout.entries.size();
  layout.entries.push_back(
      {test::PseudoRandomBytes(300000, 7), Storage::Compressed, "big.wav", '_'});
  layout.entries.push_back({test::BytesOf("after"), Storage::Stored, "last.jpg", '_'});
  layout.entries.push_back({test::BytesOf("after"), Storage::Stored, "again.jpg", '_'});
  std::uint64_t total = 0;
  for (const pack::InstallerEntry& entry : layout.entries) total += entry.bytes.size();

  const Bytes stub = MakeStub({});
  std::vector<pack::PackProgress> calls;
  const Bytes out = pack::PackIntoStub(
      stub, layout, [&](const pack::PackProgress& progress) { calls.push_back(progress); });
  EXPECT_EQ(out, pack::PackIntoStub(stub, layout));

  ASSERT_FALSE(calls.empty());
  std::size_t callsInBig = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].total, total);
    if (i > 0) {
      EXPECT_GT(calls[i].done, calls[i - 1].done) << "call " << i;
      EXPECT_GE(calls[i].entry, calls[i - 1].entry) << "call " << i;
    }
    if (calls[i].entry == big) ++callsInBig;
  }
  EXPECT_GE(callsInBig, 4u) << "300,000 bytes to compress, told in steps";
  EXPECT_EQ(calls.back().entry, layout.entries.size() - 1);
  EXPECT_EQ(calls.back().done, total);
}
