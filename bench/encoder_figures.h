// The encoder's part of the LZHUF benchmark: for every corpus file the sizes
// of the smallest and the fast parse beside the greedy reference
// (greedy_encoder.h) and, for scale, what the system's gzip -9 and xz -9 make
// of it; then the share of greedy's size and the encoding speeds.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace bench {

struct CorpusFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Whether `stream` decodes back to exactly `data`; reports what differs.
using RoundTripCheck = std::function<bool(const std::string& name, std::span<const std::uint8_t>,
                                          const std::vector<std::uint8_t>& stream)>;

// Prints the two tables; every stream of the three parses is checked with
// `decodesBack` first. Speeds are the median of `runs` encodings. False when
// a stream does not decode back.
bool PrintEncoderFigures(const std::vector<CorpusFile>& files, int runs,
                         const RoundTripCheck& decodesBack);

}  // namespace bench
