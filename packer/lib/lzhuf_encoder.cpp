// LZHUF encoder: turns an entry's bytes into the stream the installer's
// decoder reads back (see lzhuf_encoder.h for the format in brief).
//
// Two halves. A matcher finds LZSS matches in the last 4096 bytes, with the
// decoder's space-filled ring in front of the data: hash chains over 3-byte
// prefixes for the fast parse, binary trees for the smallest. The parse
// chooses among them and hands literals and copies to the stream writer
// (lzhuf_stream.h), whose adaptive tree is kept in lockstep with the
// decoder's.
//
// The smallest stream comes from weighing every way through a block of the
// data: each literal and each match length priced with the code length the
// tree gives it at the block's start (the tree moves little within a block),
// the positions with their fixed code; the cheapest path is written for real
// as far as the block's end, and the next block is priced from the tree it
// leaves. The fast parse takes the longest match at each step, with one step
// of lazy matching.
#include "packer/lib/lzhuf_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "decode/lzhuf_format.h"
#include "packer/lib/lzhuf_stream.h"

namespace pack {
namespace {

using namespace lzhuf;

// The history is the decoder's ring unrolled: 4066 spaces followed by the
// data, so data byte i sits at history position 4066 + i. The ring slots 4066
// to 4095 that the decoder leaves unset lie before history position 0, where
// no match reaches.
//
// Only a window of it is held, read from the input a piece at a time: the
// parse says, as it moves on, which positions it may still read (from the
// oldest a match may copy from to a little past the furthest it looks
// ahead), and the window slides to hold them. Positions are the history's
// own throughout; the window's start is subtracted where bytes are read.
class History {
 public:
  History(std::uint64_t size, const EncodeInput& input)
      : end_(PrefillEnd + static_cast<std::size_t>(size)), input_(input), window_(kWindowSize) {
    std::fill_n(window_.begin(), PrefillEnd, PrefillByte);
    Fill();
  }

  std::size_t DataStart() const { return PrefillEnd; }
  std::size_t End() const { return end_; }
  std::uint8_t At(std::size_t pos) const { return window_[pos - base_]; }
  const std::uint8_t* From(std::size_t pos) const { return window_.data() + (pos - base_); }

  // Makes every position from `keep` up to `need` (or the end) readable;
  // the positions before `keep` may go. `keep` never moves back.
  void Hold(std::size_t keep, std::size_t need) {
    if (std::min(need, end_) <= filled_) return;
    if (keep < base_ || need - keep > window_.size()) {
      throw std::logic_error("the encoder's window cannot hold what the parse reads");
    }
    std::memmove(window_.data(), window_.data() + (keep - base_), filled_ - keep);
    base_ = keep;
    Fill();
  }

  // The bytes a match at `pos` may take: at most MaxMatch, none past the end.
  std::size_t Limit(std::size_t pos) const { return std::min(end_ - pos, std::size_t{MaxMatch}); }

  // The oldest position a match at `pos` may copy from.
  static std::size_t Oldest(std::size_t pos) { return pos >= RingSize ? pos - RingSize : 0; }

  // A hash of `bits` bits of the three bytes from `pos`, which must have
  // three bytes.
  std::size_t Hash(std::size_t pos, std::size_t bits) const {
    const std::uint8_t* const bytes = From(pos);
    const std::uint32_t key = static_cast<std::uint32_t>(bytes[0]) << 16 |
                              static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[2];
    return (key * 2654435761u) >> (32 - bits);
  }

 private:
  // The window: what the parse reads at once (under 9 KiB: two rings and a
  // block's lookahead) and a piece of input to read ahead.
  static constexpr std::size_t kWindowSize = 80 * 1024;

