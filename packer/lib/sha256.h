// SHA-256, for the build's cache of compressed streams (stream_cache.h): the
// name of an entry's bytes there, and the check that a kept stream is still
// the one that was kept. Any number of pieces, in order, make one digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pack {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();

  void Add(std::span<const std::uint8_t> bytes);
  // The digest of everything added; nothing may be added after it.
  Sha256Digest Finish();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pendingCount_ = 0;
  std::uint64_t total_ = 0;  // bytes added
};

// The digest in lower-case hexadecimal.
std::string HexDigest(const Sha256Digest& digest);

}  // namespace pack
