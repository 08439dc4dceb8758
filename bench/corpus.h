// The LZHUF benchmark's corpus: the kinds of files a screen-saver installer
// carries, each generated in memory from a fixed seed of its own (Random of
// bench_support.h), so that two runs, on any machine, measure the same bytes.
// lzhuf_bench encodes and decodes them; the packer's byte appenders write
// their headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// English-like text: a vocabulary of common words followed by a long tail of
// made-up ones, drawn with Zipf-like weights, in sentences with commas and
// end marks, wrapped at 72 columns with CRLF line ends, blank lines between
// paragraphs. `size` bytes.
std::vector<std::uint8_t> MakeText(std::size_t size);

// x86-like machine code: 32-bit functions with the usual frame prologues and
// epilogues, locals and parameters addressed off EBP, register-to-register
// arithmetic, short branches, calls to earlier functions by rel32 and to
// imports through an address table, all padded to 16-byte boundaries.
// `size` bytes.
std::vector<std::uint8_t> MakeMachineCode(std::size_t size);

// A WAV: RIFF header and 16-bit stereo PCM at 44.1 kHz, a chord of three sine
// tones mixed differently into each channel, plus a little noise. The 44
// bytes of header and as many whole frames (4 bytes) as fit in `size`.
std::vector<std::uint8_t> MakeWav(std::size_t size);

// A BMP: file and info headers, 24 bits a pixel stored bottom-up, a diagonal
// colour gradient with filled circles and rectangles on it. The width is odd
// so that every row carries padding up to four bytes; the file holds as many
// whole rows as fit in `size`, one at the least.
std::vector<std::uint8_t> MakeBmp(std::size_t size);

// `size` random bytes, which no parse can shrink.
std::vector<std::uint8_t> MakeRandom(std::size_t size);

// C source: a file of functions over a project's own identifiers, with a
// licence block, includes, defines, structures, comments, nested blocks of
// four-space indentation and LF line ends, as a saver's sources or headers
// look. `size` bytes.
std::vector<std::uint8_t> MakeCSource(std::size_t size);

}  // namespace bench
