// LZHUF benchmark: how well and how fast the packer's encoder compresses the
// kinds of files a screen-saver installer carries, and how fast the
// installer's own decoder gives them back.
//
// Every file is generated in memory from a fixed seed (corpus.h), so two runs
// measure the same bytes: English-like text, x86-like machine code, a WAV, a
// BMP, random bytes and C source. Each is encoded with pack::EncodeLzhuf and
// decoded by LzhufDecoder on the simulated machine, through the same C
// streams and byte streams the installer uses, and by the tests' plain
// decoder (support/plain_lzhuf_decoder.h), the format's rules as they read,
// the two in turn --repeat times; a round trip that is not byte-exact ends
// the program with status 1. Encoding times are the best of --repeat runs,
// decoding times the median of each decoder's runs, with the ratio of the two
// speeds; MB means 1,048,576 bytes and speeds are in original (decoded)
// bytes per second.
//
// Then the encoder's tables (encoder_figures.h): the smallest and the fast
// parse against the greedy reference and the system's gzip and xz.
//
// Then the installer's check of its own file (ExamineInstallerFile), which
// reads the whole file once before the user is asked anything: its time for
// an installer that stores the six files (--size each) as the running
// program, CheckSum written.
//
// Usage: lzhuf_bench [--size MB] [--repeat N]
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/bench_support.h"
#include "bench/corpus.h"
#include "bench/encoder_figures.h"
#include "decode/byte_streams.h"
#include "decode/lzhuf_decoder.h"
#include "packer/lib/bytes.h"
#include "packer/lib/installer_writer.h"
#include "packer/lib/lzhuf_encoder.h"
#include "payload/installer_integrity.h"
#include "platform/crt.h"
#include "platform/host/machine.h"
#include "support/plain_lzhuf_decoder.h"

