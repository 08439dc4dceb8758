// LZHUF encoder: turns an entry's bytes into the stream the installer's
// decoder reads back (see lzhuf_encoder.h for the format in brief).
//
// Two halves. The matcher finds LZSS matches in the last 4096 bytes, with the
// decoder's space-filled ring in front of the data, using hash chains over
// 3-byte prefixes. The parse chooses among them and hands literals and copies
// to the stream writer (lzhuf_stream.h), whose adaptive tree is kept in
// lockstep with the decoder's.
//
// The smallest stream comes from weighing every way through a block of the
// data: each literal and each match length priced with the code length the
// tree gives it at the block's start (the tree moves little within a block),
// the positions with their fixed code; the cheapest path is written for real
// and the next block is priced from the tree it leaves. The fast parse takes
// the longest match at each step, with one step of lazy matching.
#include "lzhuf_encoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "decode/lzhuf_format.h"
#include "lzhuf_stream.h"

namespace pack {
namespace {

using namespace lzhuf;

// Hash chains over the history, which is the decoder's ring unrolled: 4066
// spaces followed by the data, so data byte i sits at history position
// 4066 + i. Positions are searched newest first, so among matches of equal
// length the nearest wins. The ring slots 4066 to 4095 that the decoder
// leaves unset lie before history position 0, which no chain holds.
class MatchFinder {
 public:
  explicit MatchFinder(std::span<const std::uint8_t> data)
      : history_(PrefillEnd + data.size(), PrefillByte), head_(kHashSize, kNone) {
    std::copy(data.begin(), data.end(), history_.begin() + PrefillEnd);
    for (std::size_t pos = 0; pos < PrefillEnd; ++pos) Insert(pos);
  }

  std::size_t DataStart() const { return PrefillEnd; }
  std::size_t End() const { return history_.size(); }
  std::uint8_t At(std::size_t pos) const { return history_[pos]; }

  // Enters `pos` into its chain, once every earlier position is in.
  void Insert(std::size_t pos) {
    if (pos + MinMatch > history_.size()) return;
    const std::size_t h = Hash(pos);
    previous_[pos % RingSize] = head_[h];
    head_[h] = static_cast<std::int64_t>(pos);
  }

  // Calls onMatch(length, distance) once if the copy from `distance` back
  // matches at least MinMatch bytes at `pos`, with as many as it matches up
  // to `limit`.
  template <typename OnMatch>
  void Extend(std::size_t pos, std::size_t limit, std::size_t distance, OnMatch onMatch) const {
    limit = std::min({limit, history_.size() - pos, std::size_t{MaxMatch}});
    const std::uint8_t* const here = history_.data() + pos;
    const std::uint8_t* const there = here - distance;
    std::size_t length = 0;
    while (length < limit && there[length] == here[length]) ++length;
    if (length >= MinMatch) onMatch(length, distance);
  }

  // Calls onLonger(length, distance) for every match at `pos` longer than
  // all the nearer ones, up to `limit` bytes, nearest first, looking at no
  // more than `depth` candidates. `pos` must not be inserted yet while every
  // earlier position is: a chain entry's link is then still its own for as
  // long as it lies within 4096 bytes.
  template <typename OnLonger>
  void Walk(std::size_t pos, std::size_t limit, unsigned depth, OnLonger onLonger) const {
    limit = std::min({limit, history_.size() - pos, std::size_t{MaxMatch}});
    if (limit < MinMatch) return;
    std::size_t best = MinMatch - 1;
    const std::size_t oldest = pos >= RingSize ? pos - RingSize : 0;
    const std::uint8_t* const here = history_.data() + pos;
    std::int64_t candidate = head_[Hash(pos)];
    for (unsigned steps = depth; steps > 0 && candidate >= 0; --steps) {
      const auto from = static_cast<std::size_t>(candidate);
      if (from < oldest) break;
      const std::uint8_t* const there = history_.data() + from;
      // A candidate can only win if it also matches one byte further than
      // the best so far; most fail on that byte.
      if (there[best] == here[best]) {
        std::size_t length = 0;
        while (length < limit && there[length] == here[length]) ++length;
        if (length > best) {
          best = length;
          onLonger(length, pos - from);
          if (length == limit) break;
        }
      }
      candidate = previous_[from % RingSize];
    }
  }

 private:
  static constexpr std::size_t kHashBits = 15;
  static constexpr std::size_t kHashSize = std::size_t{1} << kHashBits;
  static constexpr std::int64_t kNone = -1;

  std::size_t Hash(std::size_t pos) const {
    const std::uint32_t key = static_cast<std::uint32_t>(history_[pos]) << 16 |
                              static_cast<std::uint32_t>(history_[pos + 1]) << 8 |
                              history_[pos + 2];
    return (key * 2654435761u) >> (32 - kHashBits);
  }

