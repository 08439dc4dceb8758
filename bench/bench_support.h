// What the benchmark programs share: their reproducible random numbers, host
// file reads and writes, a temporary folder of their own, the reading of
// their command lines, the clock they time with, and the figures they report
// (MB/s, percent, the median).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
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

// A new folder in the system's temporary folder, named after `program`
// (PROGRAM.XXXXXX); nothing, with the reason on standard error, when none can
// be made.
std::optional<std::filesystem::path> MakeTemporaryFolder(const char* program);

// One flag of a benchmark's command line, which takes the argument after it
// as its value.
struct Option {
  std::string_view flag;
  // Keeps the value, or says false when it is none the flag takes.
  std::function<bool(const char* value)> take;
  // What a refused value is told, after the program's name and the flag.
  std::string_view wants;
};

// The `take`s of the two kinds of number: an argument that reads whole as a
// number which `accepts` lets through, and one that reads whole as a whole
// number from `low` to `high`. Each keeps it in `into`, which outlives the
// reading.
std::function<bool(const char*)> TakeNumber(double& into, bool (*accepts)(double));
std::function<bool(const char*)> TakeWholeNumber(int& into, int low, int high);

// Reads the command line of `program` against `options`. Returns the status
// to end the program with at once: 0 after --help or -h (`usage` on standard
// output); 2 after a flag that is none of `options`, a flag with no argument
// after it or a value refused (the reason, then `usage`, on standard error).
// Nothing when every flag was taken: the benchmark runs.
std::optional<int> ReadOptions(const char* program, const char* usage,
                               std::span<const Option> options, int argc, char** argv);

// MB, in every figure the benchmarks print: 1,048,576 bytes.
inline constexpr double kBytesPerMb = 1024.0 * 1024.0;

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Speeds in MB of `bytes` a second, 0 for no time; a share in percent, 0 of
// nothing.
double MbPerSecond(std::size_t bytes, double seconds);
double Percent(std::size_t part, std::size_t whole);

// The middle value, or the mean of the two middle ones; `values` is not empty.
double Median(std::vector<double> values);

}  // namespace bench
