// The benchmark's reference parse: a classic greedy LZSS parse over the
// format's window, written with the packer's stream writer, so that the
// encoder's sizes can be given as a share of what plain greedy matching
// makes of the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace bench {

// At every step the longest match in the last 4096 bytes (the decoder's
// space-filled ring in front of the data included), the nearest of equal
// length, searched among every position that shares its first three bytes;
// a literal where no match of 3 bytes or more exists. Decodes as
// pack::EncodeLzhuf's streams do.
std::vector<std::uint8_t> EncodeGreedy(std::span<const std::uint8_t> data);

}  // namespace bench
