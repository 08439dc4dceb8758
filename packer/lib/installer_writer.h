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
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "packer/lib/bytes.h"
#include "packer/lib/installer_output.h"
#include "packer/lib/lzhuf_encoder.h"
#include "packer/lib/payload_writer.h"
#include "packer/lib/resource_section.h"
#include "payload/payload_format.h"

namespace pack {

// An entry of an installer file to build.
struct InstallerEntry {
  enum class Storage { Stored, Compressed, Smaller };
  Bytes bytes;                         // the file's own bytes, unless `file` names them
  Storage storage = Storage::Smaller;  // Smaller: compressed when that is smaller
  std::string name;                    // media file name, up to 15 bytes
  std::uint8_t kind = '_';
  // When not empty, the file whose bytes the entry holds, read a piece at a
  // time while it is packed (the build's entries, of any size); `bytes` is
  // then not used.
  std::filesystem::path file{};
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

// How far the packing of a layout's entries has come, for a person waiting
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

class StreamCache;

struct PackOptions {
  PackProgressCallback progress;  // when set, told how far the packing has come
  // When set, the compressed streams of earlier builds (stream_cache.h):
  // an entry whose stream is kept there is not compressed again, and every
  // stream made is kept.
  const StreamCache* cache = nullptr;
};

// How an entry's stored bytes were had.
enum class EntryOrigin {
  Stored,      // its bytes as they are
  Compressed,  // compressed now
  Cached,      // the stream kept in the cache
  Shared,      // the stored bytes of an earlier entry, which are the same
};

// Writes the installer file of `layout` into `out` (empty) around the image
// that `writeImage` writes with the payload given to it as its first resource
// (the layout's named type, name 1, language 0x0409). The image is written
// twice: first with records of placeholder sizes, to learn where the
// entries' bytes begin, and, once every entry is behind it, over that with
// the records as they are (the payload's size does not depend on their
// values, so both have the same size). Behind it follow the entries' stored
// bytes, each entry read, compressed and written a piece at a time, so that
// what is held at once does not grow with the entries: an entry stored whole
// where its compression was no smaller is cut back and written again as it
// is. Entries with the same bytes and storage share the first one's stored
// bytes (found by their sizes, then their bytes), and so does an entry whose
// stored bytes come out the same as an earlier one's (a file stored as it is
// that another entry's stream also is): their records point at the same
// offset. Last, the PE CheckSum of the whole file, read back, goes into the
// field at the file offset `checkSumField`, which the installer checks
// itself against. Throws std::invalid_argument for an entry without bytes
// (its storedSize 0 would end the catalogue), one of 2 GiB or more, a file
// that would pass 2 GiB (the installer reads entries only below that) and a
// payload whose fields do not fit; std::runtime_error, naming it, for an
// entry's file that cannot be read whole or changes its size while it is
// read; and whatever `out` throws. Gives how each entry was had, in
// catalogue order.
std::vector<EntryOrigin> AssembleInstallerFile(
    const InstallerLayout& layout, std::size_t checkSumField,
    const std::function<Bytes(Resource payload)>& writeImage, InstallerOutput& out,
    const PackOptions& options = {});

}  // namespace pack
