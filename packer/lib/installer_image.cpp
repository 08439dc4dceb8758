// Writers of payloads, PE32 images and whole installer files.
//
// Used by the packer's build command and by the tests, which make every
// installer file they run through here. The layout written is what the
// installer's payload locator and payload reader expect: the payload is the
// first resource in tree order, found by taking the first entry at each of the
// three levels of the resource tree, and every entry's bytes lie behind the
// image at the absolute offset that its catalogue record gives. Compressed
// entries come from the LZHUF encoder beside this file.
#include "installer_image.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "lzhuf_encoder.h"
#include "payload/payload_format.h"
#include "payload/pe_checksum.h"
#include "payload/pe_format.h"

namespace pack {
namespace {

// The layout of the PE32 images written here. The NT headers follow the bare
// DOS header at once.
constexpr std::uint32_t kNtHeadersOffset = pe::DosHeaderSize;
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kImageBase = 0x400000;

constexpr std::uint16_t kImageCharacteristics =
    pe::RelocationsStripped | pe::ExecutableImage | pe::Machine32Bit;
constexpr std::uint32_t kCodeSectionFlags = pe::ContainsCode | pe::MemoryExecute | pe::MemoryRead;
constexpr std::uint32_t kDataSectionFlags = pe::ContainsInitializedData | pe::MemoryRead;

// Resource tree layout.
constexpr std::uint32_t kResourceDataAlignment = 8;

constexpr std::uint16_t kPayloadName = 1;
constexpr std::uint16_t kPayloadLanguage = 0x0409;

void PutU16(Bytes& out, std::size_t at, std::uint16_t value) {
  out.at(at) = static_cast<std::uint8_t>(value);
  out.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(Bytes& out, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    out.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

void PutBytes(Bytes& out, std::size_t at, std::span<const std::uint8_t> bytes) {
  if (at + bytes.size() > out.size()) throw std::logic_error("write past the end of a buffer");
  std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

void PutText(Bytes& out, std::size_t at, std::string_view text) {
  PutBytes(out, at, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void AppendU16(Bytes& out, std::uint16_t value) {
  out.resize(out.size() + 2);
  PutU16(out, out.size() - 2, value);
}

// Writes `text` into the field of `size` bytes at `at`, which holds zeros, so
// that it is NUL-padded; a text that fills the field has no NUL.
void PutField(Bytes& out, std::size_t at, std::string_view text, std::size_t size,
              const char* what) {
  if (text.size() > size) {
    throw std::invalid_argument(std::string(what) + " of " + std::to_string(text.size()) +
                                " bytes does not fit its " + std::to_string(size) + "-byte field");
  }
  PutText(out, at, text);
}

void AppendField(Bytes& out, std::string_view text, std::size_t size, const char* what) {
  const std::size_t at = out.size();
  out.resize(at + size, 0);
  PutField(out, at, text, size, what);
}

// A record's fields, each at its offset in the record.
void AppendRecord(Bytes& out, const CatalogueRecord& record, std::uint32_t storedSize) {
  const std::size_t at = out.size();
  out.resize(at + CatalogueEntrySize, 0);
  PutU32(out, at + EntryDataOffsetField, record.dataOffset);
  PutU32(out, at + EntryStoredSizeField, storedSize);
  PutU32(out, at + EntryDecodedSizeField, record.decodedSize);
  PutField(out, at + EntryNameField, record.name, EntryNameSize, "record name");
  out[at + EntryKindField] = record.kind;
}

// A size or address of the image as the 32-bit value its header holds.
std::uint32_t To32(std::uint64_t value, const char* what) {
  if (value > std::numeric_limits<std::uint32_t>::max()) {
    throw std::invalid_argument(std::string(what) + " does not fit in 32 bits");
  }
  return static_cast<std::uint32_t>(value);
}

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// ---------------------------------------------------------------------------
// Resource section

// A resource name as the section stores it: UTF-16 code units.
std::u16string ToUtf16(const std::string& text) {
  std::u16string units;
  std::size_t i = 0;
  auto fail = [&]() -> void {
    throw std::invalid_argument("resource name \"" + text + "\" is not valid UTF-8");
  };
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07u;
    } else {
      fail();
    }
    if (i + length > text.size()) fail();
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) fail();
      code = (code << 6) | (next & 0x3Fu);
    }
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      fail();
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return units;
}

// One level's key in tree order: names before numbers, names compared by
// their upper-cased UTF-16 units (only ASCII letters change case), numbers
// ascending.
struct TreeKey {
  bool named = false;
  std::uint16_t id = 0;
  std::u16string name;   // as written
  std::u16string upper;  // what the order compares
};

TreeKey MakeKey(const ResourceId& id) {
  TreeKey key;
  if (const auto* number = std::get_if<std::uint16_t>(&id)) {
    key.id = *number;
    return key;
  }
  const auto& text = std::get<std::string>(id);
  key.named = true;
  key.name = ToUtf16(text);
  if (key.name.empty()) throw std::invalid_argument("a resource name may not be empty");
  if (key.name.size() > std::numeric_limits<std::uint16_t>::max()) {
    throw std::invalid_argument("resource name \"" + text + "\" is too long");
  }
  key.upper = key.name;
  for (char16_t& unit : key.upper) {
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - (u'a' - u'A'));
  }
  return key;
}

// -1, 0 or 1 as `a` comes before, with or after `b` in a directory.
int CompareKeys(const TreeKey& a, const TreeKey& b) {
  if (a.named != b.named) return a.named ? -1 : 1;
  if (a.named) return a.upper < b.upper ? -1 : (b.upper < a.upper ? 1 : 0);
  return a.id < b.id ? -1 : (b.id < a.id ? 1 : 0);
}

struct LanguageNode {
  std::uint16_t language = 0;
  const Resource* resource = nullptr;
};

struct NameNode {
  TreeKey key;
  std::vector<LanguageNode> languages;
};

struct TypeNode {
  TreeKey key;
  std::vector<NameNode> names;
};

std::string Describe(const TreeKey& key) {
  if (!key.named) return std::to_string(key.id);
  std::string text;
  for (char16_t unit : key.name) text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  return "\"" + text + "\"";
}

// Finds or inserts the node of `key` in a sorted list of nodes. Two names that
// differ only in case would be one node in the tree; they are refused rather
// than merged silently.
template <typename Node>
Node& NodeFor(std::vector<Node>& nodes, TreeKey key) {
  auto it = std::lower_bound(
      nodes.begin(), nodes.end(), key,
      [](const Node& node, const TreeKey& k) { return CompareKeys(node.key, k) < 0; });
  if (it != nodes.end() && CompareKeys(it->key, key) == 0) {
    if (it->key.name != key.name) {
      throw std::invalid_argument("resource names " + Describe(it->key) + " and " + Describe(key) +
                                  " differ only in case");
    }
    return *it;
  }
  Node node;
  node.key = std::move(key);
  return *nodes.insert(it, std::move(node));
}

std::vector<TypeNode> BuildTree(const std::vector<Resource>& resources) {
  std::vector<TypeNode> types;
  for (const Resource& resource : resources) {
    TypeNode& type = NodeFor(types, MakeKey(resource.type));
    NameNode& name = NodeFor(type.names, MakeKey(resource.name));
    auto it = std::lower_bound(
        name.languages.begin(), name.languages.end(), resource.language,
        [](const LanguageNode& node, std::uint16_t language) { return node.language < language; });
    if (it != name.languages.end() && it->language == resource.language) {
      throw std::invalid_argument("resource type " + Describe(type.key) + ", name " +
                                  Describe(name.key) + ", language " +
                                  std::to_string(resource.language) + " is given twice");
    }
    name.languages.insert(it, LanguageNode{resource.language, &resource});
  }
  return types;
}

std::uint32_t DirectorySize(std::size_t entries) {
  return pe::ResourceDirectorySize + static_cast<std::uint32_t>(entries) * pe::ResourceEntrySize;
}

void PutDirectoryHeader(Bytes& out, std::uint32_t at, std::size_t named, std::size_t numbered) {
  // Characteristics, TimeDateStamp and the version stay 0.
  PutU16(out, at + pe::NumberOfNamedEntriesField, static_cast<std::uint16_t>(named));
  PutU16(out, at + pe::NumberOfIdEntriesField, static_cast<std::uint16_t>(numbered));
}

template <typename Node>
std::size_t CountNamed(const std::vector<Node>& nodes) {
  return static_cast<std::size_t>(
      std::count_if(nodes.begin(), nodes.end(), [](const Node& n) { return n.key.named; }));
}

}  // namespace

// All directories come first, breadth first (root, the type directories, the
// name directories), then the name strings, the data entries and the data. A
// subdirectory's offset names its 16-byte header, as in every resource section:
// the locator's "entry base + offset" then lands on its first entry.
Bytes WriteResourceSection(const std::vector<Resource>& resources, std::uint32_t sectionRva) {
  const std::vector<TypeNode> types = BuildTree(resources);

  // Offsets of every directory, in the order they are laid out.
  std::uint64_t end = DirectorySize(types.size());
  std::vector<std::uint32_t> typeDirectory;
  for (const TypeNode& type : types) {
    typeDirectory.push_back(static_cast<std::uint32_t>(end));
    end += DirectorySize(type.names.size());
  }
  std::vector<std::vector<std::uint32_t>> nameDirectory(types.size());
  for (std::size_t t = 0; t < types.size(); ++t) {
    for (const NameNode& name : types[t].names) {
      nameDirectory[t].push_back(static_cast<std::uint32_t>(end));
      end += DirectorySize(name.languages.size());
    }
  }

  // Name strings: a u16 count of units, then the units, each string 2-aligned.
  std::vector<std::uint32_t> typeString(types.size());
  std::vector<std::vector<std::uint32_t>> nameString(types.size());
  auto placeString = [&end](const TreeKey& key) -> std::uint32_t {
    if (!key.named) return 0;
    const auto at = static_cast<std::uint32_t>(end);
    end += 2 + 2 * key.name.size();
    return at;
  };
  for (std::size_t t = 0; t < types.size(); ++t) typeString[t] = placeString(types[t].key);
  for (std::size_t t = 0; t < types.size(); ++t) {
    for (const NameNode& name : types[t].names) nameString[t].push_back(placeString(name.key));
  }

  // Data entries, then the data, in tree order.
  end = AlignUp(end, 4);
  std::vector<const LanguageNode*> leaves;
  for (const TypeNode& type : types) {
    for (const NameNode& name : type.names) {
      for (const LanguageNode& language : name.languages) leaves.push_back(&language);
    }
  }
  const auto firstDataEntry = static_cast<std::uint32_t>(end);
  end += static_cast<std::uint64_t>(leaves.size()) * pe::ResourceDataEntrySize;
  std::vector<std::uint32_t> dataAt;
  for (const LanguageNode* leaf : leaves) {
    end = AlignUp(end, kResourceDataAlignment);
    dataAt.push_back(To32(end, "resource section size"));
    end += leaf->resource->data.size();
  }
  // Offsets with the high bit as a flag cannot reach beyond 2 GiB.
  if (end >= pe::ResourceHighBit) {
    throw std::invalid_argument("resource section is larger than 2 GiB");
  }
  To32(sectionRva + end, "resource section end");

  Bytes out(static_cast<std::size_t>(end), 0);
  auto putEntry = [&out](std::uint32_t at, const TreeKey& key, std::uint32_t stringAt,
                         std::uint32_t target) {
    PutU32(out, at + pe::ResourceEntryNameField,
           key.named ? (pe::ResourceHighBit | stringAt) : key.id);
    PutU32(out, at + pe::ResourceEntryOffsetToDataField, target);
  };
  auto putString = [&out](std::uint32_t at, const TreeKey& key) {
    if (!key.named) return;
    PutU16(out, at, static_cast<std::uint16_t>(key.name.size()));
    for (std::size_t i = 0; i < key.name.size(); ++i) PutU16(out, at + 2 + 2 * i, key.name[i]);
  };

  PutDirectoryHeader(out, 0, CountNamed(types), types.size() - CountNamed(types));
  std::size_t leaf = 0;
  for (std::size_t t = 0; t < types.size(); ++t) {
    const TypeNode& type = types[t];
    putEntry(DirectorySize(t), type.key, typeString[t], pe::ResourceHighBit | typeDirectory[t]);
    putString(typeString[t], type.key);
    PutDirectoryHeader(out, typeDirectory[t], CountNamed(type.names),
                       type.names.size() - CountNamed(type.names));
    for (std::size_t n = 0; n < type.names.size(); ++n) {
      const NameNode& name = type.names[n];
      putEntry(typeDirectory[t] + DirectorySize(n), name.key, nameString[t][n],
               pe::ResourceHighBit | nameDirectory[t][n]);
      putString(nameString[t][n], name.key);
      PutDirectoryHeader(out, nameDirectory[t][n], 0, name.languages.size());
      for (std::size_t l = 0; l < name.languages.size(); ++l, ++leaf) {
        const auto dataEntry =
            firstDataEntry + static_cast<std::uint32_t>(leaf) * pe::ResourceDataEntrySize;
        TreeKey language;
        language.id = name.languages[l].language;
        putEntry(nameDirectory[t][n] + DirectorySize(l), language, 0, dataEntry);
        // Reserved stays 0.
        const Resource& resource = *name.languages[l].resource;
        PutU32(out, dataEntry + pe::DataEntryAddressField, sectionRva + dataAt[leaf]);
        PutU32(out, dataEntry + pe::DataEntrySizeField,
               static_cast<std::uint32_t>(resource.data.size()));
        PutU32(out, dataEntry + pe::DataEntryCodePageField, resource.codePage);
        PutBytes(out, dataAt[leaf], resource.data);
      }
    }
  }
  return out;
}

namespace {

// ---------------------------------------------------------------------------
// PE image

struct PlacedSection {
  std::string name;
  const Bytes* data = nullptr;
  std::uint32_t characteristics = 0;
  std::uint32_t virtualAddress = 0;
  std::uint32_t rawSize = 0;    // SizeOfRawData, FileAlignment-aligned
  std::uint32_t rawOffset = 0;  // PointerToRawData; 0 for a section without raw data
};

void CheckSectionName(const std::string& name) {
  if (name.size() > pe::SectionNameSize) {
    throw std::invalid_argument("section name \"" + name + "\" is longer than 8 bytes");
  }
}

// Virtual extent of a section: at least one page, so the next section's
// address is always above it.
std::uint64_t VirtualEnd(const PlacedSection& section) {
  return section.virtualAddress +
         AlignUp(std::max<std::uint64_t>(section.data->size(), 1), kSectionAlignment);
}

}  // namespace

Bytes WritePayload(const PayloadLayout& layout) {
  if (layout.text.size() > std::numeric_limits<std::uint16_t>::max()) {
    throw std::invalid_argument("payload text of " + std::to_string(layout.text.size()) +
                                " bytes is longer than 65535 bytes");
  }
  Bytes out;
  out.reserve(TextLengthSize + layout.text.size() + TitleFieldSize + NumberingBaseSize +
              CatalogueEntrySize * (layout.records.size() + 1));
  AppendU16(out, static_cast<std::uint16_t>(layout.text.size()));
  out.insert(out.end(), layout.text.begin(), layout.text.end());
  AppendField(out, layout.title, TitleFieldSize, "title");
  AppendU16(out, layout.numberingBase);
  for (std::size_t i = 0; i < layout.records.size(); ++i) {
    const CatalogueRecord& record = layout.records[i];
    if (record.storedSize == 0) {
      // A reader would take this record for the end of the catalogue.
      throw std::invalid_argument("catalogue record " + std::to_string(i) + " has storedSize 0");
    }
    AppendRecord(out, record, record.storedSize);
  }
  if (layout.terminator) AppendRecord(out, *layout.terminator, 0);
  return out;
}

Bytes WritePeImage(const PeLayout& layout) {
  std::vector<PlacedSection> sections;
  auto addSection = [&sections](const PeLayout::Section& section) {
    CheckSectionName(section.name);
    sections.push_back({section.name, &section.data,
                        section.name == ".text" ? kCodeSectionFlags : kDataSectionFlags});
  };
  for (const PeLayout::Section& section : layout.sectionsBefore) addSection(section);
  CheckSectionName(layout.resourceSectionName);
  if (sections.size() + 1 + layout.sectionsAfter.size() >
      std::numeric_limits<std::uint16_t>::max()) {
    throw std::invalid_argument("too many sections");
  }

  const std::size_t sectionCount = sections.size() + 1 + layout.sectionsAfter.size();
  const std::uint64_t sectionTable =
      kNtHeadersOffset + pe::SignatureSize + pe::FileHeaderSize + pe::OptionalHeaderSize;
  const std::uint64_t headersSize =
      AlignUp(sectionTable + sectionCount * pe::SectionHeaderSize, kFileAlignment);

  // Sections one after another, each at the next aligned address.
  std::uint64_t nextRva = AlignUp(headersSize, kSectionAlignment);
  std::uint64_t nextRaw = headersSize;
  auto place = [&nextRva, &nextRaw](PlacedSection& section) {
    section.virtualAddress = To32(nextRva, "section address");
    section.rawSize = To32(AlignUp(section.data->size(), kFileAlignment), "section size");
    section.rawOffset = section.rawSize == 0 ? 0 : To32(nextRaw, "section offset");
    nextRva = VirtualEnd(section);
    nextRaw += section.rawSize;
  };
  for (PlacedSection& section : sections) place(section);

  // The resource section, at its forced addresses where the layout gives them.
  std::uint64_t resourceRva = nextRva;
  if (layout.resourceVirtualAddress != 0) {
    if (layout.resourceVirtualAddress % kSectionAlignment != 0) {
      throw std::invalid_argument("resource section address is not a multiple of 0x1000");
    }
    if (layout.resourceVirtualAddress < nextRva) {
      throw std::invalid_argument("resource section address overlaps an earlier section");
    }
    resourceRva = layout.resourceVirtualAddress;
  }
  std::uint64_t resourceRaw = nextRaw;
  if (layout.resourceRawOffset != 0) {
    if (layout.resourceRawOffset % kFileAlignment != 0) {
      throw std::invalid_argument("resource section offset is not a multiple of 0x200");
    }
    if (layout.resourceRawOffset < nextRaw) {
      throw std::invalid_argument("resource section offset overlaps earlier data");
    }
    resourceRaw = layout.resourceRawOffset;
  }
  const Bytes resourceBytes =
      WriteResourceSection(layout.resources, To32(resourceRva, "resource section address"));
  PlacedSection resource{layout.resourceSectionName,
                         &resourceBytes,
                         kDataSectionFlags,
                         static_cast<std::uint32_t>(resourceRva),
                         To32(AlignUp(resourceBytes.size(), kFileAlignment), "resource size"),
                         To32(resourceRaw, "resource section offset")};
  sections.push_back(resource);
  nextRva = VirtualEnd(resource);
  nextRaw = resourceRaw + resource.rawSize;
  for (const PeLayout::Section& section : layout.sectionsAfter) {
    addSection(section);
    place(sections.back());
  }

  const std::uint32_t imageSize = To32(nextRva, "image size");
  const std::uint64_t certificateOffset = AlignUp(nextRaw, 8);
  const std::uint64_t fileSize =
      layout.certificate.empty() ? nextRaw : certificateOffset + layout.certificate.size();
  To32(fileSize, "file size");

  Bytes out(static_cast<std::size_t>(fileSize), 0);
  // DOS header: the signature, and where the NT headers begin.
  PutText(out, 0, std::string_view(pe::DosSignature, sizeof pe::DosSignature));
  PutU32(out, pe::LfanewField, kNtHeadersOffset);

  std::size_t at = kNtHeadersOffset;
  PutText(out, at, std::string_view(pe::Signature, pe::SignatureSize));
  at += pe::SignatureSize;

  // File header: Machine, NumberOfSections, TimeDateStamp, PointerToSymbolTable,
  // NumberOfSymbols, SizeOfOptionalHeader, Characteristics.
  PutU16(out, at + pe::MachineField, pe::MachineI386);
  PutU16(out, at + pe::NumberOfSectionsField, static_cast<std::uint16_t>(sectionCount));
  PutU16(out, at + pe::SizeOfOptionalHeaderField, pe::OptionalHeaderSize);
  PutU16(out, at + pe::FileCharacteristicsField, kImageCharacteristics);
  at += pe::FileHeaderSize;

  std::uint32_t codeSize = 0;
  std::uint32_t dataSize = 0;
  const PlacedSection* code = nullptr;
  const PlacedSection* firstData = nullptr;
  for (const PlacedSection& section : sections) {
    if (section.characteristics == kCodeSectionFlags) {
      codeSize += section.rawSize;
      if (code == nullptr) code = &section;
    } else {
      dataSize += section.rawSize;
      if (firstData == nullptr) firstData = &section;
    }
  }

  // Optional header (PE32).
  PutU16(out, at + pe::MagicField, pe::Pe32Magic);
  PutU32(out, at + pe::SizeOfCodeField, codeSize);
  PutU32(out, at + pe::SizeOfInitializedDataField, dataSize);
  PutU32(out, at + pe::AddressOfEntryPointField, code != nullptr ? code->virtualAddress : 0);
  PutU32(out, at + pe::BaseOfCodeField, code != nullptr ? code->virtualAddress : 0);
  PutU32(out, at + pe::BaseOfDataField, firstData != nullptr ? firstData->virtualAddress : 0);
  PutU32(out, at + pe::ImageBaseField, kImageBase);
  PutU32(out, at + pe::SectionAlignmentField, kSectionAlignment);
  PutU32(out, at + pe::FileAlignmentField, kFileAlignment);
  PutU16(out, at + pe::MajorOperatingSystemVersionField, 4);
  PutU16(out, at + pe::MajorSubsystemVersionField, 4);
  PutU32(out, at + pe::SizeOfImageField, imageSize);
  PutU32(out, at + pe::SizeOfHeadersField, static_cast<std::uint32_t>(headersSize));
  PutU16(out, at + pe::SubsystemField, pe::SubsystemWindowsGui);
  PutU32(out, at + pe::SizeOfStackReserveField, 0x100000);
  PutU32(out, at + pe::SizeOfStackCommitField, 0x1000);
  PutU32(out, at + pe::SizeOfHeapReserveField, 0x100000);
  PutU32(out, at + pe::SizeOfHeapCommitField, 0x1000);
  PutU32(out, at + pe::NumberOfRvaAndSizesField, pe::DataDirectoryCount);
  const std::size_t resourceDirectory =
      at + pe::DataDirectoriesField + pe::DataDirectorySize * pe::ResourceDirectoryIndex;
  PutU32(out, resourceDirectory + pe::DataDirectoryAddressField,
         layout.resourceDirectoryAddress.value_or(resource.virtualAddress));
  PutU32(out, resourceDirectory + pe::DataDirectorySizeField,
         static_cast<std::uint32_t>(resourceBytes.size()));
  if (!layout.certificate.empty()) {
    const std::size_t certificateDirectory =
        at + pe::DataDirectoriesField + pe::DataDirectorySize * pe::CertificateDirectoryIndex;
    PutU32(out, certificateDirectory + pe::DataDirectoryAddressField,
           static_cast<std::uint32_t>(certificateOffset));
    PutU32(out, certificateDirectory + pe::DataDirectorySizeField,
           static_cast<std::uint32_t>(layout.certificate.size()));
    PutBytes(out, static_cast<std::size_t>(certificateOffset), layout.certificate);
  }
  at += pe::OptionalHeaderSize;

  // Section table, then each section's raw data.
  for (const PlacedSection& section : sections) {
    PutText(out, at, section.name);
    PutU32(out, at + pe::VirtualSizeField, static_cast<std::uint32_t>(section.data->size()));
    PutU32(out, at + pe::VirtualAddressField, section.virtualAddress);
    PutU32(out, at + pe::SizeOfRawDataField, section.rawSize);
    PutU32(out, at + pe::PointerToRawDataField, section.rawOffset);
    PutU32(out, at + pe::SectionCharacteristicsField, section.characteristics);
    at += pe::SectionHeaderSize;
    if (section.rawSize != 0) PutBytes(out, section.rawOffset, *section.data);
  }
  return out;
}

PreparedEntries PrepareEntries(const InstallerLayout& layout) {
  PreparedEntries prepared;
  prepared.payload.text = layout.text;
  prepared.payload.title = layout.title;
  prepared.payload.numberingBase = layout.numberingBase;
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    const InstallerEntry& entry = layout.entries[i];
    if (entry.bytes.empty()) {
      // storedSize 0 would end the catalogue here.
      throw std::invalid_argument("entry " + std::to_string(i) + " has no bytes");
    }
    CatalogueRecord record;
    record.name = entry.name;
    record.kind = entry.kind;
    Bytes bytes = entry.bytes;
    if (entry.storage != InstallerEntry::Storage::Stored) {
      Bytes encoded = EncodeLzhuf(entry.bytes);
      if (entry.storage == InstallerEntry::Storage::Compressed ||
          encoded.size() < entry.bytes.size()) {
        record.decodedSize = To32(entry.bytes.size(), "entry size");
        bytes = std::move(encoded);
      }
    }
    record.storedSize = To32(bytes.size(), "stored entry size");
    prepared.payload.records.push_back(std::move(record));
    prepared.stored.push_back(std::move(bytes));
  }
  return prepared;
}

// The installer seeks to entries with signed 32-bit offsets and decodes
// signed 32-bit sizes: every byte it is to read must lie below 2 GiB.
constexpr std::uint64_t kInstallerReach = 0x80000000u;

std::uint64_t PlaceEntries(PreparedEntries& entries, std::uint64_t first) {
  std::uint64_t offset = first;
  for (std::size_t i = 0; i < entries.stored.size(); ++i) {
    entries.payload.records.at(i).dataOffset = To32(offset, "entry offset");
    offset += entries.stored[i].size();
    if (entries.payload.records[i].decodedSize >= kInstallerReach) {
      throw std::invalid_argument("entry " + std::to_string(i) +
                                  " is 2 GiB or more: the installer cannot decode it");
    }
  }
  if (offset > kInstallerReach) {
    throw std::invalid_argument(
        "the installer file would pass 2 GiB: the installer reads entries "
        "only below that");
  }
  return offset;
}

void AppendEntries(Bytes& file, const PreparedEntries& entries) {
  std::size_t size = file.size();
  for (const Bytes& bytes : entries.stored) size += bytes.size();
  file.reserve(size);
  for (const Bytes& bytes : entries.stored) file.insert(file.end(), bytes.begin(), bytes.end());
}

Resource PayloadResource(const InstallerLayout& layout, Bytes payload) {
  return Resource{layout.payloadType, kPayloadName, kPayloadLanguage, std::move(payload)};
}

void CheckPayloadComesFirst(const std::string& payloadType,
                            const std::vector<Resource>& resources) {
  const TreeKey payload = MakeKey(payloadType);
  for (const Resource& resource : resources) {
    if (std::holds_alternative<std::string>(resource.type) &&
        CompareKeys(MakeKey(resource.type), payload) <= 0) {
      throw std::invalid_argument("resource type \"" + std::get<std::string>(resource.type) +
                                  "\" would come before the payload's type \"" + payloadType +
                                  "\"");
    }
  }
}

Bytes WriteInstallerFile(const InstallerLayout& layout) {
  CheckPayloadComesFirst(layout.payloadType, layout.otherResources);
  PreparedEntries entries = PrepareEntries(layout);

  auto writeImage = [&]() {
    PeLayout pe;
    pe.sectionsBefore.push_back({".text", Bytes{0x31, 0xC0, 0xC3}});  // xor eax, eax; ret
    pe.resources.push_back(PayloadResource(layout, WritePayload(entries.payload)));
    pe.resources.insert(pe.resources.end(), layout.otherResources.begin(),
                        layout.otherResources.end());
    return WritePeImage(pe);
  };
  // The first image tells where the entries' bytes begin.
  const std::size_t imageSize = writeImage().size();
  PlaceEntries(entries, imageSize);
  Bytes out = writeImage();
  if (out.size() != imageSize) throw std::logic_error("installer image changed its size");
  AppendEntries(out, entries);
  SetPeChecksum(out, kNtHeadersOffset + pe::SignatureSize + pe::FileHeaderSize + pe::CheckSumField);
  return out;
}

void SetPeChecksum(Bytes& file, std::size_t field) {
  if (file.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::invalid_argument("an installer file of 4 GiB or more has no checksum");
  }
  const auto size = static_cast<std::uint32_t>(file.size());
  PutU32(file, field, 0);
  PutU32(file, field, FinishPeChecksum(AddToPeChecksum(0, file.data(), size), size));
}

}  // namespace pack