  // Reads as much as the window holds or the data has.
  void Fill() {
    const std::size_t stop = std::min(end_, base_ + window_.size());
    while (filled_ < stop) {
      const std::size_t got = input_(window_.data() + (filled_ - base_), stop - filled_);
      if (got == 0 || got > stop - filled_) {
        throw std::runtime_error("the data ended after " + std::to_string(filled_ - PrefillEnd) +
                                 " of its " + std::to_string(end_ - PrefillEnd) + " bytes");
      }
      filled_ += got;
    }
  }

  const std::size_t end_;
  const EncodeInput& input_;
  std::vector<std::uint8_t> window_;
  std::size_t base_ = 0;             // the position of the window's first byte
  std::size_t filled_ = PrefillEnd;  // the first position not read yet
};

constexpr std::int64_t kNone = -1;

// Hash chains over the history, the fast parse's matcher. Positions are
// searched newest first, so among matches of equal length the nearest wins.
class MatchFinder {
 public:
  explicit MatchFinder(const History& history)
      : history_(history), head_(std::size_t{1} << kHashBits, kNone) {
    for (std::size_t pos = 0; pos < PrefillEnd; ++pos) Insert(pos);
  }

  // Enters `pos` into its chain, once every earlier position is in.
  void Insert(std::size_t pos) {
    if (pos + MinMatch > history_.End()) return;
    const std::size_t h = history_.Hash(pos, kHashBits);
    previous_[pos % RingSize] = head_[h];
    head_[h] = static_cast<std::int64_t>(pos);
  }

