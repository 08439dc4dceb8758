// The installer writer. The layout written is what the installer's payload
// locator and payload reader expect: the payload is the first resource in
// tree order, found by taking the first entry at each of the three levels of
// the resource tree, and every entry's bytes lie behind the image at the
// absolute offset that its catalogue record gives.
#include "packer/lib/installer_writer.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "packer/lib/pe_image_writer.h"
#include "packer/lib/sha256.h"
#include "packer/lib/stream_cache.h"
#include "payload/payload_format.h"
#include "payload/pe_checksum.h"

namespace pack {
namespace {

constexpr std::uint16_t kPayloadName = 1;
constexpr std::uint16_t kPayloadLanguage = 0x0409;

// Bytes are read, compared and copied in pieces of this size (even, as the
// checksum's pieces must be).
constexpr std::size_t kPiece = 64 * 1024;

// Every byte the installer reads of its file lies below EntryReach.
void RefuseFileSize(std::uint64_t size) {
  if (size > EntryReach) {
    throw std::invalid_argument("the installer file would pass " + GibText(EntryReach) +
                                ": the installer reads entries only below that");
  }
}

std::uint64_t EntrySize(const InstallerEntry& entry) {
  if (entry.file.empty()) return entry.bytes.size();
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(entry.file, error);
  if (error) throw std::runtime_error(entry.file.string() + ": cannot read the file");
  return size;
}

// An entry's `size` bytes, read front to back a piece at a time.
class EntryBytes {
 public:
  EntryBytes(const InstallerEntry& entry, std::uint64_t size) : entry_(entry), left_(size) {
    if (entry.file.empty()) return;
    file_.reset(std::fopen(entry.file.c_str(), "rb"));
    if (!file_) throw std::runtime_error(entry.file.string() + ": cannot read the file");
  }

  // Up to `most` of the bytes not read yet; 0 once all have been.
  std::size_t Read(std::uint8_t* into, std::size_t most) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(most, left_));
    if (count == 0) return 0;
    if (!file_) {
      const auto from = entry_.bytes.begin() + static_cast<std::ptrdiff_t>(read_);
      std::copy(from, from + static_cast<std::ptrdiff_t>(count), into);
    } else if (std::fread(into, 1, count, file_.get()) != count) {
      throw std::runtime_error(entry_.file.string() +
                               (std::ferror(file_.get()) != 0
                                    ? ": cannot read the file"
                                    : ": has become shorter while it was packed"));
    }
    read_ += count;
    left_ -= count;
    return count;
  }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  const InstallerEntry& entry_;
  std::unique_ptr<std::FILE, Closer> file_;
  std::uint64_t read_ = 0;
  std::uint64_t left_;
};

// Whether two entries of `size` bytes each have the same bytes: read side by
// side up to the first that differs.
bool SameBytes(const InstallerEntry& a, const InstallerEntry& b, std::uint64_t size) {
  EntryBytes first(a, size);
  EntryBytes second(b, size);
  Bytes one(kPiece);
  Bytes other(kPiece);
  while (const std::size_t count = first.Read(one.data(), one.size())) {
    second.Read(other.data(), count);
    if (!std::equal(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(count), other.begin())) {
      return false;
    }
  }
  return true;
}

// Whether the output holds the same `size` bytes at `a` and at `b`.
bool SameStored(InstallerOutput& out, std::uint64_t a, std::uint64_t b, std::uint64_t size) {
  Bytes one;
  Bytes other;
  for (std::uint64_t done = 0; done < size;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - done));
    one.resize(count);
    other.resize(count);
    out.Read(a + done, one);
    out.Read(b + done, other);
    if (one != other) return false;
    done += count;
  }
  return true;
}

void CopyEntry(const InstallerEntry& entry, std::uint64_t size, InstallerOutput& out) {
  EntryBytes bytes(entry, size);
  Bytes piece(kPiece);
  while (const std::size_t count = bytes.Read(piece.data(), piece.size())) {
    out.Append(std::span<const std::uint8_t>(piece.data(), count));
  }
}

