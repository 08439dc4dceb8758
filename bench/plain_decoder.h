// A plain LZHUF decoder for the benchmark to measure the installer's against:
// the format's rules written down as they read, one bit and one byte at a
// time, with nothing made faster. It reads and writes through the same
// buffered C streams as the installer, in the same pieces and chunks.
#pragma once

#include <cstdint>
#include <cstdio>

namespace bench {

// Decodes the LZHUF stream of storedSize bytes at `input`'s position into
// `output` until at least decodedSize bytes are produced; returns the count.
// Past the stored bytes it goes on with zero bytes, as the format says; a
// file that ends early gives stale bytes instead of stopping. Meant for sound
// streams only.
std::int64_t PlainLzhufDecode(std::FILE* input, std::FILE* output, std::int32_t decodedSize,
                              std::uint32_t storedSize);

}  // namespace bench
