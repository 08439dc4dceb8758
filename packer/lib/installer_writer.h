// The installer writer: whole installer files made from a layout (entries,
// text, title), and the pieces that every installer file is made of.
//
// An installer file is a PE32 image whose first resource in tree order is the
// payload, followed by every entry's bytes at the absolute offsets that the
// payload's records give, with the CheckSum of the whole file set. The
// packer's build command makes one through the stub packer (stub_packer.h),
// which uses the pieces below on a real stub; the tests, the fuzz corpus and
// the benchmark make theirs whole with WriteInstallerFile. Relies on the
// payload writer, the resource section writer and the PE image writer, on
// the LZHUF encoder for compressed entries, and on the installer's own
// CheckSum (payload/pe_checksum.h), so that both sides agree on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bytes.h"
#include "lzhuf_encoder.h"
#include "payload/payload_format.h"
#include "payload_writer.h"
#include "resource_section.h"

namespace pack {

// An entry of an installer file to build.
struct InstallerEntry {
  enum class Storage { Stored, Compressed, Smaller };
  Bytes bytes;                         // the file's own bytes
  Storage storage = Storage::Smaller;  // Smaller: compressed when that is smaller
  std::string name;                    // media file name, up to 15 bytes
  std::uint8_t kind = '_';
};

struct InstallerLayout {
  std::string text;
  std::string title;
  std::uint16_t numberingBase = 1;
  std::vector<InstallerEntry> entries;
  // How hard the compressed entries are worked on.
  LzhufEffort compression = LzhufEffort::Smallest;
  // Resources that follow the payload (icon, dialogs ...). The payload itself
  // is always the first resource in tree order, under the named type below.
  std::vector<Resource> otherResources;
  std::string payloadType = PayloadTypeName;
};

// A complete installer file: a PE32 image whose first resource is the payload,
// followed by every entry's bytes (stored or compressed) at the absolute
// offsets its record gives, with the checksum of the whole file set.
Bytes WriteInstallerFile(const InstallerLayout& layout);

// The pieces of every installer file, shared by the writer above and by the
// packing into a real stub.

// How far the preparing of a layout's entries has come, for a person waiting
// on a large one: `entry` is the index of the entry at hand, `done` how many
// of all the entries' own bytes have been gone through (compressed, or taken
// as they are), out of `total`. The counts increase from call to call and the
// last call has done == total.
struct PackProgress {
  std::size_t entry = 0;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};
using PackProgressCallback = std::function<void(const PackProgress&)>;

// An installer's payload and the entries' bytes as the file stores them. The
// records' dataOffset stay 0 until the entries are placed behind the image.
// Entries whose stored bytes are the same (two copies of one media file) have
// them once: their records point at the same offset.
struct PreparedEntries {
  PayloadLayout payload;
  std::vector<Bytes> stored;            // every distinct stored form, in file order
  std::vector<std::size_t> storedFrom;  // per record, in catalogue order: its index in stored
};

// Decides each entry's storage (compressing it where its Storage asks, once
// for entries with the same bytes and storage) and makes its record. Throws
// std::invalid_argument for an entry without bytes (its storedSize 0 would
// end the catalogue) or one that does not fit 32 bits. `progress`, when set,
// is told how far it has come.
PreparedEntries PrepareEntries(const InstallerLayout& layout,
                               const PackProgressCallback& progress = {});

// Makes the installer file of `layout` around the image that `writeImage`
// writes with the payload given to it as its first resource (the layout's
// named type, name 1, language 0x0409). The image is written twice: once to
// learn where the entries' bytes begin, once with every record's offset set
// (the payload's size does not depend on the offsets, so both have the same
// size). Behind it follow the entries' distinct stored bytes, in the order
// of their first records; last, the PE
// CheckSum of the whole file goes into the field at the file offset
// `checkSumField`, which the installer checks itself against. Throws
// std::invalid_argument as PrepareEntries does, and for an entry that decodes
// to 2 GiB or more or a file that would pass 2 GiB: the installer reads
// entries only below that. `progress` is PrepareEntries'.
Bytes AssembleInstallerFile(const InstallerLayout& layout, std::size_t checkSumField,
                            const std::function<Bytes(Resource payload)>& writeImage,
                            const PackProgressCallback& progress = {});

}  // namespace pack
