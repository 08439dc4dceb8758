// The resource section writer. The tree's order is the resource compiler's:
// at every level named entries before numbered ones, names compared by their
// upper-cased UTF-16 units, numbers ascending.
#include "packer/lib/resource_section.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include "payload/pe_format.h"

namespace pack {
namespace {

// Every resource's data starts at a multiple of this, as a resource compiler
// aligns it.
constexpr std::uint32_t kResourceDataAlignment = 8;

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
    dataAt.push_back(Fit32(end, "resource section size"));
    end += leaf->resource->data.size();
  }
  // Offsets with the high bit as a flag cannot reach beyond 2 GiB.
  if (end >= pe::ResourceHighBit) {
    throw std::invalid_argument("resource section is larger than 2 GiB");
  }
  Fit32(sectionRva + end, "resource section end");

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

}  // namespace pack
