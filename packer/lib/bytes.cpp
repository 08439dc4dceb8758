// The packer's byte helpers: little-endian fields put into a byte vector,
// alignment, and the 32-bit checks of sizes.
#include "packer/lib/bytes.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace pack {

void PutU16(Bytes& out, std::size_t at, std::uint16_t value) {
  out.at(at) = static_cast<std::uint8_t>(value);
  out.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(Bytes& out, std::size_t at, std::uint32_t value) {
  PutU16(out, at, static_cast<std::uint16_t>(value));
  PutU16(out, at + 2, static_cast<std::uint16_t>(value >> 16));
}

void PutBytes(Bytes& out, std::size_t at, std::span<const std::uint8_t> bytes) {
  if (at + bytes.size() > out.size()) throw std::logic_error("write past the end of a buffer");
  std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

void PutText(Bytes& out, std::size_t at, std::string_view text) {
  PutBytes(out, at, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void AppendU16(Bytes& out, std::uint16_t value) {
  out.resize(out.size() + 2);
  PutU16(out, out.size() - 2, value);
}

void AppendU32(Bytes& out, std::uint32_t value) {
  out.resize(out.size() + 4);
  PutU32(out, out.size() - 4, value);
}

void AppendText(Bytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

std::uint32_t Fit32(std::uint64_t value, const char* what) {
  if (value > std::numeric_limits<std::uint32_t>::max()) {
    throw std::invalid_argument(std::string(what) + " does not fit in 32 bits");
  }
  return static_cast<std::uint32_t>(value);
}

std::string GibText(std::uint64_t bytes) {
  return std::to_string(bytes >> 30) + " GiB";
}

}  // namespace pack
