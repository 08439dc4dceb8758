// The locator on small PE32 files made by the packer's writer: which resource
// it takes, how it finds the resource section, and where it refuses.
#include "payload/payload_locator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "packer/lib/pe_image_writer.h"
#include "platform/host/machine.h"
#include "support/machine_fixture.h"

namespace {

using pack::PeLayout;
using pack::Resource;
using test::Bytes;

pack::Resource MakeResource(pack::ResourceId type, pack::ResourceId name, const std::string& data) {
  return Resource{std::move(type), std::move(name), 0x0409, test::BytesOf(data)};
}

PeLayout SmallImage() {
  PeLayout layout;
  layout.sectionsBefore.push_back({".text", Bytes(64, 0xC3)});
  return layout;
}

std::size_t Find(const Bytes& haystack, const std::string& needle) {
  const auto at = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
  return static_cast<std::size_t>(at - haystack.begin());
}

class PayloadLocatorTest : public test::MachineTest {
 protected:
  // The first `size` bytes at the handle, closing it.
  std::string ReadAndClose(HFILE file, UINT size) {
    std::string bytes(size, '\0');
    bytes.resize(_lread(file, bytes.data(), size));
    _lclose(file);
    return bytes;
  }
};

TEST_F(PayloadLocatorTest, TakesTheFirstResourceInTreeOrder) {
  struct Case {
    const char* name;
    std::vector<Resource> resources;
    const char* expected;
  };
  const Case cases[] = {
      {"named type before numbered ones, wherever it is listed",
       {MakeResource(std::uint16_t{3}, std::uint16_t{101}, "icon"),
        MakeResource(std::uint16_t{5}, std::uint16_t{103}, "dialog"),
        MakeResource(std::string("PAYLOAD"), std::uint16_t{1}, "the payload")},
       "the payload"},
      {"no named type: the lowest numbered type's first resource",
       {MakeResource(std::uint16_t{5}, std::uint16_t{104}, "dialog 104"),
        MakeResource(std::uint16_t{5}, std::uint16_t{103}, "dialog 103"),
        MakeResource(std::uint16_t{24}, std::uint16_t{1}, "manifest")},
       "dialog 103"},
      {"named before numbered at the name level too",
       {MakeResource(std::uint16_t{10}, std::uint16_t{1}, "by number"),
        MakeResource(std::uint16_t{10}, std::string("FIRST"), "by name")},
       "by name"},
  };
  for (const Case& c : cases) {
    PeLayout layout = SmallImage();
    layout.resources = c.resources;
    InstallProgramFile(pack::WritePeImage(layout));
    const HFILE file = OpenPayload();
    ASSERT_NE(file, HFILE_ERROR) << c.name;
    EXPECT_EQ(ReadAndClose(file, static_cast<UINT>(std::strlen(c.expected))), c.expected) << c.name;
  }
}

// The section is found by its name; the optional header's resource data
// directory is not consulted. A name of 8 characters has no terminator and
// never equals ".rsrc".
TEST_F(PayloadLocatorTest, ResourceSectionFoundByName) {
  struct Case {
    const char* sectionName;
    std::optional<std::uint32_t> directoryAddress;
    bool found;
  };
  const Case cases[] = {{".rsrc", std::nullopt, true},
                        {".rsrc", 0x1000, true},
                        {".rsrc", 0, true},
                        {".rsrcXYZ", std::nullopt, false},
                        {".rsrc1", std::nullopt, false},
                        {".RSRC", std::nullopt, false},
                        {".rsr", std::nullopt, false}};
  for (const Case& c : cases) {
    PeLayout layout = SmallImage();
    layout.resourceSectionName = c.sectionName;
    layout.resourceDirectoryAddress = c.directoryAddress;
    layout.resources = {MakeResource(std::string("PAYLOAD"), std::uint16_t{1}, "payload")};
    InstallProgramFile(pack::WritePeImage(layout));
    const HFILE file = OpenPayload();
    EXPECT_EQ(file != HFILE_ERROR, c.found) << c.sectionName;
    if (file != HFILE_ERROR) {
      EXPECT_EQ(ReadAndClose(file, 7), "payload") << c.sectionName;
    }
  }
}

// Only the first NumberOfSections headers are searched, even when a
// resource section's header follows them.
TEST_F(PayloadLocatorTest, SearchEndsAfterNumberOfSections) {
  PeLayout layout = SmallImage();
  layout.resources = {MakeResource(std::string("PAYLOAD"), std::uint16_t{1}, "payload")};
  Bytes image = pack::WritePeImage(layout);
  InstallProgramFile(image);
  const HFILE whole = OpenPayload();
  ASSERT_NE(whole, HFILE_ERROR);
  _lclose(whole);

  const std::size_t lfanew = image[60] + 256u * image[61];
  image[lfanew + 6] = 1;  // NumberOfSections: .text only
  image[lfanew + 7] = 0;
  InstallProgramFile(image);
  EXPECT_EQ(OpenPayload(), HFILE_ERROR);
}

// The payload's address becomes a file offset by the resource section's own
// VirtualAddress and PointerToRawData.
TEST_F(PayloadLocatorTest, AddressToFileOffset) {
  PeLayout layout = SmallImage();
  layout.resourceVirtualAddress = 0x18000;
  layout.resourceRawOffset = 0xD000;
  layout.resources = {MakeResource(std::uint16_t{3}, std::uint16_t{101}, "icon bytes"),
                      MakeResource(std::string("PAYLOAD"), std::uint16_t{1}, "payload bytes")};
  const Bytes image = pack::WritePeImage(layout);
  InstallProgramFile(image);
  const HFILE file = OpenPayload();
  ASSERT_NE(file, HFILE_ERROR);
  const LONG position = _llseek(file, 0, FILE_CURRENT);
  EXPECT_GT(position, 0xD000);
  EXPECT_EQ(static_cast<std::size_t>(position), Find(image, "payload bytes"));
  EXPECT_EQ(ReadAndClose(file, 13), "payload bytes");
}

TEST_F(PayloadLocatorTest, TwoHandlesAreIndependent) {
  PeLayout layout = SmallImage();
  layout.resources = {MakeResource(std::string("PAYLOAD"), std::uint16_t{1}, "0123456789")};
  InstallProgramFile(pack::WritePeImage(layout));
  const HFILE first = OpenPayload();
  const HFILE second = OpenPayload();
  ASSERT_NE(first, HFILE_ERROR);
  ASSERT_NE(second, HFILE_ERROR);
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadAndClose(first, 6), "012345");
  EXPECT_EQ(ReadAndClose(second, 3), "012");
}

