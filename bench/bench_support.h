// What the benchmark programs share: their reproducible random numbers, host
// file reads and writes, the numbers their options take, and the median they
// report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace bench {

// SplitMix64: small, fast and the same on every compiler, which the standard
// library's distributions are not, so that two runs measure the same bytes.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, n); the tiny modulo bias does not matter here.
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }

  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

  bool Chance(double p) { return Unit() < p; }

  std::uint8_t Byte() { return static_cast<std::uint8_t>(Next() >> 56); }

 private:
  std::uint64_t state_;
};

bool WriteHostFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> ReadHostFile(const std::filesystem::path& path);

// An option's value when the whole of `text` is a number (a whole one for
// the second); nullopt otherwise.
std::optional<double> NumberOf(const char* text);
std::optional<long> WholeNumberOf(const char* text);

// The middle value, or the mean of the two middle ones; `values` is not empty.
double Median(std::vector<double> values);

}  // namespace bench
