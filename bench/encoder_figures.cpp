// The encoder's figures. gzip and xz run as the system has them, through the
// shell, on a temporary copy of each file; a tool that is missing or fails
// leaves its column out, with a note.
#include "bench/encoder_figures.h"

#include <stdio.h>   // popen, pclose
#include <unistd.h>  // getpid

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "bench/greedy_encoder.h"
#include "packer/lib/lzhuf_encoder.h"

namespace bench {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One way of encoding a file: its stream's size and the median time of its
// runs.
struct Figure {
  std::size_t size = 0;
  double seconds = 0;
};

template <typename Encode>
std::optional<Figure> Measure(const CorpusFile& file, int runs, const RoundTripCheck& decodesBack,
                              Encode encode) {
  Bytes stream;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const Clock::time_point start = Clock::now();
    stream = encode(file.bytes);
    times.push_back(SecondsSince(start));
  }
  if (!decodesBack(file.name, file.bytes, stream)) return std::nullopt;
  return Figure{stream.size(), Median(times)};
}

// The size of what `command` writes for the file on its standard input, or
// nothing when the tool is missing or fails.
std::optional<std::size_t> ToolSize(const std::string& command, const std::filesystem::path& file) {
  const std::string line = command + " < '" + file.string() + "' 2>/dev/null";
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::size_t size = 0;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) size += got;
  if (pclose(pipe) != 0) return std::nullopt;
  return size;
}

struct Row {
  std::string name;
  std::size_t original = 0;
  Figure smallest, fast, greedy;
  std::optional<std::size_t> gzip, xz;
};

void PrintSize(std::size_t size, std::size_t original) {
  std::printf(" %10zu %6.2f", size, Percent(size, original));
}

void PrintToolSize(const std::optional<std::size_t>& size, bool shown, std::size_t original) {
  if (!shown) return;
  if (size) {
    PrintSize(*size, original);
  } else {
    std::printf(" %10s %6s", "-", "-");
  }
}

}  // namespace

bool PrintEncoderFigures(const std::vector<CorpusFile>& files, int runs,
                         const RoundTripCheck& decodesBack) {
  const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                     ("lzhuf_bench_tool_input." + std::to_string(getpid()));
  std::vector<Row> rows;
  Row total;
  total.name = "total";
  total.gzip = total.xz = 0;
  for (const CorpusFile& file : files) {
    Row& row = rows.emplace_back();
    row.name = file.name;
    row.original = file.bytes.size();
    const auto smallest =
        Measure(file, runs, decodesBack, [](const Bytes& data) { return pack::EncodeLzhuf(data); });
    const auto fast = Measure(file, runs, decodesBack, [](const Bytes& data) {
      return pack::EncodeLzhuf(data, pack::LzhufEffort::Fast);
    });
    const auto greedy =
        Measure(file, runs, decodesBack, [](const Bytes& data) { return EncodeGreedy(data); });
    if (!smallest || !fast || !greedy) return false;
    row.smallest = *smallest;
    row.fast = *fast;
    row.greedy = *greedy;
    {
      std::ofstream out(copy, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(file.bytes.data()),
                static_cast<std::streamsize>(file.bytes.size()));
    }
    row.gzip = ToolSize("gzip -9 -c", copy);
    row.xz = ToolSize("xz -9 -c", copy);
    total.original += row.original;
    for (auto [sum, part] :
         {std::pair{&total.smallest, &row.smallest}, std::pair{&total.fast, &row.fast},
          std::pair{&total.greedy, &row.greedy}}) {
      sum->size += part->size;
      sum->seconds += part->seconds;
    }
    for (auto [sum, part] : {std::pair{&total.gzip, &row.gzip}, std::pair{&total.xz, &row.xz}}) {
      // One failure leaves the tool's column out.
      *sum = *sum && *part ? std::optional(**sum + **part) : std::nullopt;
    }
  }
  std::error_code error;
  std::filesystem::remove(copy, error);
  rows.push_back(total);

  const bool gzipShown = total.gzip.has_value();
  const bool xzShown = total.xz.has_value();
  std::printf("\nEncoder sizes, bytes and %% of the original\n");
  std::printf("%-8s %12s %10s %6s %10s %6s %10s %6s", "file", "original", "smallest", "%", "fast",
              "%", "greedy", "%");
  if (gzipShown) std::printf(" %10s %6s", "gzip -9", "%");
  if (xzShown) std::printf(" %10s %6s", "xz -9", "%");
  std::printf("\n");
  for (const Row& row : rows) {
    std::printf("%-8s %12zu", row.name.c_str(), row.original);
    PrintSize(row.smallest.size, row.original);
    PrintSize(row.fast.size, row.original);
    PrintSize(row.greedy.size, row.original);
    PrintToolSize(row.gzip, gzipShown, row.original);
    PrintToolSize(row.xz, xzShown, row.original);
    std::printf("\n");
  }
  if (!gzipShown) std::printf("(no gzip column: gzip -9 is missing or failed)\n");
  if (!xzShown) std::printf("(no xz column: xz -9 is missing or failed)\n");

  std::printf("\nEncoder against the greedy parse; speeds the median of %d runs\n", runs);
  std::printf("%-8s %14s %14s %14s %14s %14s\n", "file", "smallest % gr", "fast % gr",
              "smallest MB/s", "fast MB/s", "greedy MB/s");
  for (const Row& row : rows) {
    const std::size_t greedy = row.greedy.size;
    std::printf("%-8s %14.2f %14.2f %14.2f %14.2f %14.2f\n", row.name.c_str(),
                Percent(row.smallest.size, greedy), Percent(row.fast.size, greedy),
                MbPerSecond(row.original, row.smallest.seconds),
                MbPerSecond(row.original, row.fast.seconds),
                MbPerSecond(row.original, row.greedy.seconds));
  }
  return true;
}

}  // namespace bench
