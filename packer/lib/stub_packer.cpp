// Packing an installer into a real stub: the stub's image copied byte for
// byte, its resource tree rebuilt with the payload first, the fields that
// packing changes patched, and the entries' bytes behind it.
//
// The image is never parsed into a model and written anew; only the fields
// that packing changes are patched, so whatever the linker wrote that this
// code does not understand (imports, TLS, relocations, debug sections)
// reaches the installer file unchanged. The PE32 fields, sizes and flags are
// those of payload/pe_format.h, which the installer's locator reads the same
// file with.
#include "packer/lib/stub_packer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "packer/lib/pe_reader.h"
#include "payload/pe_format.h"

namespace pack {
namespace {

// What the retired resource section is called when the tree moves behind the
// last section: anything but ".rsrc", which the installer looks for.
constexpr std::string_view kRetiredResourceName = ".oldrsrc";

// What a stub may hold behind its sections: a COFF symbol table and the string
// table that follows it (a mingw image that is not stripped has both; the
// string table holds its long section names), which moves along behind the new
// image. Anything else is an overlay.
struct SymbolArea {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

SymbolArea FindSymbolArea(const Bytes& file, const PeImage& image) {
  const std::uint32_t pointer = U32(file, image.fileHeader + pe::PointerToSymbolTableField);
  const std::uint64_t symbols =
      U32(file, image.fileHeader + pe::NumberOfSymbolsField) * std::uint64_t{pe::CoffSymbolSize};
  SymbolArea area;
  std::uint64_t end = image.rawEnd;
  if (pointer != 0) {
    if (pointer < image.rawEnd) {
      Refuse("the COFF symbol table at " + Hex(pointer) + " lies inside the sections' data");
    }
    if (std::any_of(file.begin() + static_cast<std::ptrdiff_t>(image.rawEnd),
                    file.begin() +
                        std::min<std::ptrdiff_t>(pointer, static_cast<std::ptrdiff_t>(file.size())),
                    [](std::uint8_t b) { return b != 0; })) {
      Refuse("the stub holds data between its sections and its COFF symbol table");
    }
    end = pointer + symbols;
    if (end > file.size()) {
      Refuse("the COFF symbol table runs past the end of the file (truncated?)");
    }
    if (end + 4 <= file.size()) {
      const std::uint32_t strings = U32(file, end);
      if (strings < 4 || end + strings > file.size()) {
        Refuse("the COFF string table at " + Hex(end) + " is damaged or truncated");
      }
      end += strings;
    }
    area = {pointer, end - pointer};
  }
  if (end < file.size()) {
    Refuse("the stub carries " + std::to_string(file.size() - end) +
           " bytes behind its image (an overlay: appended data or an earlier payload); "
           "packing would lose them");
  }
  return area;
}

void CheckDirectories(const Bytes& file, const PeImage& image) {
  const std::size_t certificate = image.directory(pe::CertificateDirectoryIndex);
  if (U32(file, certificate + pe::DataDirectoryAddressField) != 0 ||
      U32(file, certificate + pe::DataDirectorySizeField) != 0) {
    Refuse(
        "the stub is signed (it has a certificate table), and packing would break the "
        "signature: pack an unsigned stub and sign the installer file afterwards");
  }
  const PeSection& rsrc = image.rsrc();
  const std::uint32_t resources =
      U32(file, image.directory(pe::ResourceDirectoryIndex) + pe::DataDirectoryAddressField);
  if (resources != rsrc.virtualAddress) {
    Refuse("the resource data directory (" + Hex(resources) +
           ") does not name the .rsrc section (" + Hex(rsrc.virtualAddress) + ")");
  }
  for (std::size_t i = 0; i < pe::DataDirectoryCount; ++i) {
    if (i == pe::ResourceDirectoryIndex || i == pe::CertificateDirectoryIndex) continue;
    const std::uint64_t address = U32(file, image.directory(i) + pe::DataDirectoryAddressField);
    const std::uint64_t size = U32(file, image.directory(i) + pe::DataDirectorySizeField);
    if (size != 0 && address < rsrc.virtualEnd && address + size > rsrc.virtualAddress) {
      Refuse("data directory " + std::to_string(i) +
             " lies inside the .rsrc section, which packing rewrites");
    }
  }
}

// Where the new resource section goes.
struct Placement {
  bool inPlace = false;  // the stub's .rsrc is last: its header is reused
  std::uint32_t virtualAddress = 0;
  std::uint64_t rawOffset = 0;
};

Placement PlaceResourceSection(const Bytes& file, const PeImage& image) {
  const PeSection& rsrc = image.rsrc();
  const PeSection& last = image.sections.back();
  if (image.resource + 1 == image.sections.size() &&
      std::uint64_t{rsrc.rawOffset} + rsrc.rawSize == image.rawEnd) {
    return {true, rsrc.virtualAddress, rsrc.rawOffset};
  }
  // A new header behind the table, in the headers' padding: it must be free.
  const std::size_t slot = image.sectionTable + image.sections.size() * pe::SectionHeaderSize;
  if (image.sections.size() + 1 > 0xFFFF || slot + pe::SectionHeaderSize > image.sizeOfHeaders ||
      std::any_of(file.begin() + static_cast<std::ptrdiff_t>(slot),
                  file.begin() + static_cast<std::ptrdiff_t>(slot + pe::SectionHeaderSize),
                  [](std::uint8_t b) { return b != 0; })) {
    const std::string why =
        image.resource + 1 < image.sections.size()
            ? "section \"" + image.sections[image.resource + 1].name + "\" follows .rsrc"
            : "the data of .rsrc is not the last in the file";
    Refuse(why + ", so the resource tree must move into a new section behind \"" + last.name +
           "\", but the headers have no free room for another section header");
  }
  return {false, static_cast<std::uint32_t>(last.virtualEnd),
          AlignUp(image.rawEnd, image.fileAlignment)};
}

void PutSectionName(Bytes& file, std::size_t header, std::string_view name) {
  std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(header), pe::SectionNameSize, 0);
  std::copy(name.begin(), name.end(), file.begin() + static_cast<std::ptrdiff_t>(header));
}

// The image with `tree` as its resource section at `placement`, and the
// symbol area behind it. The checksum is left for the whole file.
Bytes LayOutImage(const Bytes& stub, const PeImage& image, const Placement& placement,
                  const SymbolArea& symbols, const Bytes& tree) {
  const PeSection& rsrc = image.rsrc();
  const std::uint64_t kept = placement.inPlace ? rsrc.rawOffset : image.rawEnd;
  Bytes out(stub.begin(), stub.begin() + static_cast<std::ptrdiff_t>(kept));

  std::size_t header = rsrc.headerAt;
  if (!placement.inPlace) {
    // The old section keeps its addresses, so the sections stay adjacent in
    // memory, but none of its stale tree.
    std::fill_n(out.begin() + rsrc.rawOffset, rsrc.rawSize, 0);
    header = image.sectionTable + image.sections.size() * pe::SectionHeaderSize;
    std::copy_n(stub.begin() + static_cast<std::ptrdiff_t>(rsrc.headerAt), pe::SectionHeaderSize,
                out.begin() + static_cast<std::ptrdiff_t>(header));
    PutSectionName(out, rsrc.headerAt, kRetiredResourceName);
    PutU16(out, image.fileHeader + pe::NumberOfSectionsField,
           static_cast<std::uint16_t>(image.sections.size() + 1));
  }

  const std::uint64_t rawSize = AlignUp(tree.size(), image.fileAlignment);
  out.resize(static_cast<std::size_t>(placement.rawOffset), 0);
  out.insert(out.end(), tree.begin(), tree.end());
  out.resize(static_cast<std::size_t>(placement.rawOffset + rawSize), 0);
  const auto treeSize = static_cast<std::uint32_t>(tree.size());
  PutU32(out, header + pe::VirtualSizeField, treeSize);
  PutU32(out, header + pe::VirtualAddressField, placement.virtualAddress);
  PutU32(out, header + pe::SizeOfRawDataField, Fit32(rawSize, "resource section size"));
  PutU32(out, header + pe::PointerToRawDataField,
         Fit32(placement.rawOffset, "resource section offset"));

  if (symbols.size != 0) {
    PutU32(out, image.fileHeader + pe::PointerToSymbolTableField,
           Fit32(out.size(), "symbol table offset"));
    const auto from = stub.begin() + static_cast<std::ptrdiff_t>(symbols.offset);
    out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(symbols.size));
  }