  std::vector<std::uint8_t> history_;
  std::vector<std::int64_t> head_;
  // Per history position modulo 4096: the next older position in its chain.
  std::array<std::int64_t, RingSize> previous_{};
};

// ---------------------------------------------------------------------------
// The fast parse.

// Enough to find nearly every long match in text, few enough to keep the
// encoder at several megabytes a second on data with long chains.
constexpr unsigned kFastChainDepth = 96;

struct Match {
  std::size_t length = 0;    // 0 when there is none worth taking
  std::size_t distance = 0;  // 1 to 4096: how far back the copy starts
};

// Tells a listener how far the encoding has come, about every 64 KiB: often
// enough for a line redrawn a few times a second, seldom enough to cost
// nothing against the encoding. Without a listener the next report lies past
// any position.
class ProgressReports {
 public:
  ProgressReports(const EncodeProgress& progress, std::size_t start)
      : progress_(progress),
        start_(start),
        next_(progress ? start + kStep : std::numeric_limits<std::size_t>::max()) {}

  void At(std::size_t pos) {
    if (pos < next_) return;
    progress_(pos - start_);
    next_ = pos + kStep;
  }

 private:
  static constexpr std::size_t kStep = 64 * 1024;
  const EncodeProgress& progress_;
  std::size_t start_;
  std::size_t next_;
};

Match Longest(const MatchFinder& finder, std::size_t pos) {
  Match best;
  finder.Walk(pos, MaxMatch, kFastChainDepth, [&](std::size_t length, std::size_t distance) {
    best = {length, distance};
  });
  return best;
}

void EncodeFast(MatchFinder& finder, LzhufStreamWriter& writer, ProgressReports& reports) {
  const std::size_t end = finder.End();
  std::size_t pos = finder.DataStart();
  Match current = Longest(finder, pos);
  finder.Insert(pos);
  while (pos < end) {
    reports.At(pos);
    if (current.length == 0) {
      writer.Literal(finder.At(pos));
      ++pos;
      if (pos < end) {
        current = Longest(finder, pos);
        finder.Insert(pos);
      }
      continue;
    }
    // Lazy step: a longer match one byte on is worth a literal first.
    if (current.length < MaxMatch && pos + 1 < end) {
      const Match next = Longest(finder, pos + 1);
      if (next.length > current.length) {
        writer.Literal(finder.At(pos));
        ++pos;
        finder.Insert(pos);
        current = next;
        continue;
      }
    }
    writer.Copy(current.length, current.distance);
    const std::size_t stop = pos + current.length;
    for (++pos; pos < stop; ++pos) finder.Insert(pos);
    if (pos < end) {
      current = Longest(finder, pos);
      finder.Insert(pos);
    }
  }
}

// ---------------------------------------------------------------------------
// The smallest parse.

// Bytes a block: long enough that the matches cut at its end cost little,
// short enough that the tree at its start still prices its end well.
constexpr std::size_t kBlockSize = 4096;
// Positions priced past a block's end, so that its last step is chosen
// knowing what follows; they are priced again with the next block.
constexpr std::size_t kLookahead = 256;
// As deep as the fast parse's: deeper walks find next to nothing more in a
// window of 4096 bytes.
constexpr unsigned kChainDepth = 96;
// A match at least this long is followed, its positions unsearched: long
// enough that the nearer, shorter matches skipped inside it are seldom worth
// their position code (a C source grows by 0.05%); from 16 it grows by 0.8%.
constexpr std::size_t kLongMatch = 24;

// The matches at one position, as runs: every length from `shortest` up to
// `length` copies from `distance`, the nearest that reaches it.
struct MatchRun {
  std::uint8_t shortest;
  std::uint8_t length;
  std::uint16_t distance;
};

// How a position of the block is reached most cheaply: from `length` bytes
// back, by a literal (length 1) or a copy from `distance`.
struct Step {
  std::uint32_t cost = std::numeric_limits<std::uint32_t>::max();
  std::uint8_t length = 0;
  std::uint16_t distance = 0;
};

class SmallestParse {
 public:
  SmallestParse(MatchFinder& finder, LzhufStreamWriter& writer)
      : finder_(finder), writer_(writer), searched_(finder.DataStart()) {}

  void Encode(ProgressReports& reports) {
    const std::size_t end = finder_.End();
    for (std::size_t start = finder_.DataStart(); start < end;) {
      reports.At(start);
      const std::size_t reach = std::min(end, start + kBlockSize + kLookahead);
      Search(reach);
      writer_.tree().Lengths(lengths_);
      Price(start, reach - start);
      const std::size_t next = Write(start, std::min(end, start + kBlockSize));
      Forget(next - start);
      start = next;
    }
  }

