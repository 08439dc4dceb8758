// The installer's LZHUF decoder held against the plain one
// (plain_lzhuf_decoder.h) on the same entries, one after another in one
// process as the installer decodes them: the bytes each gives, its count,
// and every read and write it makes of the files (the size asked and the size
// moved), in order. Shared by the differential test and its fuzz target.
//
// Needs a running simulated machine; it puts each entry's file on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test {

// One compressed entry to decode.
struct DecodeEntry {
  std::vector<std::uint8_t> file;  // the installer file from the entry's first stored byte on
  std::uint32_t storedSize = 0;    // may pass the end of `file`: the file ends first
  std::int32_t decodedSize = 0;
  std::optional<std::uint64_t> diskBytes;  // the disk is full after this many
};

// Decodes `entries` in turn with each decoder, both times after one entry of
// their own that leaves the ring's unset positions alike, each entry with
// freshly reset byte streams. Empty when every entry gave the same; otherwise
// the first difference, naming the entry.
std::string FirstDifference(const std::vector<DecodeEntry>& entries);

}  // namespace test