Sha256Digest DigestOf(const InstallerEntry& entry, std::uint64_t size) {
  EntryBytes bytes(entry, size);
  Sha256 digest;
  Bytes piece(kPiece);
  while (const std::size_t count = bytes.Read(piece.data(), piece.size())) {
    digest.Add(std::span<const std::uint8_t>(piece.data(), count));
  }
  return digest.Finish();
}

// Appends one entry's stored bytes, as its storage asks, and tells how.
class EntryWriter {
 public:
  EntryWriter(const InstallerLayout& layout, const PackOptions& options, InstallerOutput& out,
              std::uint64_t total)
      : layout_(layout), options_(options), out_(out), total_(total) {}

  // Appends entry `index`'s `size` bytes, the `before` bytes of the entries
  // before it gone through, stored or compressed; sets the record's
  // decodedSize.
  EntryOrigin Write(std::size_t index, std::uint64_t size, std::uint64_t before,
                    CatalogueRecord& record) {
    const InstallerEntry& entry = layout_.entries[index];
    const std::uint64_t start = out_.Size();
    const auto storedWhole = [&] {
      CopyEntry(entry, size, out_);
      Tell(index, before + size);
      return EntryOrigin::Stored;
    };
    if (entry.storage == InstallerEntry::Storage::Stored) return storedWhole();
    const bool forced = entry.storage == InstallerEntry::Storage::Compressed;

    std::optional<StreamCache::Key> key;
    if (options_.cache != nullptr) {
      key = StreamCache::Key{DigestOf(entry, size), size, layout_.compression};
      switch (options_.cache->Take(*key, out_)) {
        case StreamCache::Found::Stream:
          if (forced || out_.Size() - start < size) {
            record.decodedSize = Fit32(size, "entry size");
            Tell(index, before + size);
            return EntryOrigin::Cached;
          }
          out_.Cut(start);
          return storedWhole();
        case StreamCache::Found::NotSmaller:
          if (!forced) return storedWhole();
          break;
        case StreamCache::Found::Nothing:
          break;
      }
    }

    std::optional<StreamCache::Keeper> keeper;
    if (key) keeper.emplace(*options_.cache, *key);
    EntryBytes bytes(entry, size);
    EncodeProgress encoding;
    if (options_.progress) encoding = [&](std::size_t done) { Tell(index, before + done); };
    std::uint64_t written = 0;
    // Where it is stored whole unless smaller, its compression stops once it
    // is no smaller.
    const bool whole = EncodeLzhuf(
        size, [&](std::uint8_t* into, std::size_t most) { return bytes.Read(into, most); },
        [&](std::span<const std::uint8_t> piece) {
          out_.Append(piece);
          if (keeper) keeper->Add(piece);
          written += piece.size();
          return forced || written < size;
        },
        layout_.compression, encoding);
    if (keeper) whole ? keeper->KeepStream() : keeper->KeepNotSmaller();
    if (whole) {
      record.decodedSize = Fit32(size, "entry size");
      return EntryOrigin::Compressed;
    }
    out_.Cut(start);
    return storedWhole();
  }

  void Tell(std::size_t index, std::uint64_t done) const {
    if (options_.progress) options_.progress({index, done, total_});
  }

 private:
  const InstallerLayout& layout_;
  const PackOptions& options_;
  InstallerOutput& out_;
  std::uint64_t total_;
};

// Sets the PE CheckSum of the whole output, whose field holds 0.
void SetPeChecksum(InstallerOutput& out, std::size_t field) {
  const std::uint64_t size = out.Size();
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    throw std::invalid_argument("an installer file of 4 GiB or more has no checksum");
  }
  DWORD sum = 0;
  Bytes piece;
  for (std::uint64_t done = 0; done < size;) {
    piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - done)));
    out.Read(done, piece);
    sum = AddToPeChecksum(sum, piece.data(), static_cast<DWORD>(piece.size()));
    done += piece.size();
  }
  Bytes checksum;
  AppendU32(checksum, FinishPeChecksum(sum, static_cast<DWORD>(size)));
  out.Overwrite(field, checksum);
}

}  // namespace