 private:
  // Every position's matches up to `reach`. The cheapest path nearly always
  // runs along a long match, so the positions it covers are not searched:
  // each is given the copy from the same distance, as far as that reaches,
  // and the search resumes where the long match ends.
  void Search(std::size_t reach) {
    for (; searched_ < reach; ++searched_) {
      if (searched_ < covered_) {
        // Only the copy that runs on as far as the long match: the shorter
        // ones from inside it are hardly ever worth their position code.
        finder_.Extend(searched_, MaxMatch, followed_,
                       [&](std::size_t length, std::size_t) { Add(length, length, followed_); });
      } else {
        const std::size_t before = runs_.size();
        std::size_t shortest = MinMatch;
        finder_.Walk(searched_, MaxMatch, kChainDepth,
                     [&](std::size_t length, std::size_t distance) {
                       Add(shortest, length, distance);
                       shortest = length + 1;
                     });
        if (runs_.size() > before && runs_.back().length >= kLongMatch) {
          followed_ = runs_.back().distance;
          covered_ = searched_ + runs_.back().length;
        }
      }
      finder_.Insert(searched_);
      firstRun_.push_back(static_cast<std::uint32_t>(runs_.size()));
    }
  }

  void Add(std::size_t shortest, std::size_t length, std::size_t distance) {
    runs_.push_back({static_cast<std::uint8_t>(shortest), static_cast<std::uint8_t>(length),
                     static_cast<std::uint16_t>(distance)});
  }

  // The cheapest way to every one of the `size` positions from `start`,
  // front to back, with no match past the last.
  void Price(std::size_t start, std::size_t size) {
    steps_.assign(size + 1, Step{});
    steps_[0].cost = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint32_t here = steps_[i].cost;
      const std::uint32_t literal = here + lengths_[finder_.At(start + i)];
      if (literal < steps_[i + 1].cost) steps_[i + 1] = {literal, 1, 0};
      for (std::uint32_t r = firstRun_[i]; r < firstRun_[i + 1]; ++r) {
        const MatchRun run = runs_[r];
        const std::uint32_t base = here + LzhufPositionBits(run.distance);
        const std::size_t longest = std::min<std::size_t>(run.length, size - i);
        for (std::size_t length = run.shortest; length <= longest; ++length) {
          const std::uint32_t cost = base + lengths_[LzhufLengthSymbol(length)];
          Step& there = steps_[i + length];
          if (cost < there.cost) there = {cost, static_cast<std::uint8_t>(length), run.distance};
        }
      }
    }
  }

  // Follows the cheapest steps back from the last priced position, then
  // writes them front to back up to the first that ends at or past
  // `blockEnd`, and returns where that one ends.
  std::size_t Write(std::size_t start, std::size_t blockEnd) {
    path_.clear();
    for (std::size_t i = steps_.size() - 1; i > 0; i -= steps_[i].length) path_.push_back(i);
    std::size_t pos = start;
    for (auto it = path_.rbegin(); pos < blockEnd; ++it) {
      const Step& step = steps_[*it];
      if (step.length == 1) {
        writer_.Literal(finder_.At(pos));
      } else {
        writer_.Copy(step.length, step.distance);
      }
      pos = start + *it;
    }
    return pos;
  }

  // Drops the matches of the first `count` positions searched.
  void Forget(std::size_t count) {
    const std::uint32_t dropped = firstRun_[count];
    runs_.erase(runs_.begin(), runs_.begin() + dropped);
    firstRun_.erase(firstRun_.begin(), firstRun_.begin() + static_cast<std::ptrdiff_t>(count));
    for (std::uint32_t& first : firstRun_) first -= dropped;
  }

  MatchFinder& finder_;
  LzhufStreamWriter& writer_;
  std::size_t searched_;      // the first position not searched yet
  std::size_t followed_ = 0;  // the distance of the long match found last
  std::size_t covered_ = 0;   // the position where it ends
  LzhufTree::CodeLengths lengths_{};
  std::vector<MatchRun> runs_;
  // Per position from the block's start to the first not searched, and one
  // more: where its runs begin.
  std::vector<std::uint32_t> firstRun_{0};
  std::vector<Step> steps_;        // per position from the block's start
  std::vector<std::size_t> path_;  // the ends of the chosen steps, last first
};

}  // namespace

std::vector<std::uint8_t> EncodeLzhuf(std::span<const std::uint8_t> data, LzhufEffort effort,
                                      const EncodeProgress& progress) {
  std::vector<std::uint8_t> out;
  if (data.empty()) return out;
  out.reserve(data.size() / 2 + 16);
  MatchFinder finder(data);
  LzhufStreamWriter writer(out);
  ProgressReports reports(progress, finder.DataStart());
  if (effort == LzhufEffort::Fast) {
    EncodeFast(finder, writer, reports);
  } else {
    SmallestParse(finder, writer).Encode(reports);
  }
  writer.Finish();
  if (progress) progress(data.size());
  return out;
}

}  // namespace pack
