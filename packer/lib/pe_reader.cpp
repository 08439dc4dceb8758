// The reader of PE32 images from outside.
#include "packer/lib/pe_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <utility>

#include "payload/pe_format.h"

namespace pack {
namespace {

bool PowerOfTwo(std::uint32_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// section's start; data entries give relative virtual addresses. Everything
// read must lie in the section's loaded file data (the smaller of its raw size
// and virtual size). The three levels are fixed, and every directory and data
// entry may be reached once only, so neither a loop nor a shared subtree can
// make the walk run long.
class TreeReader {
 public:
  TreeReader(const Bytes& file, const PeSection& section) : file_(file), section_(section) {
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
    return Utf8FromUtf16(units, "resource section: a name");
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
  const PeSection& section_;
  std::uint32_t limit_ = 0;
  std::uint64_t dataBytes_ = 0;
  std::set<std::uint32_t> directories_;
  std::set<std::uint32_t> dataEntries_;
  std::vector<Resource> resources_;
};

}  // namespace

std::string Utf8FromUtf16(const std::u16string& units, const std::string& what) {
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t code = units[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00u);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      Refuse(what + " holds a lone UTF-16 surrogate");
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

[[noreturn]] void Refuse(const std::string& why) {
  throw std::invalid_argument(why);
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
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

PeHeaderPlaces FindPeHeaders(const Bytes& file) {
  PeHeaderPlaces places;
  if (file.size() < pe::DosHeaderSize ||
      std::memcmp(file.data(), pe::DosSignature, sizeof pe::DosSignature) != 0) {
    return places;
  }
  const std::uint64_t signature = U32(file, pe::LfanewField);
  places.start = PeStart::NoPeSignature;
  if (signature + pe::SignatureSize > file.size() ||
      std::memcmp(file.data() + signature, pe::Signature, pe::SignatureSize) != 0) {
    return places;
  }
  places.start = PeStart::Found;
  places.fileHeader = signature + pe::SignatureSize;
  places.optionalHeader = places.fileHeader + pe::FileHeaderSize;
  return places;
}

std::optional<std::uint64_t> ImageEnd(const Bytes& head) {
  const PeHeaderPlaces places = FindPeHeaders(head);
  const auto holds = [&](std::uint64_t at, std::uint64_t size) { return at + size <= head.size(); };
  if (places.start != PeStart::Found || !holds(places.fileHeader, pe::FileHeaderSize)) {
    return std::nullopt;
  }
  const std::uint64_t sections = U16(head, places.fileHeader + pe::NumberOfSectionsField);
  const std::uint64_t table =
      places.optionalHeader + U16(head, places.fileHeader + pe::SizeOfOptionalHeaderField);
  if (!holds(table, pe::SectionHeaderSize * sections)) return std::nullopt;
  std::uint64_t end = table + pe::SectionHeaderSize * sections;
  if (holds(places.optionalHeader + pe::SizeOfHeadersField, 4)) {
    end = std::max<std::uint64_t>(end, U32(head, places.optionalHeader + pe::SizeOfHeadersField));
  }
  for (std::uint64_t i = 0; i < sections; ++i) {
    const std::uint64_t header = table + pe::SectionHeaderSize * i;
    end = std::max(end, std::uint64_t{U32(head, header + pe::PointerToRawDataField)} +
                            U32(head, header + pe::SizeOfRawDataField));
  }
  return end;
}

PeImage ParsePeImage(const Bytes& file) {
  const PeHeaderPlaces places = FindPeHeaders(file);
  if (places.start == PeStart::NoMzHeader) {
    Refuse("not a program file: it does not begin with an MZ header");
  }
  PeImage image;
  const std::uint64_t nt = U32(file, pe::LfanewField);
  if (nt + pe::SignatureSize + pe::FileHeaderSize + pe::OptionalHeaderSize > file.size()) {
    Refuse("not a PE image: its PE headers at " + Hex(nt) + " lie past the end of the file");
  }
  if (places.start == PeStart::NoPeSignature) {
    Refuse("not a PE image: there is no PE signature at " + Hex(nt));
  }
  image.fileHeader = static_cast<std::size_t>(places.fileHeader);
  image.optionalHeader = static_cast<std::size_t>(places.optionalHeader);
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
    PeSection s;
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
  std::vector<const PeSection*> byOffset;
  for (const PeSection& s : image.sections) {
    if (s.rawSize != 0) byOffset.push_back(&s);
  }
  std::sort(byOffset.begin(), byOffset.end(),
            [](const PeSection* a, const PeSection* b) { return a->rawOffset < b->rawOffset; });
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

std::vector<Resource> ReadResourceTree(const Bytes& file, const PeSection& section) {
  return TreeReader(file, section).Read();
}

std::vector<Resource> ReadPeResources(const Bytes& image) {
  const PeImage parsed = ParsePeImage(image);
  return ReadResourceTree(image, parsed.rsrc());
}

}  // namespace pack
