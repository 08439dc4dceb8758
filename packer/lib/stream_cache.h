// The build's cache of compressed streams (build --cache DIR): what
// compressing an entry gave, kept in a folder, so that a rebuild in which
// only some files changed compresses only those, and writes the same file as
// a build without the cache.
//
// An entry is found by what makes its stream: the SHA-256 of its bytes,
// their size, the parse (smallest or fast) and the encoder's fingerprint,
// the digest of the streams both parses make of a fixed sample, so that a
// packer whose encoder writes other streams takes none of an older one's.
// Each is a file of its own, named by the digest and the parse, holding a
// header and either the whole stream or only the note that it came to no
// fewer bytes than the entry's (an entry stored whole, whose compression was
// given up once it reached that size). A kept stream is taken only when its
// digest, in the header, is still that of its bytes. Files are written under
// a temporary name and renamed into place, so that two builds sharing the
// folder, or one stopped half-way, leave no half-written entry; one that
// cannot be written is simply not kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "packer/lib/installer_output.h"
#include "packer/lib/lzhuf_encoder.h"
#include "packer/lib/sha256.h"

namespace pack {

class StreamCache {
 public:
  // What a stream is made from.
  struct Key {
    Sha256Digest content;
    std::uint64_t size = 0;
    LzhufEffort effort = LzhufEffort::Smallest;
  };

  enum class Found {
    Nothing,     // no stream of this key is kept (or none that is sound)
    NotSmaller,  // its stream was as large as the entry, or larger
    Stream,      // the stream, appended to the output
  };

  // The cache in `folder`, made when it is not there. Throws
  // std::runtime_error, naming it, when it cannot be made or is no folder.
  explicit StreamCache(std::filesystem::path folder);

  // What the cache holds for `key`; with Found::Stream, the stream has been
  // appended to `out`. Otherwise `out` is as it was.
  Found Take(const Key& key, InstallerOutput& out) const;

  // A stream being made, kept under its key once it is done.
  class Keeper {
   public:
    Keeper(const StreamCache& cache, const Key& key);
    ~Keeper();
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    void Add(std::span<const std::uint8_t> piece);
    // The whole stream has been added.
    void KeepStream();
    // The stream was given up once it had as many bytes as the entry.
    void KeepNotSmaller();

   private:
    void Keep(bool whole);

    const StreamCache& cache_;
    Key key_;
    std::filesystem::path temporary_;
    int fd_ = -1;  // -1 once a write failed: nothing is kept
    std::uint64_t size_ = 0;
    Sha256 digest_;
  };

 private:
  std::filesystem::path PathOf(const Key& key) const;

  std::filesystem::path folder_;
  std::array<std::uint8_t, 16> fingerprint_;
};

}  // namespace pack