std::vector<EntryOrigin> AssembleInstallerFile(
    const InstallerLayout& layout, std::size_t checkSumField,
    const std::function<Bytes(Resource payload)>& writeImage, InstallerOutput& out,
    const PackOptions& options) {
  std::vector<std::uint64_t> sizes;
  std::uint64_t total = 0;
  PayloadLayout payload;
  payload.text = layout.text;
  payload.title = layout.title;
  payload.numberingBase = layout.numberingBase;
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    const InstallerEntry& entry = layout.entries[i];
    const std::uint64_t size = EntrySize(entry);
    // storedSize 0 would end the catalogue here.
    if (size == 0) throw std::invalid_argument("entry " + std::to_string(i) + " has no bytes");
    if (size >= EntryReach) {
      if (entry.storage == InstallerEntry::Storage::Stored) RefuseFileSize(size);
      throw std::invalid_argument("entry " + std::to_string(i) + " is " + GibText(EntryReach) +
                                  " or more: the installer cannot decode it");
    }
    sizes.push_back(size);
    total += size;
    CatalogueRecord record;
    record.name = entry.name;
    record.kind = entry.kind;
    record.storedSize = 1;  // a placeholder of the same size, until it is known
    payload.records.push_back(std::move(record));
  }
  const auto image = [&]() {
    return writeImage(
        Resource{layout.payloadType, kPayloadName, kPayloadLanguage, WritePayload(payload)});
  };
  // The first image tells where the entries' bytes begin.
  const Bytes placeholder = image();
  out.Append(placeholder);

  // The distinct stored bytes, in file order: where each begins, how long.
  struct Stored {
    std::uint64_t offset;
    std::uint64_t size;
  };
  std::vector<Stored> stored;
  std::vector<EntryOrigin> origins;
  EntryWriter writer(layout, options, out, total);
  std::uint64_t before = 0;  // the bytes of the entries already packed
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    const InstallerEntry& entry = layout.entries[i];
    CatalogueRecord& record = payload.records[i];
    // An earlier entry with the same bytes, stored the same way, has its
    // stored form already.
    std::size_t same = 0;
    while (same < i && (layout.entries[same].storage != entry.storage || sizes[same] != sizes[i] ||
                        !SameBytes(layout.entries[same], entry, sizes[i]))) {
      ++same;
    }
    if (same < i) {
      record.dataOffset = payload.records[same].dataOffset;
      record.storedSize = payload.records[same].storedSize;
      record.decodedSize = payload.records[same].decodedSize;
      origins.push_back(EntryOrigin::Shared);
      writer.Tell(i, before + sizes[i]);
    } else {
      const std::uint64_t start = out.Size();
      origins.push_back(writer.Write(i, sizes[i], before, record));
      const std::uint64_t size = out.Size() - start;
      // Other entries may store the same bytes: a file stored as it is that
      // another entry's stream also is, or two files that compress alike.
      const auto shared = std::find_if(stored.begin(), stored.end(), [&](const Stored& earlier) {
        return earlier.size == size && SameStored(out, earlier.offset, start, size);
      });
      std::uint64_t offset = start;
      if (shared != stored.end()) {
        out.Cut(start);
        offset = shared->offset;
        origins.back() = EntryOrigin::Shared;
      } else {
        stored.push_back({start, size});
        RefuseFileSize(out.Size());
      }
      record.dataOffset = Fit32(offset, "entry offset");
      record.storedSize = Fit32(size, "stored entry size");
    }
    before += sizes[i];
  }

  Bytes final = image();
  if (final.size() != placeholder.size())
    throw std::logic_error("installer image changed its size");
  PutU32(final, checkSumField, 0);
  out.Overwrite(0, final);
  SetPeChecksum(out, checkSumField);
  return origins;
}

Bytes WriteInstallerFile(const InstallerLayout& layout) {
  CheckPayloadComesFirst(layout.payloadType, layout.otherResources);
  MemoryOutput out;
  AssembleInstallerFile(
      layout, kPeImageCheckSumOffset,
      [&](Resource payload) {
        PeLayout pe;
        pe.sectionsBefore.push_back({".text", Bytes{0x31, 0xC0, 0xC3}});  // xor eax, eax; ret
        pe.resources.push_back(std::move(payload));
        pe.resources.insert(pe.resources.end(), layout.otherResources.begin(),
                            layout.otherResources.end());
        return WritePeImage(pe);
      },
      out);
  return out.Take();
}

}  // namespace pack
