// The PE image writer. Sections follow one another, each at the next aligned
// address and file offset, the resource section at the place the layout
// gives it or in its turn.
#include "packer/lib/pe_image_writer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace pack {
namespace {

// The layout of the images written here.
constexpr std::uint32_t kSectionAlignment = 0x1000;
constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kImageBase = 0x400000;

constexpr std::uint16_t kImageCharacteristics =
    pe::RelocationsStripped | pe::ExecutableImage | pe::Machine32Bit;
constexpr std::uint32_t kCodeSectionFlags = pe::ContainsCode | pe::MemoryExecute | pe::MemoryRead;
constexpr std::uint32_t kDataSectionFlags = pe::ContainsInitializedData | pe::MemoryRead;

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
      kPeImageNtHeadersOffset + pe::SignatureSize + pe::FileHeaderSize + pe::OptionalHeaderSize;
  const std::uint64_t headersSize =
      AlignUp(sectionTable + sectionCount * pe::SectionHeaderSize, kFileAlignment);

  // Sections one after another, each at the next aligned address.
  std::uint64_t nextRva = AlignUp(headersSize, kSectionAlignment);
  std::uint64_t nextRaw = headersSize;
  auto place = [&nextRva, &nextRaw](PlacedSection& section) {
    section.virtualAddress = Fit32(nextRva, "section address");
    section.rawSize = Fit32(AlignUp(section.data->size(), kFileAlignment), "section size");
    section.rawOffset = section.rawSize == 0 ? 0 : Fit32(nextRaw, "section offset");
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
      WriteResourceSection(layout.resources, Fit32(resourceRva, "resource section address"));
  PlacedSection resource{layout.resourceSectionName,
                         &resourceBytes,
                         kDataSectionFlags,
                         static_cast<std::uint32_t>(resourceRva),
                         Fit32(AlignUp(resourceBytes.size(), kFileAlignment), "resource size"),
                         Fit32(resourceRaw, "resource section offset")};
  sections.push_back(resource);
  nextRva = VirtualEnd(resource);
  nextRaw = resourceRaw + resource.rawSize;
  for (const PeLayout::Section& section : layout.sectionsAfter) {
    addSection(section);
    place(sections.back());
  }

  const std::uint32_t imageSize = Fit32(nextRva, "image size");
  const std::uint64_t certificateOffset = AlignUp(nextRaw, 8);
  const std::uint64_t fileSize =
      layout.certificate.empty() ? nextRaw : certificateOffset + layout.certificate.size();
  Fit32(fileSize, "file size");

  Bytes out(static_cast<std::size_t>(fileSize), 0);
  // DOS header: the signature, and where the NT headers begin.
  PutText(out, 0, std::string_view(pe::DosSignature, sizeof pe::DosSignature));
  PutU32(out, pe::LfanewField, kPeImageNtHeadersOffset);

  std::size_t at = kPeImageNtHeadersOffset;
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

}  // namespace pack
