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

// Where the encoder takes the data from, a piece at a time: puts up to
// `most` bytes into `into` and says how many; 0 only when none are left.
using EncodeInput = std::function<std::size_t(std::uint8_t* into, std::size_t most)>;

// Takes the stream a piece at a time, in order; false stops the encoding.
using EncodeOutput = std::function<bool(std::span<const std::uint8_t> piece)>;

// Compresses the `size` bytes that `input` gives into an LZHUF stream that
// decodes back to exactly them when the decoder is given `size` as its
// decoded size, handing it to `output` in pieces of a few KiB as it is made.
// What the encoder holds does not grow with the size: a window of the data
// from the oldest byte a match may still copy to a little past the furthest
// the parse looks ahead, read a piece at a time; the matchers' tables; and
// the stream not handed over yet. The stream is the same whatever pieces
// `input` gives. True when the whole stream has been handed over; false when
// `output` stopped it. Throws std::runtime_error when `input` ends before
// `size` bytes. `progress` is called as below, but not after a stop.
bool EncodeLzhuf(std::uint64_t size, const EncodeInput& input, const EncodeOutput& output,
                 LzhufEffort effort = LzhufEffort::Smallest, const EncodeProgress& progress = {});

// The same for data in memory, the whole stream at once. Empty data gives
// an empty stream. When `progress` is set it is called with increasing
// counts, about every 64 KiB, and last with data.size() (for empty data
// never); unset, it costs nothing.
std::vector<std::uint8_t> EncodeLzhuf(std::span<const std::uint8_t> data,
                                      LzhufEffort effort = LzhufEffort::Smallest,
                                      const EncodeProgress& progress = {});

}  // namespace pack
