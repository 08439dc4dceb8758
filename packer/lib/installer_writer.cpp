// The installer writer. The layout written is what the installer's payload
// locator and payload reader expect: the payload is the first resource in
// tree order, found by taking the first entry at each of the three levels of
// the resource tree, and every entry's bytes lie behind the image at the
// absolute offset that its catalogue record gives.
#include "installer_writer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "payload/pe_checksum.h"
#include "pe_image_writer.h"

namespace pack {
namespace {

constexpr std::uint16_t kPayloadName = 1;
constexpr std::uint16_t kPayloadLanguage = 0x0409;

// The installer seeks to entries with signed 32-bit offsets and decodes
// signed 32-bit sizes: every byte it is to read must lie below 2 GiB.
constexpr std::uint64_t kInstallerReach = 0x80000000u;

// Gives every record the offset of its bytes when the distinct stored bytes
// follow one another from the file offset `first`.
void PlaceEntries(PreparedEntries& entries, std::uint64_t first) {
  std::vector<std::uint64_t> starts;
  std::uint64_t offset = first;
  for (const Bytes& bytes : entries.stored) {
    starts.push_back(offset);
    offset += bytes.size();
  }
  for (std::size_t i = 0; i < entries.payload.records.size(); ++i) {
    CatalogueRecord& record = entries.payload.records[i];
    record.dataOffset = Fit32(starts.at(entries.storedFrom.at(i)), "entry offset");
    if (record.decodedSize >= kInstallerReach) {
      throw std::invalid_argument("entry " + std::to_string(i) +
                                  " is 2 GiB or more: the installer cannot decode it");
    }
  }
  if (offset > kInstallerReach) {
    throw std::invalid_argument(
        "the installer file would pass 2 GiB: the installer reads entries "
        "only below that");
  }
}

void AppendEntries(Bytes& file, const PreparedEntries& entries) {
  std::size_t size = file.size();
  for (const Bytes& bytes : entries.stored) size += bytes.size();
  file.reserve(size);
  for (const Bytes& bytes : entries.stored) file.insert(file.end(), bytes.begin(), bytes.end());
}

void SetPeChecksum(Bytes& file, std::size_t field) {
  if (file.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::invalid_argument("an installer file of 4 GiB or more has no checksum");
  }
  const auto size = static_cast<std::uint32_t>(file.size());
  PutU32(file, field, 0);
  PutU32(file, field, FinishPeChecksum(AddToPeChecksum(0, file.data(), size), size));
}

}  // namespace

PreparedEntries PrepareEntries(const InstallerLayout& layout,
                               const PackProgressCallback& progress) {
  PreparedEntries prepared;
  std::uint64_t total = 0;
  for (const InstallerEntry& entry : layout.entries) total += entry.bytes.size();
  std::uint64_t before = 0;  // the bytes of the entries already prepared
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
    // An earlier entry with the same bytes, stored the same way, has its
    // stored form already.
    std::size_t same = 0;
    while (same < i && (layout.entries[same].storage != entry.storage ||
                        layout.entries[same].bytes != entry.bytes)) {
      ++same;
    }
    if (same < i) {
      record.storedSize = prepared.payload.records[same].storedSize;
      record.decodedSize = prepared.payload.records[same].decodedSize;
      prepared.payload.records.push_back(std::move(record));
      prepared.storedFrom.push_back(prepared.storedFrom[same]);
      before += entry.bytes.size();
      if (progress) progress({i, before, total});
      continue;
    }
    Bytes bytes = entry.bytes;
    if (entry.storage != InstallerEntry::Storage::Stored) {
      EncodeProgress encoding;
      if (progress) {
        encoding = [&](std::size_t done) { progress({i, before + done, total}); };
      }
      Bytes encoded = EncodeLzhuf(entry.bytes, layout.compression, encoding);
      if (entry.storage == InstallerEntry::Storage::Compressed ||
          encoded.size() < entry.bytes.size()) {
        record.decodedSize = Fit32(entry.bytes.size(), "entry size");
        bytes = std::move(encoded);
      }
    } else if (progress) {
      progress({i, before + entry.bytes.size(), total});
    }
    before += entry.bytes.size();
    record.storedSize = Fit32(bytes.size(), "stored entry size");
    prepared.payload.records.push_back(std::move(record));
    // Other entries may store the same bytes: a file stored as it is that
    // another entry's stream also is, or two files that compress alike.
    const auto shared = std::find(prepared.stored.begin(), prepared.stored.end(), bytes);
    prepared.storedFrom.push_back(static_cast<std::size_t>(shared - prepared.stored.begin()));
    if (shared == prepared.stored.end()) prepared.stored.push_back(std::move(bytes));
  }
  return prepared;
}

Bytes AssembleInstallerFile(const InstallerLayout& layout, std::size_t checkSumField,
                            const std::function<Bytes(Resource payload)>& writeImage,
                            const PackProgressCallback& progress) {
  PreparedEntries entries = PrepareEntries(layout, progress);
  auto image = [&]() {
    return writeImage(Resource{layout.payloadType, kPayloadName, kPayloadLanguage,
                               WritePayload(entries.payload)});
  };
  // The first image tells where the entries' bytes begin.
  const std::size_t imageSize = image().size();
  PlaceEntries(entries, imageSize);
  Bytes out = image();
  if (out.size() != imageSize) throw std::logic_error("installer image changed its size");
  AppendEntries(out, entries);
  SetPeChecksum(out, checkSumField);
  return out;
}

Bytes WriteInstallerFile(const InstallerLayout& layout) {
  CheckPayloadComesFirst(layout.payloadType, layout.otherResources);
  return AssembleInstallerFile(layout, kPeImageCheckSumOffset, [&](Resource payload) {
    PeLayout pe;
    pe.sectionsBefore.push_back({".text", Bytes{0x31, 0xC0, 0xC3}});  // xor eax, eax; ret
    pe.resources.push_back(std::move(payload));
    pe.resources.insert(pe.resources.end(), layout.otherResources.begin(),
                        layout.otherResources.end());
    return WritePeImage(pe);
  });
}

}  // namespace pack