// A missing program path or file, and a file that ends inside the headers or
// the resource tree, give HFILE_ERROR and leave nothing open.
TEST_F(PayloadLocatorTest, NoPayloadToBeHad) {
  EXPECT_EQ(OpenPayload(), HFILE_ERROR) << "no program path";
  sim::SetModuleFileName("C:\\SETUP\\MISSING.EXE");
  EXPECT_EQ(OpenPayload(), HFILE_ERROR) << "no such file";

  PeLayout layout = SmallImage();
  layout.resources = {MakeResource(std::string("PAYLOAD"), std::uint16_t{1}, "payload")};
  const Bytes image = pack::WritePeImage(layout);
  const std::size_t payloadAt = Find(image, "payload");
  for (const std::size_t length : {std::size_t{0}, std::size_t{40}, std::size_t{100},
                                   std::size_t{0x180}, std::size_t{payloadAt - 40}}) {
    InstallProgramFile(Bytes(image.begin(), image.begin() + static_cast<long>(length)));
    EXPECT_EQ(OpenPayload(), HFILE_ERROR) << "file cut at " << length;
  }
  std::string longPath = "C:\\" + std::string(252, 'A') + ".EXE";
  sim::SetModuleFileName(longPath);
  EXPECT_EQ(OpenPayload(), HFILE_ERROR) << "a path longer than the locator's buffer";
}

}  // namespace
