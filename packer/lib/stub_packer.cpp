// Packing an installer into a real stub, and the reader of a PE32 image's
// resource tree that the packing (and the tests) rely on.
//
// The stub comes from outside: every field is tested before it is used, and
// every refusal says what is wrong with the file. The image is never parsed
// into a model and written anew; it is copied byte for byte and only the
// fields that packing changes are patched, so whatever the linker wrote that
// this code does not understand (imports, TLS, relocations, debug sections)
// reaches the installer file unchanged.
//
// The PE32 fields, sizes and flags are those of payload/pe_format.h, which the
// installer's locator reads the same file with.
#include "stub_packer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "payload/pe_format.h"

namespace pack {
namespace {

// What the retired resource section is called when the tree moves behind the
// last section: anything but ".rsrc", which the installer looks for.
constexpr std::string_view kRetiredResourceName = ".oldrsrc";

// Resource tree.

[[noreturn]] void Refuse(const std::string& why) {
  throw std::invalid_argument(why);
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

std::uint32_t Fit32(std::uint64_t value, const char* what) {
  if (value > 0xFFFFFFFFu) Refuse(std::string(what) + " does not fit in 32 bits");
  return static_cast<std::uint32_t>(value);
}

// Reads of fields whose place has been checked already; the bound test is a
// last guard, never the first.
std::uint16_t U16(const Bytes& b, std::uint64_t at) {
  if (at + 2 > b.size()) Refuse("the file ends inside a header (truncated?)");
  const auto i = static_cast<std::size_t>(at);
  return static_cast<std::uint16_t>(b[i] | b[i + 1] << 8);
}

std::uint32_t U32(const Bytes& b, std::uint64_t at) {
  return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}

void PutU16(Bytes& b, std::size_t at, std::uint16_t value) {
  b.at(at) = static_cast<std::uint8_t>(value);
  b.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t value) {
  PutU16(b, at, static_cast<std::uint16_t>(value));
  PutU16(b, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// ---------------------------------------------------------------------------
// Headers

struct Section {
  std::size_t headerAt = 0;  // file offset of its 40-byte header
  std::string name;          // up to the first NUL; 8 bytes when there is none
  std::uint32_t virtualSize = 0;
  std::uint32_t virtualAddress = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawOffset = 0;
  std::uint32_t characteristics = 0;
  std::uint64_t virtualEnd = 0;  // first address past it, SectionAlignment-aligned
};

struct Image {
  std::size_t fileHeader = 0;
  std::size_t optionalHeader = 0;
  std::size_t sectionTable = 0;
  std::uint32_t sectionAlignment = 0;
  std::uint32_t fileAlignment = 0;
  std::uint32_t sizeOfHeaders = 0;
  std::vector<Section> sections;  // in the table's order, which is address order
  std::size_t resource = 0;       // index of the first section named ".rsrc"
  std::uint64_t rawEnd = 0;       // end of the headers and of every section's raw data

  const Section& rsrc() const { return sections[resource]; }
  std::size_t directory(std::size_t index) const {
    return optionalHeader + pe::DataDirectoriesField + pe::DataDirectorySize * index;
  }
};

bool PowerOfTwo(std::uint32_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

Image ParseImage(const Bytes& file) {
  if (file.size() < pe::DosHeaderSize ||
      std::memcmp(file.data(), pe::DosSignature, sizeof pe::DosSignature) != 0) {
    Refuse("not a program file: it does not begin with an MZ header");
  }
  Image image;
  const std::uint64_t nt = U32(file, pe::LfanewField);
  if (nt + pe::SignatureSize + pe::FileHeaderSize + pe::OptionalHeaderSize > file.size()) {
    Refuse("not a PE image: its PE headers at " + Hex(nt) + " lie past the end of the file");
  }
  if (std::memcmp(file.data() + nt, pe::Signature, pe::SignatureSize) != 0) {
    Refuse("not a PE image: there is no PE signature at " + Hex(nt));
  }
  image.fileHeader = static_cast<std::size_t>(nt + pe::SignatureSize);
  image.optionalHeader = image.fileHeader + pe::FileHeaderSize;
  const std::uint16_t magic = U16(file, image.optionalHeader + pe::MagicField);
  if (magic == pe::Pe32PlusMagic) {
    Refuse("a 64-bit (PE32+) image; the installer is a 32-bit PE32 program");
  }
  if (magic != pe::Pe32Magic) {
    Refuse("not a PE32 image: its optional header magic is " + Hex(magic));
  }
  const std::uint16_t machine = U16(file, image.fileHeader + pe::MachineField);
  if (machine != pe::MachineI386) Refuse("not an i386 image: its machine is " + Hex(machine));
  const std::uint16_t optionalSize = U16(file, image.fileHeader + pe::SizeOfOptionalHeaderField);
  if (optionalSize != pe::OptionalHeaderSize) {
    Refuse("an optional header of " + std::to_string(optionalSize) +
           " bytes; the installer reads a PE32 image's 224");
  }
  if (U32(file, image.optionalHeader + pe::NumberOfRvaAndSizesField) != pe::DataDirectoryCount) {
    Refuse("not 16 data directories in the optional header");
  }
  image.sectionAlignment = U32(file, image.optionalHeader + pe::SectionAlignmentField);
  image.fileAlignment = U32(file, image.optionalHeader + pe::FileAlignmentField);
  if (!PowerOfTwo(image.fileAlignment) || image.fileAlignment < 0x200 ||
      image.fileAlignment > 0x10000 || !PowerOfTwo(image.sectionAlignment) ||
      image.sectionAlignment < image.fileAlignment) {
    Refuse("impossible alignments: SectionAlignment " + Hex(image.sectionAlignment) +
           ", FileAlignment " + Hex(image.fileAlignment));
  }
  image.sizeOfHeaders = U32(file, image.optionalHeader + pe::SizeOfHeadersField);
  if (image.sizeOfHeaders > file.size()) Refuse("the file ends inside its headers (truncated?)");

  const std::size_t count = U16(file, image.fileHeader + pe::NumberOfSectionsField);
  if (count == 0) Refuse("an image without sections");
  image.sectionTable = image.optionalHeader + pe::OptionalHeaderSize;
  const std::uint64_t tableEnd = image.sectionTable + count * pe::SectionHeaderSize;
  if (tableEnd > image.sizeOfHeaders) {
    Refuse("the section table runs past the headers' end (SizeOfHeaders " +
           Hex(image.sizeOfHeaders) + ")");
  }

  image.rawEnd = image.sizeOfHeaders;
  bool found = false;
  for (std::size_t i = 0; i < count; ++i) {
    Section s;
    s.headerAt = image.sectionTable + i * pe::SectionHeaderSize;
    const char* name = reinterpret_cast<const char*>(file.data() + s.headerAt);
    s.name.assign(name, strnlen(name, pe::SectionNameSize));
    s.virtualSize = U32(file, s.headerAt + pe::VirtualSizeField);
    s.virtualAddress = U32(file, s.headerAt + pe::VirtualAddressField);
    s.rawSize = U32(file, s.headerAt + pe::SizeOfRawDataField);
    s.rawOffset = U32(file, s.headerAt + pe::PointerToRawDataField);
    s.characteristics = U32(file, s.headerAt + pe::SectionCharacteristicsField);
    const std::uint32_t extent = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
    s.virtualEnd = s.virtualAddress + AlignUp(extent, image.sectionAlignment);
    const std::string label = "section " + std::to_string(i) + " (\"" + s.name + "\")";
    if (s.virtualAddress % image.sectionAlignment != 0) {
      Refuse(label + " has an address that is not SectionAlignment-aligned");
    }
    if (i > 0 && s.virtualAddress < image.sections.back().virtualEnd) {
      Refuse(label + " is not above the section before it in memory");
    }
    if (s.rawSize != 0) {
      if (s.rawOffset < image.sizeOfHeaders) Refuse(label + "'s data overlaps the headers");
      if (std::uint64_t{s.rawOffset} + s.rawSize > file.size()) {
        Refuse(label + "'s data runs past the end of the file (truncated?)");
      }
      image.rawEnd = std::max<std::uint64_t>(image.rawEnd, std::uint64_t{s.rawOffset} + s.rawSize);
    }
    if (s.name == pe::ResourceSectionName) {
      // The installer takes the first section of that name; once packing has
      // moved the tree, a second one would be taken in its place.
      if (found) Refuse("two sections named .rsrc: the installer could not tell which is its own");
      image.resource = i;
      found = true;
    }
    image.sections.push_back(std::move(s));
  }
  if (image.sections.back().virtualEnd > 0xFFFFFFFFu) Refuse("the image passes 4 GiB");

  // Raw data of two sections in the same place would be damaged by rewriting one.
  std::vector<const Section*> byOffset;
  for (const Section& s : image.sections) {
    if (s.rawSize != 0) byOffset.push_back(&s);
  }
  std::sort(byOffset.begin(), byOffset.end(),
            [](const Section* a, const Section* b) { return a->rawOffset < b->rawOffset; });
  for (std::size_t i = 1; i < byOffset.size(); ++i) {
    if (std::uint64_t{byOffset[i - 1]->rawOffset} + byOffset[i - 1]->rawSize >
        byOffset[i]->rawOffset) {
      Refuse("sections \"" + byOffset[i - 1]->name + "\" and \"" + byOffset[i]->name +
             "\" share file data");
    }
  }
  if (!found) {
    Refuse("no section named .rsrc: the installer finds its payload in that resource section");
  }
  return image;
}

// ---------------------------------------------------------------------------
// Resource tree

std::string Utf8FromUtf16(const std::u16string& units) {
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t code = units[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00u);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      Refuse("resource section: a name holds a lone UTF-16 surrogate");
    }
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | code >> 6);
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      text += static_cast<char>(0xE0 | code >> 12);
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | code >> 18);
      text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

// Walks the tree of the image's .rsrc section. Offsets in the tree are from the
// section's start; data entries give relative virtual addresses. Everything
// read must lie in the section's loaded file data (the smaller of its raw size
// and virtual size). The three levels are fixed, and every directory and data
// entry may be reached once only, so neither a loop nor a shared subtree can
// make the walk run long.
class TreeReader {
 public:
  TreeReader(const Bytes& file, const Section& section) : file_(file), section_(section) {
    if (section.rawSize == 0) Refuse("resource section: the .rsrc section holds no data");
    limit_ =
        section.virtualSize != 0 ? std::min(section.rawSize, section.virtualSize) : section.rawSize;
  }

  std::vector<Resource> Read() {
    Walk(0, 0, Resource{});
    return std::move(resources_);
  }

 private:
  void Need(std::uint64_t at, std::uint64_t size, const char* what) const {
    if (at + size > limit_) {
      Refuse(std::string("resource section: ") + what + " at offset " + Hex(at) +
             " reaches outside the section");
    }
  }
  std::uint16_t Get16(std::uint64_t at) const { return U16(file_, section_.rawOffset + at); }
  std::uint32_t Get32(std::uint64_t at) const { return U32(file_, section_.rawOffset + at); }

  ResourceId Id(std::uint32_t field, bool named, int level) const {
    if (!named) {
      if (field > 0xFFFF) {
        Refuse("resource section: identifier " + std::to_string(field) + " at level " +
               std::to_string(level) + " does not fit 16 bits");
      }
      return static_cast<std::uint16_t>(field);
    }
    const std::uint32_t at = field & ~pe::ResourceHighBit;
    Need(at, 2, "a name");
    const std::uint16_t length = Get16(at);
    Need(at, 2 + 2 * std::uint64_t{length}, "a name");
    std::u16string units;
    for (std::uint32_t i = 0; i < length; ++i)
      units += static_cast<char16_t>(Get16(at + 2 + 2 * i));
    return Utf8FromUtf16(units);
  }

  // level 0: types, 1: names, 2: languages, whose entries name data entries.
  void Walk(std::uint32_t directory, int level, Resource path) {
    if (!directories_.insert(directory).second) {
      Refuse("resource section: the directory at offset " + Hex(directory) +
             " is reached twice (a loop or a shared subtree)");
    }
    Need(directory, pe::ResourceDirectorySize, "a directory");
    const std::size_t named = Get16(directory + pe::NumberOfNamedEntriesField);
    const std::size_t count = named + Get16(directory + pe::NumberOfIdEntriesField);
    Need(directory, pe::ResourceDirectorySize + std::uint64_t{pe::ResourceEntrySize} * count,
         "the entry list of a directory");
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t entry = directory + pe::ResourceDirectorySize +
                                  static_cast<std::uint32_t>(i) * pe::ResourceEntrySize;
      const std::uint32_t idField = Get32(entry + pe::ResourceEntryNameField);
      const std::uint32_t target = Get32(entry + pe::ResourceEntryOffsetToDataField);
      const bool isNamed = (idField & pe::ResourceHighBit) != 0;
      const bool isDirectory = (target & pe::ResourceHighBit) != 0;
      if (isNamed != (i < named) || (level == 2 && isNamed) || isDirectory != (level < 2)) {
        Refuse("resource section: the directory at offset " + Hex(directory) +
               " is not a well-formed level " + std::to_string(level) +
               " (type, name, language) directory");
      }
      if (level == 0) path.type = Id(idField, isNamed, level);
      if (level == 1) path.name = Id(idField, isNamed, level);
      if (level < 2) {
        Walk(target & ~pe::ResourceHighBit, level + 1, path);
        continue;
      }
      path.language = std::get<std::uint16_t>(Id(idField, false, level));
      ReadData(target, path);
    }
  }

  void ReadData(std::uint32_t dataEntry, Resource path) {
    if (!dataEntries_.insert(dataEntry).second) {
      Refuse("resource section: the data entry at offset " + Hex(dataEntry) + " is reached twice");
    }
    Need(dataEntry, pe::ResourceDataEntrySize, "a data entry");
    const std::uint32_t rva = Get32(dataEntry + pe::DataEntryAddressField);
    const std::uint32_t size = Get32(dataEntry + pe::DataEntrySizeField);
    path.codePage = Get32(dataEntry + pe::DataEntryCodePageField);
    if (rva < section_.virtualAddress) {
      Refuse("resource section: data at address " + Hex(rva) + " lies outside the section");
    }
    const std::uint64_t at = rva - section_.virtualAddress;
    Need(at, size, "resource data");
    // Data entries that all name the same bytes would each be copied whole:
    // resources that together pass the section's own size are not a real
    // resource tree.
    dataBytes_ += size;
    if (dataBytes_ > section_.rawSize) {
      Refuse("resource section: its resources together are larger than the section");
    }
    const auto begin = file_.begin() + static_cast<std::ptrdiff_t>(section_.rawOffset + at);
    path.data.assign(begin, begin + static_cast<std::ptrdiff_t>(size));
    resources_.push_back(std::move(path));
  }

  const Bytes& file_;
  const Section& section_;
  std::uint32_t limit_ = 0;
  std::uint64_t dataBytes_ = 0;
  std::set<std::uint32_t> directories_;
  std::set<std::uint32_t> dataEntries_;
  std::vector<Resource> resources_;
};

// ---------------------------------------------------------------------------
// Packing

// What a stub may hold behind its sections: a COFF symbol table and the string
// table that follows it (a mingw image that is not stripped has both; the
// string table holds its long section names), which moves along behind the new
// image. Anything else is an overlay.
struct SymbolArea {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

SymbolArea FindSymbolArea(const Bytes& file, const Image& image) {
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

void CheckDirectories(const Bytes& file, const Image& image) {
  const std::size_t certificate = image.directory(pe::CertificateDirectoryIndex);
  if (U32(file, certificate + pe::DataDirectoryAddressField) != 0 ||
      U32(file, certificate + pe::DataDirectorySizeField) != 0) {
    Refuse(
        "the stub is signed (it has a certificate table), and packing would break the "
        "signature: pack an unsigned stub and sign the installer file afterwards");
  }
  const Section& rsrc = image.rsrc();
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

Placement PlaceResourceSection(const Bytes& file, const Image& image) {
  const Section& rsrc = image.rsrc();
  const Section& last = image.sections.back();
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
Bytes LayOutImage(const Bytes& stub, const Image& image, const Placement& placement,
                  const SymbolArea& symbols, const Bytes& tree) {
  const Section& rsrc = image.rsrc();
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

std::vector<Resource> ReadPeResources(const Bytes& image) {
  const Image parsed = ParseImage(image);
  return TreeReader(image, parsed.rsrc()).Read();
}

Bytes PackIntoStub(const Bytes& stub, const InstallerLayout& layout) {
  const Image image = ParseImage(stub);
  CheckDirectories(stub, image);
  const SymbolArea symbols = FindSymbolArea(stub, image);
  std::vector<Resource> resources = TreeReader(stub, image.rsrc()).Read();
  resources.insert(resources.end(), layout.otherResources.begin(), layout.otherResources.end());
  CheckPayloadComesFirst(layout.payloadType, resources);
  const Placement placement = PlaceResourceSection(stub, image);
  PreparedEntries entries = PrepareEntries(layout);

  auto writeImage = [&]() {
    std::vector<Resource> tree;
    tree.reserve(resources.size() + 1);
    tree.push_back(PayloadResource(layout, WritePayload(entries.payload)));
    tree.insert(tree.end(), resources.begin(), resources.end());
    return LayOutImage(stub, image, placement, symbols,
                       WriteResourceSection(tree, placement.virtualAddress));
  };
  // The first image tells where the entries' bytes begin.
  const std::size_t imageSize = writeImage().size();
  PlaceEntries(entries, imageSize);
  Bytes out = writeImage();
  if (out.size() != imageSize) throw std::logic_error("installer image changed its size");
  AppendEntries(out, entries);
  SetPeChecksum(out, image.optionalHeader + pe::CheckSumField);
  return out;
}

}  // namespace pack
