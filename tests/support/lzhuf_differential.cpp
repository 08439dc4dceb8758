// Both decoders over the same entries, each entry's outcome recorded from
// the simulated machine: the count, whether the streams failed, the target's
// bytes and the machine's record of every fread and fwrite.
#include "support/lzhuf_differential.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>

#include "decode/byte_streams.h"
#include "decode/lzhuf_decoder.h"
#include "platform/crt.h"
#include "platform/host/machine.h"
#include "support/plain_lzhuf_decoder.h"

namespace test {

namespace {

constexpr const char* InputPath = "C:\\LZHUF.IN";
constexpr const char* OutputPath = "C:\\LZHUF.OUT";

struct Outcome {
  std::int32_t count = 0;
  bool failed = false;
  std::vector<std::uint8_t> output;
  std::vector<sim::StreamTransfer> transfers;
};

// A decoder of one entry: reset its streams, decode, tell whether they failed.
using Decoder = std::function<std::int32_t(std::FILE*, std::FILE*, const DecodeEntry&, bool*)>;

Outcome Run(const Decoder& decode, const DecodeEntry& entry) {
  {
    std::ofstream in(*sim::HostPath(InputPath), std::ios::binary | std::ios::trunc);
    in.write(reinterpret_cast<const char*>(entry.file.data()),
             static_cast<std::streamsize>(entry.file.size()));
  }
  Outcome outcome;
  std::FILE* input = crt::fopen(InputPath, "rb");
  std::FILE* output = crt::fopen(OutputPath, "wb");
  if (input == nullptr || output == nullptr) {
    outcome.count = -1;
  } else {
    sim::LimitDiskWrites(entry.diskBytes.value_or(std::numeric_limits<std::uint64_t>::max()));
    sim::ClearStreamTransfers();
    outcome.count = decode(input, output, entry, &outcome.failed);
    outcome.transfers = sim::StreamTransfers();
  }
  if (output != nullptr) crt::fclose(output);
  if (input != nullptr) crt::fclose(input);
  sim::LimitDiskWrites(std::numeric_limits<std::uint64_t>::max());
  std::ifstream written(*sim::HostPath(OutputPath), std::ios::binary);
  outcome.output.assign(std::istreambuf_iterator<char>(written), {});
  return outcome;
}

std::string TransferText(const sim::StreamTransfer& t) {
  return std::string(t.kind == sim::StreamTransfer::Kind::Read ? "read" : "write") + " of " +
         std::to_string(t.requested) + " moving " + std::to_string(t.moved);
}

// What differs between the two outcomes of one entry, or nothing.
std::string Difference(const Outcome& installer, const Outcome& plain) {
  const auto& a = installer.transfers;
  const auto& b = plain.transfers;
  for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
    const std::string got = i < a.size() ? TransferText(a[i]) : "nothing";
    const std::string expected = i < b.size() ? TransferText(b[i]) : "nothing";
    if (got != expected) {
      return "transfer " + std::to_string(i) + ": the installer's " + got + ", the plain " +
             expected;
    }
  }
  if (installer.output != plain.output) {
    std::size_t at = 0;
    while (at < installer.output.size() && at < plain.output.size() &&
           installer.output[at] == plain.output[at]) {
      ++at;
    }
    return "the targets differ from byte " + std::to_string(at) + " (" +
           std::to_string(installer.output.size()) + " and " + std::to_string(plain.output.size()) +
           " bytes)";
  }
  if (installer.count != plain.count) {
    return "the installer's count " + std::to_string(installer.count) + ", the plain " +
           std::to_string(plain.count);
  }
  if (installer.failed != plain.failed) {
    return std::string("the installer's streams ") +
           (installer.failed ? "failed" : "did not fail") + ", the plain ones " +
           (plain.failed ? "failed" : "did not");
  }
  return "";
}

// Zero bits read as the all-zero path of the code tree, whose first symbol
// is the literal 0 and whose positions are all 0: every byte repeats one
// written before, none of the ring's unset positions is read, and after 30
// bytes each of them holds what this entry wrote.
DecodeEntry SettlingEntry() {
  DecodeEntry entry;
  entry.file.assign(256, 0);
  entry.storedSize = 256;
  entry.decodedSize = 100;
  return entry;
}

std::vector<Outcome> RunAll(const Decoder& decode, const std::vector<DecodeEntry>& entries) {
  std::vector<Outcome> outcomes;
  outcomes.push_back(Run(decode, SettlingEntry()));
  for (const DecodeEntry& entry : entries) outcomes.push_back(Run(decode, entry));
  return outcomes;
}

}  // namespace

std::string FirstDifference(const std::vector<DecodeEntry>& entries) {
  const std::vector<Outcome> installer = RunAll(
      [](std::FILE* in, std::FILE* out, const DecodeEntry& entry, bool* failed) {
        ByteSource(nullptr, 0);
        ByteSink(nullptr, 0, 0);
        const int count = LzhufDecoder(in, out, entry.decodedSize, entry.storedSize);
        *failed = ByteStreamsFailed();
        return count;
      },
      entries);
  static PlainLzhufDecoder plainDecoder;
  const std::vector<Outcome> plain = RunAll(
      [](std::FILE* in, std::FILE* out, const DecodeEntry& entry, bool* failed) {
        plainDecoder.ResetStreams();
        const std::int32_t count =
            plainDecoder.Decode(in, out, entry.decodedSize, entry.storedSize);
        *failed = plainDecoder.StreamsFailed();
        return count;
      },
      entries);
  for (std::size_t i = 0; i < installer.size(); ++i) {
    const std::string difference = Difference(installer[i], plain[i]);
    if (!difference.empty()) {
      return (i == 0 ? std::string("the settling entry") : "entry " + std::to_string(i - 1)) +
             ": " + difference;
    }
  }
  return "";
}

}  // namespace test