namespace {

using bench::Clock;
using bench::kBytesPerMb;
using bench::MbPerSecond;
using bench::Median;
using bench::Percent;
using bench::ReadHostFile;
using bench::SecondsSince;
using bench::WriteHostFile;
using pack::Bytes;

// ---------------------------------------------------------------------------
// Decoding on the simulated machine.

constexpr const char* kInputPath = "C:\\BENCH\\IN.BIN";
constexpr const char* kOutputPath = "C:\\BENCH\\OUT.BIN";

struct DecodeRun {
  double seconds = 0;
  std::int64_t produced = 0;  // what the decoder returned; -1 when a stream would not open
};

using Decoder = std::int64_t (*)(std::FILE* input, std::FILE* output, std::int32_t decodedSize,
                                 std::uint32_t storedSize);

std::int64_t InstallerDecoder(std::FILE* input, std::FILE* output, std::int32_t decodedSize,
                              std::uint32_t storedSize) {
  return LzhufDecoder(input, output, decodedSize, storedSize);
}

// The plain decoder keeps 40 KB of buffers; one, with its streams emptied
// for each run.
std::int64_t PlainDecoder(std::FILE* input, std::FILE* output, std::int32_t decodedSize,
                          std::uint32_t storedSize) {
  static test::PlainLzhufDecoder decoder;
  decoder.ResetStreams();
  return decoder.Decode(input, output, decodedSize, storedSize);
}

// One decode of IN.BIN into OUT.BIN, timed from the resets to the closes.
DecodeRun DecodeOnce(Decoder decoder, std::size_t decodedSize, std::size_t storedSize) {
  sim::ClearStreamTransfers();
  const Clock::time_point start = Clock::now();
  ByteSource(nullptr, 0);
  ByteSink(nullptr, 0, 0);
  std::FILE* in = crt::fopen(kInputPath, "rb");
  std::FILE* out = crt::fopen(kOutputPath, "wb");
  if (in == nullptr || out == nullptr) {
    if (in != nullptr) crt::fclose(in);
    if (out != nullptr) crt::fclose(out);
    return {0, -1};
  }
  const std::int64_t produced = decoder(in, out, static_cast<std::int32_t>(decodedSize),
                                        static_cast<std::uint32_t>(storedSize));
  crt::fclose(out);
  crt::fclose(in);
  return {SecondsSince(start), produced};
}

struct Result {
  std::size_t original = 0;
  std::size_t compressed = 0;
  double encodeSeconds = 0;
  double decodeSeconds = 0;
  double plainDecodeSeconds = 0;
};

void PrintRow(const char* name, const Result& r) {
  std::printf("%-8s %12zu %12zu %8.2f %12.2f %12.2f %12.2f %8.2f\n", name, r.original, r.compressed,
              Percent(r.compressed, r.original), MbPerSecond(r.original, r.encodeSeconds),
              MbPerSecond(r.original, r.decodeSeconds),
              MbPerSecond(r.original, r.plainDecodeSeconds),
              r.decodeSeconds > 0 ? r.plainDecodeSeconds / r.decodeSeconds : 0);
}

// Decodes `compressed` once with `decoder` and holds the result against
// `data`: the time of the decode, or nothing, with the failure reported, when
// it is not exact.
std::optional<double> DecodeAndCheck(const char* name, std::span<const std::uint8_t> data,
                                     const Bytes& compressed, Decoder decoder = InstallerDecoder) {
  const char* decoderName = decoder == InstallerDecoder ? "installer decoder" : "plain decoder";
  const std::optional<std::filesystem::path> inputFile = sim::HostPath(kInputPath);
  const std::optional<std::filesystem::path> outputFile = sim::HostPath(kOutputPath);
  if (!inputFile || !outputFile || !WriteHostFile(*inputFile, compressed)) {
    std::fprintf(stderr, "%s: cannot write the compressed stream to the machine folder\n", name);
    return std::nullopt;
  }
  const DecodeRun run = DecodeOnce(decoder, data.size(), compressed.size());
  if (run.produced < 0) {
    std::fprintf(stderr, "%s: cannot open %s or %s on the simulated machine\n", name, kInputPath,
                 kOutputPath);
    return std::nullopt;
  }
  if (static_cast<std::size_t>(run.produced) < data.size()) {
    std::fprintf(stderr, "%s: %s produced %lld bytes, expected %zu\n", name, decoderName,
                 static_cast<long long>(run.produced), data.size());
    return std::nullopt;
  }
  const std::optional<Bytes> decoded = ReadHostFile(*outputFile);
  if (!decoded) {
    std::fprintf(stderr, "%s: cannot read back %s\n", name, kOutputPath);
    return std::nullopt;
  }
  if (!std::equal(decoded->begin(), decoded->end(), data.begin(), data.end())) {
    std::size_t at = 0;
    while (at < decoded->size() && at < data.size() && (*decoded)[at] == data[at]) ++at;
    std::fprintf(stderr,
                 "%s: round trip through the %s differs: decoded %zu bytes, original %zu, "
                 "first difference at offset %zu\n",
                 name, decoderName, decoded->size(), data.size(), at);
    return std::nullopt;
  }
  return run.seconds;
}

// Encodes, decodes and checks one file; reports the failure and returns
// nothing when the round trip is not exact.
std::optional<Result> Measure(const char* name, const Bytes& data, int repeat) {
  Result result;
  result.original = data.size();
  result.encodeSeconds = std::numeric_limits<double>::infinity();

  Bytes compressed;
  for (int i = 0; i < repeat; ++i) {
    const Clock::time_point start = Clock::now();
    compressed = pack::EncodeLzhuf(data);
    result.encodeSeconds = std::min(result.encodeSeconds, SecondsSince(start));
  }
  result.compressed = compressed.size();

  // The installer's decoder and the plain one in turn, so that a machine
  // whose speed drifts slows both alike.
  std::vector<double> seconds[2];
  for (int i = 0; i < 2 * repeat; ++i) {
    const std::optional<double> run =
        DecodeAndCheck(name, data, compressed, i % 2 == 0 ? InstallerDecoder : PlainDecoder);
    if (!run) return std::nullopt;
    seconds[i % 2].push_back(*run);
  }
  result.decodeSeconds = Median(seconds[0]);
  result.plainDecodeSeconds = Median(seconds[1]);
  return result;
}

// Times the installer's check of its own file on an installer that stores
// `files`; false when the check does not find it sound.
bool MeasureInstallerCheck(const std::vector<Bytes>& files, int repeat) {
  pack::InstallerLayout layout;
  layout.title = "Benchmark";
  for (const Bytes& file : files) {
    layout.entries.push_back({file, pack::InstallerEntry::Storage::Stored, "media.bin", '_'});
  }
  const Bytes installer = pack::WriteInstallerFile(layout);
  const std::optional<std::filesystem::path> program = sim::HostPath(kInputPath);
  if (!program || !WriteHostFile(*program, installer)) {
    std::fprintf(stderr, "installer check: cannot write the installer to the machine folder\n");
    return false;
  }
  sim::SetModuleFileName(kInputPath);
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < repeat; ++i) {
    const Clock::time_point start = Clock::now();
    const InstallerFileState state = ExamineInstallerFile();
    best = std::min(best, SecondsSince(start));
    if (state != InstallerSound) {
      std::fprintf(stderr, "installer check: a sound installer was found damaged (%d)\n", state);
      return false;
    }
  }
  std::printf("\nInstaller check of its own file, best of %d\n", repeat);
  std::printf("%.2f MB installer: %.1f ms (%.0f MB/s)\n",
              static_cast<double>(installer.size()) / kBytesPerMb, best * 1000,
              MbPerSecond(installer.size(), best));
  return true;
}

