// Fuzz target: the packer's reader of PE32 images and its packing of an
// installer into a stub, on any stub.
//
// The input is the stub. ReadPeResources and PackIntoStub either refuse it
// with std::invalid_argument or succeed; anything else thrown, or a crash, is
// a fault. A packed file must be what the installer reads: its resource tree
// holds the payload first and every resource of the stub behind it, and the
// installer's own locator and catalogue walk, on the simulated machine, find
// the title, the numbering base and each record with its entry's bytes at
// the offset it gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "packer/lib/installer_writer.h"
#include "packer/lib/pe_reader.h"
#include "packer/lib/stub_packer.h"
#include "payload/payload.h"
#include "platform/host/machine.h"

namespace {

using Storage = pack::InstallerEntry::Storage;

const pack::InstallerLayout& Layout() {
  static const pack::InstallerLayout layout = [] {
    pack::InstallerLayout l;
    l.text = "Read me first.";
    l.title = "Fuzzed Saver";
    l.numberingBase = 7;
    std::string saver;
    for (int i = 0; i < 20; ++i) saver += "saver code ";
    l.entries = {
        {fuzz::Bytes(saver.begin(), saver.end()), Storage::Compressed, "", '_'},
        {fuzz::Bytes{'c', 'o', 'm', 'p'}, Storage::Stored, "", '_'},
        {fuzz::Bytes(300, 'm'), Storage::Smaller, "fish.wav", 'k'},
    };
    return l;
  }();
  return layout;
}

// An entry as an installer file holds it: its record but for the offset, and
// its stored bytes.
struct PackedEntry {
  DWORD storedSize;
  DWORD decodedSize;
  BYTE kind;
  std::string name;
  fuzz::Bytes stored;
  bool operator==(const PackedEntry&) const = default;
};

// The entries of the file that runs on the simulated machine, as the
// installer's own catalogue walk finds them.
std::vector<PackedEntry> EntriesOfProgram(const fuzz::Bytes& file) {
  WORD numberingBase = 0;
  const HFILE catalogue = OpenCatalogue(&numberingBase);
  FUZZ_CHECK(catalogue != HFILE_ERROR);
  FUZZ_CHECK(numberingBase == Layout().numberingBase);
  std::vector<PackedEntry> entries;
  CatalogueEntry entry;
  while (NextCatalogueEntry(catalogue, &entry)) {
    FUZZ_CHECK(std::uint64_t{entry.dataOffset} + entry.storedSize <= file.size());
    const auto from = file.begin() + static_cast<std::ptrdiff_t>(entry.dataOffset);
    entries.push_back({entry.storedSize, entry.decodedSize, entry.kind,
                       std::string(entry.name, strnlen(entry.name, EntryNameSize)),
                       fuzz::Bytes(from, from + static_cast<std::ptrdiff_t>(entry.storedSize))});
  }
  _lclose(catalogue);
  return entries;
}

// The entries that packing the layout gives, whatever the stub: those of the
// test writer's file of it.
const std::vector<PackedEntry>& ExpectedEntries() {
  static const std::vector<PackedEntry> expected = [] {
    const fuzz::Bytes file = pack::WriteInstallerFile(Layout());
    fuzz::StartMachineWithProgram(file.data(), file.size());
    return EntriesOfProgram(file);
  }();
  return expected;
}

bool Contains(const std::vector<pack::Resource>& resources, const pack::Resource& wanted) {
  return std::find(resources.begin(), resources.end(), wanted) != resources.end();
}

void CheckPacked(const fuzz::Bytes& out, const std::vector<pack::Resource>& stubResources) {
  std::vector<pack::Resource> tree;
  try {
    tree = pack::ReadPeResources(out);
  } catch (const std::invalid_argument& refusal) {
    std::fprintf(stderr, "the packed file is refused: %s\n", refusal.what());
    fuzz::Fail(__FILE__, __LINE__, "the packer's reader refuses what the packer wrote");
  }
  FUZZ_CHECK(tree.size() == stubResources.size() + 1);
  FUZZ_CHECK(tree[0].type == pack::ResourceId(Layout().payloadType));
  FUZZ_CHECK(tree[0].name == pack::ResourceId(std::uint16_t{1}));
  const std::vector<pack::Resource> rest(tree.begin() + 1, tree.end());
  for (const pack::Resource& resource : stubResources) FUZZ_CHECK(Contains(rest, resource));

  const std::vector<PackedEntry>& expected = ExpectedEntries();
  fuzz::StartMachineWithProgram(out.data(), out.size());
  char title[TitleBufferSize] = {};
  ReadTitle(title);
  FUZZ_CHECK(Layout().title == title);
  FUZZ_CHECK(EntriesOfProgram(out) == expected);
  FUZZ_CHECK(sim::OpenFileCount() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Bytes stub(data, data + size);
  std::vector<pack::Resource> stubResources;
  try {
    stubResources = pack::ReadPeResources(stub);
  } catch (const std::invalid_argument&) {
    // Refused by the reader; packing reads the tree the same way, so it must
    // refuse too.
    try {
      pack::PackIntoStub(stub, Layout());
    } catch (const std::invalid_argument&) {
      return 0;
    }
    fuzz::Fail(__FILE__, __LINE__, "a stub whose resources cannot be read is packed");
  }

  fuzz::Bytes out;
  try {
    out = pack::PackIntoStub(stub, Layout());
  } catch (const std::invalid_argument&) {
    return 0;
  }
  CheckPacked(out, stubResources);
  return 0;
}
