// The benchmarks' shared helpers: whole host files read and written, a
// temporary folder made, a command line read flag by flag (each value read
// whole or not at all), and the figures of a run's rounds.
#include "bench/bench_support.h"

#include <stdlib.h>  // mkdtemp

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace bench {

bool WriteHostFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

std::optional<std::vector<std::uint8_t>> ReadHostFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>());
}

std::optional<std::filesystem::path> MakeTemporaryFolder(const char* program) {
  std::string folder =
      (std::filesystem::temp_directory_path() / (std::string(program) + ".XXXXXX")).string();
  if (mkdtemp(folder.data()) == nullptr) {
    std::fprintf(stderr, "%s: cannot create a temporary folder: %s\n", program,
                 std::strerror(errno));
    return std::nullopt;
  }
  return folder;
}

std::function<bool(const char*)> TakeNumber(double& into, bool (*accepts)(double)) {
  return [&into, accepts](const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !accepts(value)) return false;
    into = value;
    return true;
  };
}

std::function<bool(const char*)> TakeWholeNumber(int& into, int low, int high) {
  return [&into, low, high](const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) return false;
    into = static_cast<int>(value);
    return true;
  };
}

std::optional<int> ReadOptions(const char* program, const char* usage,
                               std::span<const Option> options, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    const auto option = std::find_if(options.begin(), options.end(),
                                     [&](const Option& known) { return known.flag == flag; });
    if (option == options.end() || i + 1 >= argc) {
      std::fprintf(stderr, "%s: unknown option or missing value: %s\n", program, argv[i]);
      std::fputs(usage, stderr);
      return 2;
    }
    if (!option->take(argv[++i])) {
      std::fprintf(stderr, "%s: %s %.*s\n", program, argv[i - 1],
                   static_cast<int>(option->wants.size()), option->wants.data());
      std::fputs(usage, stderr);
      return 2;
    }
  }
  return std::nullopt;
}

double MbPerSecond(std::size_t bytes, double seconds) {
  return seconds > 0 ? static_cast<double>(bytes) / kBytesPerMb / seconds : 0;
}

double Percent(std::size_t part, std::size_t whole) {
  return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace bench
