// The packer's byte helpers: little-endian fields put into a byte buffer at
// an offset or at its end, and the arithmetic of sizes and alignments.
//
// Used by every writer and by the stub packer in packer/lib, by the
// benchmark's file generators (bench/) and by the tests and the fuzz corpus
// where they make or damage files. Relies on the standard library only. Every
// put is checked against the buffer's end and throws when it would pass it:
// a writer that does is wrong, whatever its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pack {

using Bytes = std::vector<std::uint8_t>;

// Writes over bytes that are there already; std::out_of_range past the end.
void PutU16(Bytes& out, std::size_t at, std::uint16_t value);
void PutU32(Bytes& out, std::size_t at, std::uint32_t value);
// As above, but std::logic_error past the end.
void PutBytes(Bytes& out, std::size_t at, std::span<const std::uint8_t> bytes);
void PutText(Bytes& out, std::size_t at, std::string_view text);

// Grow the buffer by the field.
void AppendU16(Bytes& out, std::uint16_t value);
void AppendU32(Bytes& out, std::uint32_t value);
void AppendText(Bytes& out, std::string_view text);

// `value` rounded up to a multiple of `alignment`, which is not 0.
std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment);

// A size, offset or address as the 32-bit field that holds it; throws
// std::invalid_argument, naming `what`, when it does not fit.
std::uint32_t Fit32(std::uint64_t value, const char* what);

// A size of whole gibibytes as messages write it: "2 GiB".
std::string GibText(std::uint64_t bytes);

}  // namespace pack
