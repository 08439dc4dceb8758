// The greedy reference: one hash chain per 3-byte prefix, walked to the end
// of the window at every step.
#include "bench/greedy_encoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "decode/lzhuf_format.h"
#include "packer/lib/lzhuf_stream.h"

namespace bench {

std::vector<std::uint8_t> EncodeGreedy(std::span<const std::uint8_t> data) {
  using namespace lzhuf;
  std::vector<std::uint8_t> out;
  if (data.empty()) return out;

  // The ring unrolled: the spaces the decoder starts with, then the data.
  std::vector<std::uint8_t> history(PrefillEnd + data.size(), PrefillByte);
  std::copy(data.begin(), data.end(), history.begin() + PrefillEnd);
  constexpr std::size_t kHeads = std::size_t{1} << 16;
  std::vector<std::int64_t> head(kHeads, -1);
  std::vector<std::int64_t> older(history.size(), -1);
  auto key = [&](std::size_t pos) -> std::size_t {
    const std::uint32_t three =
        std::uint32_t{history[pos]} << 16 | std::uint32_t{history[pos + 1]} << 8 | history[pos + 2];
    return (three * 0x9E3779B1u) >> 16;
  };
  std::size_t inserted = 0;
  auto insertUpTo = [&](std::size_t end) {
    for (; inserted < end && inserted + MinMatch <= history.size(); ++inserted) {
      older[inserted] = head[key(inserted)];
      head[key(inserted)] = static_cast<std::int64_t>(inserted);
    }
  };

  pack::LzhufStreamWriter writer(out);
  for (std::size_t pos = PrefillEnd; pos < history.size();) {
    insertUpTo(pos);
    std::size_t bestLength = 0;
    std::size_t bestDistance = 0;
    const std::size_t limit = std::min<std::size_t>(MaxMatch, history.size() - pos);
    if (limit >= MinMatch) {
      for (std::int64_t from = head[key(pos)];
           from >= 0 && pos - static_cast<std::size_t>(from) <= RingSize;
           from = older[static_cast<std::size_t>(from)]) {
        const auto start = static_cast<std::size_t>(from);
        std::size_t length = 0;
        while (length < limit && history[start + length] == history[pos + length]) ++length;
        if (length > bestLength) {
          bestLength = length;
          bestDistance = pos - start;
          if (length == limit) break;
        }
      }
    }
    if (bestLength >= MinMatch) {
      writer.Copy(bestLength, bestDistance);
      pos += bestLength;
    } else {
      writer.Literal(history[pos]);
      ++pos;
    }
  }
  writer.Finish();
  return out;
}

}  // namespace bench