// The encoder's tables (encoder_figures.h), every stream checked by the
// installer's decoder.
template <typename Corpus, std::size_t N>
bool MeasureEncoders(const Corpus (&corpus)[N], const std::vector<Bytes>& files, int repeat) {
  std::vector<bench::CorpusFile> named;
  for (std::size_t i = 0; i < files.size(); ++i) named.push_back({corpus[i].name, files[i]});
  return bench::PrintEncoderFigures(
      named, repeat,
      [](const std::string& name, std::span<const std::uint8_t> data, const Bytes& stream) {
        return DecodeAndCheck(name.c_str(), data, stream).has_value();
      });
}

constexpr const char* kUsage =
    "usage: lzhuf_bench [--size MB] [--repeat N]\n"
    "  --size MB    size of each generated file in MB (default 4)\n"
    "  --repeat N   runs of each encode and of each decoder (default 3)\n";

}  // namespace

int main(int argc, char** argv) {
  double sizeMb = 4;
  int repeat = 3;
  const bench::Option options[] = {
      {"--size", bench::TakeNumber(sizeMb, [](double mb) { return mb > 0 && mb <= 1024; }),
       "wants a number of MB above 0, up to 1024"},
      {"--repeat", bench::TakeWholeNumber(repeat, 1, 1000), "wants a whole number from 1 to 1000"},
  };
  if (const std::optional<int> stop =
          bench::ReadOptions("lzhuf_bench", kUsage, options, argc, argv)) {
    return *stop;
  }
  const std::size_t size = static_cast<std::size_t>(sizeMb * kBytesPerMb);

  const std::optional<std::filesystem::path> temporary = bench::MakeTemporaryFolder("lzhuf_bench");
  if (!temporary) return 1;
  const std::filesystem::path& folder = *temporary;
  sim::ResetMachine(folder);
  std::error_code error;
  std::filesystem::create_directories(*sim::HostPath("C:\\BENCH"), error);

  struct Corpus {
    const char* name;
    Bytes (*make)(std::size_t);
  };
  static constexpr Corpus kCorpus[] = {
      {"text", bench::MakeText}, {"x86", bench::MakeMachineCode}, {"wav", bench::MakeWav},
      {"bmp", bench::MakeBmp},   {"random", bench::MakeRandom},   {"c", bench::MakeCSource},
  };

  std::printf("LZHUF round trips, %.2f MB a file, %d runs each (encode: best, decode: median)\n",
              sizeMb, repeat);
  std::printf("%-8s %12s %12s %8s %12s %12s %12s %8s\n", "file", "original", "compressed",
              "ratio %", "encode MB/s", "decode MB/s", "plain MB/s", "speedup");
  // The whole corpus, and the text and the WAV together: a mix of the
  // matches the decoder copies fastest and the literals it is slowest at.
  Result total;
  Result textAndWav;
  const auto add = [](Result& sum, const Result& result) {
    sum.original += result.original;
    sum.compressed += result.compressed;
    sum.encodeSeconds += result.encodeSeconds;
    sum.decodeSeconds += result.decodeSeconds;
    sum.plainDecodeSeconds += result.plainDecodeSeconds;
  };
  int status = 0;
  std::vector<Bytes> files;
  for (const Corpus& entry : kCorpus) {
    const Bytes& data = files.emplace_back(entry.make(size));
    const std::optional<Result> result = Measure(entry.name, data, repeat);
    if (!result) {
      status = 1;
      break;
    }
    PrintRow(entry.name, *result);
    add(total, *result);
    if (std::string_view(entry.name) == "text" || std::string_view(entry.name) == "wav") {
      add(textAndWav, *result);
    }
  }
  if (status == 0) {
    PrintRow("total", total);
    PrintRow("text+wav", textAndWav);
  }
  if (status == 0 && !MeasureEncoders(kCorpus, files, repeat)) status = 1;
  if (status == 0 && !MeasureInstallerCheck(files, repeat)) status = 1;

  sim::ResetMachine(folder);  // closes anything left open
  std::filesystem::remove_all(folder, error);
  return status;
}
