// The build's cache of compressed streams: one file an entry, a header and
// the stream.
//
// A file's header, little-endian:
//   0   8  "SKSTREAM"
//   8   4  the layout's number, 1
//   12  16 the encoder's fingerprint
//   28  32 the SHA-256 of the entry's bytes
//   60  8  their size
//   68  1  the parse: 0 smallest, 1 fast
//   69  1  1: the stream follows; 0: it came to no fewer bytes than the entry
//   70  8  the stream's size
//   78  32 the SHA-256 of the stream
// and the stream behind it, at 110.
#include "packer/lib/stream_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "packer/lib/whole_file_io.h"

namespace pack {

namespace {

constexpr std::string_view kMagic = "SKSTREAM";
constexpr std::uint32_t kLayout = 1;
constexpr std::size_t kHeaderSize = 110;
// Kept streams are copied in pieces of this size.
constexpr std::size_t kPiece = 64 * 1024;

Bytes Header(const std::array<std::uint8_t, 16>& fingerprint, const StreamCache::Key& key,
             bool whole, std::uint64_t streamSize, const Sha256Digest& streamDigest) {
  Bytes header;
  AppendText(header, kMagic);
  AppendU32(header, kLayout);
  header.insert(header.end(), fingerprint.begin(), fingerprint.end());
  header.insert(header.end(), key.content.begin(), key.content.end());
  AppendU32(header, static_cast<std::uint32_t>(key.size));
  AppendU32(header, static_cast<std::uint32_t>(key.size >> 32));
  header.push_back(key.effort == LzhufEffort::Fast ? 1 : 0);
  header.push_back(whole ? 1 : 0);
  AppendU32(header, static_cast<std::uint32_t>(streamSize));
  AppendU32(header, static_cast<std::uint32_t>(streamSize >> 32));
  header.insert(header.end(), streamDigest.begin(), streamDigest.end());
  return header;
}

std::uint64_t U64At(const Bytes& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 8; i > 0; --i) value = value << 8 | bytes[at + i - 1];
  return value;
}

Sha256Digest DigestAt(const Bytes& bytes, std::size_t at) {
  Sha256Digest digest;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), digest.size(), digest.begin());
  return digest;
}

// A sample of text-like records and noise, long enough for the adaptive
// tree's rebuilds, on which the two parses choose differently.
Bytes FingerprintSample() {
  static constexpr std::string_view kWords[] = {"fish ",  "reef ", "coral ", "the ",
                                                "swims ", "deep ", "blue ",  "of "};
  Bytes sample;
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  while (sample.size() < 96 * 1024) {
    AppendText(sample, "record " + std::to_string(next() % 100000) + ": ");
    for (std::uint32_t words = 3 + next() % 6; words > 0; --words) {
      AppendText(sample, kWords[next() % std::size(kWords)]);
    }
    AppendText(sample, "\r\n");
  }
  for (int i = 0; i < 8 * 1024; ++i) sample.push_back(static_cast<std::uint8_t>(next()));
  return sample;
}

std::array<std::uint8_t, 16> EncoderFingerprint() {
  const Bytes sample = FingerprintSample();
  Sha256 digest;
  for (const LzhufEffort effort : {LzhufEffort::Smallest, LzhufEffort::Fast}) {
    const Bytes stream = EncodeLzhuf(sample, effort);
    Bytes size;
    AppendU32(size, static_cast<std::uint32_t>(stream.size()));
    digest.Add(size);
    digest.Add(stream);
  }
  const Sha256Digest whole = digest.Finish();
  std::array<std::uint8_t, 16> fingerprint;
  std::copy_n(whole.begin(), fingerprint.size(), fingerprint.begin());
  return fingerprint;
}

}  // namespace

StreamCache::StreamCache(std::filesystem::path folder)
    : folder_(std::move(folder)), fingerprint_(EncoderFingerprint()) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error || !std::filesystem::is_directory(folder_, error)) {
    throw std::runtime_error(folder_.string() + ": cannot make the cache folder there");
  }
}

std::filesystem::path StreamCache::PathOf(const Key& key) const {
  return folder_ / (HexDigest(key.content) +
                    (key.effort == LzhufEffort::Fast ? "-fast" : "-smallest") + ".lzhuf");
}

StreamCache::Found StreamCache::Take(const Key& key, InstallerOutput& out) const {
  const int fd = open(PathOf(key).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Found::Nothing;
  Bytes header(kHeaderSize);
  Found found = Found::Nothing;
  const Bytes expected = Header(fingerprint_, key, false, 0, {});
  // Everything up to the flag that says what follows is the key's.
  constexpr std::size_t kKeyed = 69;
  if (ReadWholeAt(fd, header, 0) &&
      std::equal(header.begin(), header.begin() + kKeyed, expected.begin())) {
    if (header[kKeyed] == 0) {
      found = Found::NotSmaller;
    } else if (header[kKeyed] == 1) {
      const std::uint64_t size = U64At(header, 70);
      const std::uint64_t start = out.Size();
      Sha256 digest;
      Bytes piece;
      std::uint64_t copied = 0;
      bool complete = true;
      while (complete && copied < size) {
        piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - copied)));
        complete = ReadWholeAt(fd, piece, kHeaderSize + copied);
        if (!complete) break;
        digest.Add(piece);
        out.Append(piece);
        copied += piece.size();
      }
      std::uint8_t beyond = 0;
      if (complete && pread(fd, &beyond, 1, static_cast<off_t>(kHeaderSize + size)) == 0 &&
          digest.Finish() == DigestAt(header, 78)) {
        found = Found::Stream;
      } else {
        out.Cut(start);
      }
    }
  }
  close(fd);
  return found;
}

StreamCache::Keeper::Keeper(const StreamCache& cache, const Key& key) : cache_(cache), key_(key) {
  std::string name = (cache_.folder_ / ".keeping-XXXXXX").string();
  fd_ = mkstemp(name.data());
  if (fd_ < 0) return;
  temporary_ = name;
  // The header's place; it is written once the stream is known.
  if (!WriteWholeAt(fd_, Bytes(kHeaderSize), 0)) {
    close(fd_);
    fd_ = -1;
  }
}

StreamCache::Keeper::~Keeper() {
  if (fd_ >= 0) close(fd_);
  if (!temporary_.empty()) {
    std::error_code error;
    std::filesystem::remove(temporary_, error);
  }
}

void StreamCache::Keeper::Add(std::span<const std::uint8_t> piece) {
  if (fd_ < 0) return;
  digest_.Add(piece);
  if (!WriteWholeAt(fd_, piece, kHeaderSize + size_)) {
    close(fd_);
    fd_ = -1;
  }
  size_ += piece.size();
}

void StreamCache::Keeper::KeepStream() {
  Keep(true);
}

void StreamCache::Keeper::KeepNotSmaller() {
  Keep(false);
}

void StreamCache::Keeper::Keep(bool whole) {
  if (fd_ < 0) return;
  if (!whole && ftruncate(fd_, kHeaderSize) != 0) return;
  const Bytes header = Header(cache_.fingerprint_, key_, whole, whole ? size_ : 0,
                              whole ? digest_.Finish() : Sha256Digest{});
  const bool written = WriteWholeAt(fd_, header, 0);
  const int fd = std::exchange(fd_, -1);
  if (close(fd) != 0 || !written) return;
  std::error_code error;
  std::filesystem::rename(temporary_, cache_.PathOf(key_), error);
  if (!error) temporary_.clear();
}

}  // namespace pack