  // Calls onLonger(length, distance) for every match at `pos` longer than
  // all the nearer ones, nearest first, looking at no more than `depth`
  // candidates. `pos` must not be inserted yet while every earlier position
  // is: a chain entry's link is then still its own for as long as it lies
  // within 4096 bytes.
  template <typename OnLonger>
  void Walk(std::size_t pos, unsigned depth, OnLonger onLonger) const {
    const std::size_t limit = history_.Limit(pos);
    if (limit < MinMatch) return;
    std::size_t best = MinMatch - 1;
    const std::size_t oldest = History::Oldest(pos);
    const std::uint8_t* const here = history_.From(pos);
    std::int64_t candidate = head_[history_.Hash(pos, kHashBits)];
    for (unsigned steps = depth; steps > 0 && candidate >= 0; --steps) {
      const auto from = static_cast<std::size_t>(candidate);
      if (from < oldest) break;
      const std::uint8_t* const there = history_.From(from);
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

  const History& history_;
  std::vector<std::int64_t> head_;
  // Per history position modulo 4096: the next older position in its chain.
  std::array<std::int64_t, RingSize> previous_{};
};

// Binary trees over the history, the smallest parse's matcher: one tree per
// hash, its positions ordered by the bytes that follow them (as far as a
// match reaches), each position above every older one. A position becomes
// its tree's root when it is entered, the tree split around it on the way
// down to where it belongs; that way passes, for every length, the nearest
// position matching at least that far, whatever the data, in a few steps
// where a chain may hold hundreds of near misses.
class MatchTree {
 public:
  explicit MatchTree(const History& history)
      : history_(history), root_(std::size_t{1} << kHashBits, kNone) {
    for (std::size_t pos = 0; pos < PrefillEnd; ++pos) Enter(pos, [](std::size_t, std::size_t) {});
  }

  // Enters `pos`, once every earlier position is in, and calls
  // onLonger(length, distance) for every match at `pos` longer than all the
  // nearer ones, nearest first.
  template <typename OnLonger>
  void Enter(std::size_t pos, OnLonger onLonger) {
    const std::size_t limit = history_.Limit(pos);
    if (limit < MinMatch) return;
    const std::size_t oldest = History::Oldest(pos);
    const std::uint8_t* const here = history_.From(pos);
    std::int64_t& root = root_[history_.Hash(pos, kHashBits)];
    std::int64_t candidate = root;
    root = static_cast<std::int64_t>(pos);
    // Where the next position found below `pos` hangs, and the next above,
    // with the bytes every position on either side is known to match.
    std::int64_t* below = &NodeOf(pos).below;
    std::int64_t* above = &NodeOf(pos).above;
    std::size_t belowLength = 0;
    std::size_t aboveLength = 0;
    std::size_t best = MinMatch - 1;
    for (unsigned steps = kTreeDepth; steps > 0 && candidate >= 0; --steps) {
      const auto from = static_cast<std::size_t>(candidate);
      // Everything below an older position is older still.
      if (from < oldest) break;
      const std::uint8_t* const there = history_.From(from);
      const std::size_t length = Matching(there, here, std::min(belowLength, aboveLength), limit);
      if (length > best) {
        best = length;
        onLonger(length, pos - from);
      }
      Node& node = NodeOf(from);
      if (length == limit) {
        // As far as the trees order, the two are equal: `pos` takes the
        // older one's place and its subtrees.
        *below = node.below;
        *above = node.above;
        return;
      }
      if (there[length] < here[length]) {
        *below = candidate;
        below = &node.above;
        belowLength = length;
        candidate = node.above;
      } else {
        *above = candidate;
        above = &node.below;
        aboveLength = length;
        candidate = node.below;
      }
    }
    *below = kNone;
    *above = kNone;
  }

 private:
  // Far deeper than the trees a window of 4096 bytes makes of real data (a
  // text or a C source takes three to five steps a position); a cut there
  // drops the positions left below it.
  static constexpr unsigned kTreeDepth = 64;
  // As many trees as the window has positions: the roots stay in the
  // nearest cache, and a tree shared by a few prefixes is still searched in
  // a few steps.
  static constexpr std::size_t kHashBits = 12;

  // How many bytes from `there` and `here` agree, up to `limit`, the first
  // `known` of them known to: eight at a time while eight fit.
  static std::size_t Matching(const std::uint8_t* there, const std::uint8_t* here,
                              std::size_t known, std::size_t limit) {
    std::size_t length = known;
    for (; length + 8 <= limit; length += 8) {
      std::uint64_t a;
      std::uint64_t b;
      std::memcpy(&a, there + length, 8);
      std::memcpy(&b, here + length, 8);
      if (a != b) {
        const std::uint64_t differ = a ^ b;
        const int bit = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                   : std::countl_zero(differ);
        return length + static_cast<std::size_t>(bit) / 8;
      }
    }
    while (length < limit && there[length] == here[length]) ++length;
    return length;
  }

  struct Node {
    std::int64_t below = kNone;  // the positions ordered before this one
    std::int64_t above = kNone;  // and after it
  };

  // Twice the window, so that a position 4096 bytes back keeps its node
  // while `pos` is entered.
  Node& NodeOf(std::size_t pos) { return nodes_[pos % nodes_.size()]; }

  const History& history_;
  std::vector<std::int64_t> root_;
  std::array<Node, 2 * RingSize> nodes_{};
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
  finder.Walk(pos, kFastChainDepth, [&](std::size_t length, std::size_t distance) {
    best = {length, distance};
  });
  return best;
}

// The stream is handed over once this much of it is there.
constexpr std::size_t kOutputPiece = 4096;

// Hands the stream written so far to `output` once a piece of it is there,
// or, with `all`, whatever there is. False when `output` says stop.
bool HandOver(std::vector<std::uint8_t>& stream, const EncodeOutput& output, bool all = false) {
  if (stream.empty() || (!all && stream.size() < kOutputPiece)) return true;
  const bool more = output(stream);
  stream.clear();
  return more;
}

// A step reads up to two matches ahead of its position, the lazy one and the
// one after a copy, and hashes two bytes past the last position it enters.
constexpr std::size_t kFastReach = 2 * MaxMatch + 4;

bool EncodeFast(History& history, LzhufStreamWriter& writer, std::vector<std::uint8_t>& stream,
                const EncodeOutput& output, ProgressReports& reports) {
  MatchFinder finder(history);
  const std::size_t end = history.End();
  std::size_t pos = history.DataStart();
  history.Hold(History::Oldest(pos), pos + kFastReach);
  Match current = Longest(finder, pos);
  finder.Insert(pos);
  while (pos < end) {
    history.Hold(History::Oldest(pos), pos + kFastReach);
    if (!HandOver(stream, output)) return false;
    reports.At(pos);
    if (current.length == 0) {
      writer.Literal(history.At(pos));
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
        writer.Literal(history.At(pos));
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
  return true;
}

// ---------------------------------------------------------------------------
// The smallest parse.

// Bytes a block: short enough that the tree at its start still prices its
// end well, long enough that its lookahead, priced twice, costs little.
constexpr std::size_t kBlockSize = 4096;
// Positions priced past a block's end, so that its last step is chosen
// knowing what follows; they are priced again with the next block.
constexpr std::size_t kLookahead = 256;
// Inside a match at least this long the positions are priced with their
// longest copy alone: long enough that the shorter ones left out are seldom
// worth their position code (a C source grows by 0.02%, from 16 by 0.4%),
// and runs of equal bytes, where every position has every length, are
// priced a length a position.
constexpr std::size_t kLongMatch = 24;

// The matches at one position, as runs: every length from `shortest` up to
// `length` copies from `distance`, the nearest that reaches it.
struct MatchRun {
  std::uint8_t shortest;
  std::uint8_t length;
  std::uint16_t distance;
};

// How a position of the block is reached most cheaply: from `length` bytes
// back, by a literal (length 1) or a copy from `distance`, for `cost` bits.
// One number, so that the cheaper of two ways is the smaller, and of two as
// cheap the longer step: the cost above, then the length counted down from
// 31, then the distance.
class Step {
 public:
  Step() = default;
  Step(std::uint32_t cost, std::size_t length, std::size_t distance)
      : key_(std::uint64_t{cost} << 32 | (31 - length) << 16 | distance) {}

  std::uint32_t cost() const { return static_cast<std::uint32_t>(key_ >> 32); }
  std::size_t length() const { return 31 - (key_ >> 16 & 0xFF); }
  std::size_t distance() const { return key_ & 0xFFFF; }

  // Keeps the cheaper of this way and `other`.
  void Improve(Step other) { key_ = std::min(key_, other.key_); }

 private:
  std::uint64_t key_ = std::numeric_limits<std::uint64_t>::max();
};

class SmallestParse {
 public:
  SmallestParse(History& history, LzhufStreamWriter& writer)
      : history_(history), tree_(history), writer_(writer), searched_(history.DataStart()) {}

  // False when `output` stopped it.
  bool Encode(std::vector<std::uint8_t>& stream, const EncodeOutput& output,
              ProgressReports& reports) {
    const std::size_t end = history_.End();
    for (std::size_t start = history_.DataStart(); start < end;) {
      // A block reads from a ring before its start (the matches of its
      // first positions) to a match past its lookahead.
      const std::size_t reach = std::min(end, start + kBlockSize + kLookahead);
      history_.Hold(History::Oldest(start), reach + MaxMatch + 2);
      if (!HandOver(stream, output)) return false;
      reports.At(start);
      Search(reach);
      writer_.tree().Lengths(lengths_);
      Price(start, reach - start);
      const std::size_t next = Write(start, std::min(end, start + kBlockSize));
      Forget(next - start);
      start = next;
    }
    return true;
  }

 private:
  // Every position's matches up to `reach`, as far as each reaches: the
  // pricing cuts them where it stops. Every position enters the trees, but
  // the cheapest path nearly always runs along a long match, so the
  // positions it covers keep only their longest copy.
  void Search(std::size_t reach) {
    for (; searched_ < reach; ++searched_) {
      const std::size_t before = runs_.size();
      std::size_t shortest = MinMatch;
      tree_.Enter(searched_, [&](std::size_t length, std::size_t distance) {
        Add(shortest, length, distance);
        shortest = length + 1;
      });
      if (searched_ < covered_) {
        if (runs_.size() > before) {
          const MatchRun longest = runs_.back();
          runs_.resize(before);
          Add(longest.length, longest.length, longest.distance);
        }
      } else if (runs_.size() > before && runs_.back().length >= kLongMatch) {
        covered_ = searched_ + runs_.back().length;
      }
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
    steps_[0] = Step(0, 0, 0);
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint32_t here = steps_[i].cost();
      steps_[i + 1].Improve(Step(here + lengths_[history_.At(start + i)], 1, 0));
      for (std::uint32_t r = firstRun_[i]; r < firstRun_[i + 1]; ++r) {
        const MatchRun run = runs_[r];
        const std::uint32_t base = here + LzhufPositionBits(run.distance);
        const std::size_t longest = std::min<std::size_t>(run.length, size - i);
        for (std::size_t length = run.shortest; length <= longest; ++length) {
          steps_[i + length].Improve(
              Step(base + lengths_[LzhufLengthSymbol(length)], length, run.distance));
        }
      }
    }
  }

  // Follows the cheapest steps back from the last priced position, then
  // writes them front to back up to the first that ends at or past
  // `blockEnd`, and returns where that one ends.
  std::size_t Write(std::size_t start, std::size_t blockEnd) {
    path_.clear();
    for (std::size_t i = steps_.size() - 1; i > 0; i -= steps_[i].length()) path_.push_back(i);
    std::size_t pos = start;
    for (auto it = path_.rbegin(); pos < blockEnd; ++it) {
      const Step step = steps_[*it];
      if (step.length() == 1) {
        writer_.Literal(history_.At(pos));
      } else {
        writer_.Copy(step.length(), step.distance());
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

  History& history_;
  MatchTree tree_;
  LzhufStreamWriter& writer_;
  std::size_t searched_;     // the first position not searched yet
  std::size_t covered_ = 0;  // where the long match found last ends
  LzhufTree::CodeLengths lengths_{};
  std::vector<MatchRun> runs_;
  // Per position from the block's start to the first not searched, and one
  // more: where its runs begin.
  std::vector<std::uint32_t> firstRun_{0};
  std::vector<Step> steps_;        // per position from the block's start
  std::vector<std::size_t> path_;  // the ends of the chosen steps, last first
};

}  // namespace

bool EncodeLzhuf(std::uint64_t size, const EncodeInput& input, const EncodeOutput& output,
                 LzhufEffort effort, const EncodeProgress& progress) {
  if (size == 0) return true;
  History history(size, input);
  std::vector<std::uint8_t> stream;
  stream.reserve(2 * kOutputPiece);
  LzhufStreamWriter writer(stream);
  ProgressReports reports(progress, history.DataStart());
  const bool whole = effort == LzhufEffort::Fast
                         ? EncodeFast(history, writer, stream, output, reports)
                         : SmallestParse(history, writer).Encode(stream, output, reports);
  if (!whole) return false;
  writer.Finish();
  if (!HandOver(stream, output, true)) return false;
  if (progress) progress(static_cast<std::size_t>(size));
  return true;
}

std::vector<std::uint8_t> EncodeLzhuf(std::span<const std::uint8_t> data, LzhufEffort effort,
                                      const EncodeProgress& progress) {
  std::vector<std::uint8_t> out;
  out.reserve(data.size() / 2 + 16);
  std::size_t taken = 0;
  EncodeLzhuf(
      data.size(),
      [&](std::uint8_t* into, std::size_t most) {
        const std::size_t count = std::min(most, data.size() - taken);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(taken), count, into);
        taken += count;
        return count;
      },
      [&](std::span<const std::uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
      },
      effort, progress);
  return out;
}

}  // namespace pack