  // The resource section is now the last one in memory.
  PutU32(
      out, image.optionalHeader + pe::SizeOfImageField,
      Fit32(placement.virtualAddress + AlignUp(tree.size(), image.sectionAlignment), "image size"));
  if ((rsrc.characteristics & pe::ContainsInitializedData) != 0) {
    const std::uint32_t before = U32(out, image.optionalHeader + pe::SizeOfInitializedDataField);
    const std::uint32_t dropped = placement.inPlace ? std::min(before, rsrc.rawSize) : 0;
    PutU32(out, image.optionalHeader + pe::SizeOfInitializedDataField,
           Fit32(std::uint64_t{before} - dropped + rawSize, "SizeOfInitializedData"));
  }
  const std::size_t resourceDirectory = image.directory(pe::ResourceDirectoryIndex);
  PutU32(out, resourceDirectory + pe::DataDirectoryAddressField, placement.virtualAddress);
  PutU32(out, resourceDirectory + pe::DataDirectorySizeField, treeSize);
  return out;
}
}  // namespace

std::vector<EntryOrigin> PackIntoStub(const Bytes& stub, const InstallerLayout& layout,
                                      InstallerOutput& out, const PackOptions& options) {
  const PeImage image = ParsePeImage(stub);
  CheckDirectories(stub, image);
  const SymbolArea symbols = FindSymbolArea(stub, image);
  std::vector<Resource> resources = ReadResourceTree(stub, image.rsrc());
  resources.insert(resources.end(), layout.otherResources.begin(), layout.otherResources.end());
  CheckPayloadComesFirst(layout.payloadType, resources);
  const Placement placement = PlaceResourceSection(stub, image);
  return AssembleInstallerFile(
      layout, image.optionalHeader + pe::CheckSumField,
      [&](Resource payload) {
        std::vector<Resource> tree;
        tree.reserve(resources.size() + 1);
        tree.push_back(std::move(payload));
        tree.insert(tree.end(), resources.begin(), resources.end());
        return LayOutImage(stub, image, placement, symbols,
                           WriteResourceSection(tree, placement.virtualAddress));
      },
      out, options);
}

Bytes PackIntoStub(const Bytes& stub, const InstallerLayout& layout,
                   const PackProgressCallback& progress) {
  MemoryOutput out;
  PackIntoStub(stub, layout, out, PackOptions{progress});
  return out.Take();
}

}  // namespace pack
