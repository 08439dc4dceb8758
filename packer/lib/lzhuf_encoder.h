// LZHUF encoder: the packer's side of the installer's compressed entries.
//
// It writes exactly the stream that decode/lzhuf_decoder reads: LZSS over a
// 4096-byte ring whose positions 0 to 4065 start as spaces, literals and match
// lengths 3 to 30 in one adaptive Huffman code (284 symbols, rebuilt when the
// root's count reaches 32768), match positions as a fixed prefix code for the
// upper 6 bits followed by the lower 6 bits, most significant bit first, no
// header and no end marker. The decoder is told the decoded size by the
// catalogue, so the stream ends with the last code, padded with zero bits to a
// whole byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pack {

// How hard the encoder works for a smaller stream.
enum class LzhufEffort {
  // Every match at every position is weighed, priced with the code lengths
  // the adaptive tree will give them: the smallest stream, a few times slower.
  Smallest,
  // One match a step, with one step of lazy matching.
  Fast,
};

// How many of the data's bytes have been encoded so far.
using EncodeProgress = std::function<void(std::size_t done)>;

// Compresses `data` into an LZHUF stream that decodes back to exactly `data`
// when the decoder is given data.size() as its decoded size. Empty data gives
// an empty stream. When `progress` is set it is called with increasing counts,
// about every 64 KiB, and last with data.size() (for empty data never);
// unset, it costs nothing.
std::vector<std::uint8_t> EncodeLzhuf(std::span<const std::uint8_t> data,
                                      LzhufEffort effort = LzhufEffort::Smallest,
                                      const EncodeProgress& progress = {});

}  // namespace pack
