// The installer's decoder against the plain one, on seeded entries of every
// kind the installer may meet: random bytes, the packer's sound streams,
// those streams damaged, cut short or left by a file that ends early, short
// of disk, streams long enough to rebuild the tree, and all of them several
// to a case, one after another as in one installation. A difference fails
// with the kind and the seed that made it, so that it can be made again.
#include "support/lzhuf_differential.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "packer/lib/lzhuf_encoder.h"
#include "support/machine_fixture.h"

namespace {

using test::Bytes;
using test::DecodeEntry;

// The benchmark's generator: the same numbers from the same seed on every
// machine, so that a seed makes its case again.
using bench::Random;

// low to high, both included.
std::uint32_t Between(Random& random, std::uint32_t low, std::uint32_t high) {
  return low + random.Below(high - low + 1);
}

bool Percent(Random& random, std::uint32_t p) {
  return random.Below(100) < p;
}

// Data of the shapes installers carry: words, runs, bytes over a few values
// (which keep the code's upper levels on the move), and noise.
Bytes Data(Random& random, std::size_t size) {
  static const char* const words[] = {"fish ", "reef ", "the ", "swim ", "coral\r\n",
                                      "blue ", "a ",    "of ",  "sea, ", "light "};
  Bytes data;
  const std::uint32_t shape = random.Below(4);
  const std::uint32_t values = Between(random, 2, 40);
  while (data.size() < size) {
    switch (shape) {
      case 0:
        for (const char* c = words[random.Below(10)]; *c != '\0'; ++c)
          data.push_back(static_cast<std::uint8_t>(*c));
        break;
      case 1:
        data.insert(data.end(), Between(random, 1, 60), static_cast<std::uint8_t>(random.Next()));
        break;
      case 2:
        data.push_back(static_cast<std::uint8_t>('0' + random.Below(values)));
        break;
      default:
        data.push_back(static_cast<std::uint8_t>(random.Next()));
    }
  }
  data.resize(size);
  return data;
}

Bytes Noise(Random& random, std::size_t size) {
  Bytes bytes(size);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random.Next());
  return bytes;
}

DecodeEntry Encoded(Random& random, std::size_t size) {
  const Bytes data = Data(random, size);
  DecodeEntry entry;
  entry.file = pack::EncodeLzhuf(
      data, Percent(random, 70) ? pack::LzhufEffort::Fast : pack::LzhufEffort::Smallest);
  entry.storedSize = static_cast<std::uint32_t>(entry.file.size());
  entry.decodedSize = static_cast<std::int32_t>(size);
  return entry;
}

// Bytes of the file after the entry's own, which a stream must never read.
void FollowedByMore(Random& random, DecodeEntry& entry) {
  const Bytes more = Noise(random, Between(random, 1, 64));
  entry.file.insert(entry.file.end(), more.begin(), more.end());
}

// One of the ways an entry goes wrong: bits changed, bytes overwritten,
// fewer stored bytes than the stream needs, a file that ends before them, a
// decodedSize other than the stream's, a disk that fills.
void Damage(Random& random, DecodeEntry& entry) {
  Bytes& file = entry.file;
  switch (random.Below(6)) {
    case 0:
      for (std::uint32_t i = Between(random, 1, 8); i > 0 && !file.empty(); --i) {
        file[random.Below(static_cast<std::uint32_t>(file.size()))] ^=
            static_cast<std::uint8_t>(1u << random.Below(8));
      }
      break;
    case 1:
      if (!file.empty()) {
        const std::uint32_t at = random.Below(static_cast<std::uint32_t>(file.size()));
        const std::uint32_t length = Between(random, 1, 40);
        for (std::uint32_t i = at; i < at + length && i < file.size(); ++i) {
          file[i] = static_cast<std::uint8_t>(random.Next());
        }
      }
      break;
    case 2:
      entry.storedSize = random.Below(entry.storedSize + 1);
      FollowedByMore(random, entry);
      break;
    case 3:
      file.resize(random.Below(static_cast<std::uint32_t>(file.size()) + 1));
      break;
    case 4:
      entry.decodedSize +=
          static_cast<std::int32_t>(Between(random, 1, 300)) * (Percent(random, 50) ? 1 : -1);
      break;
    default:
      entry.diskBytes = random.Below(static_cast<std::uint32_t>(entry.decodedSize) + 1);
  }
}

// An entry of bytes no encoder made: noise, or one byte value over and over,
// with any sizes.
DecodeEntry Unencoded(Random& random) {
  DecodeEntry entry;
  const std::uint32_t length = random.Below(2500);
  entry.file = Percent(random, 80)
                   ? Noise(random, length)
                   : Bytes(length, static_cast<std::uint8_t>(Percent(random, 50) ? 0 : 0xFF));
  entry.storedSize = length;
  if (Percent(random, 15)) entry.storedSize = random.Below(length + 1);
  if (Percent(random, 15)) entry.storedSize = length + Between(random, 1, 5000);
  if (Percent(random, 20)) FollowedByMore(random, entry);
  const std::uint32_t size = random.Below(100);
  entry.decodedSize = size < 3    ? static_cast<std::int32_t>(size) - 1  // -1, 0 or 1
                      : size < 5  ? static_cast<std::int32_t>(0x80000000u + random.Below(1000))
                      : size < 50 ? static_cast<std::int32_t>(Between(random, 1, 40))
                                  : static_cast<std::int32_t>(Between(random, 41, 30000));
  if (Percent(random, 5)) entry.diskBytes = random.Below(40000);
  return entry;
}

// Long enough that the tree is rebuilt, once or several times: more than
// 32,484 symbols, from the packer (mostly literals) or from bytes that decode
// to long runs of short codes.
DecodeEntry Rebuilding(Random& random) {
  DecodeEntry entry;
  switch (random.Below(3)) {
    case 0: {
      Bytes data(Between(random, 34000, 70000));
      const std::uint32_t values = Between(random, 16, 256);
      for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(random.Below(values));
      entry.file = pack::EncodeLzhuf(data, pack::LzhufEffort::Fast);
      entry.decodedSize = static_cast<std::int32_t>(data.size());
      break;
    }
    case 1:
      entry.file = Bytes(Between(random, 30000, 60000), Percent(random, 50) ? 0x00 : 0x55);
      entry.decodedSize = static_cast<std::int32_t>(Between(random, 100000, 250000));
      break;
    default:
      entry.file = Noise(random, Between(random, 40000, 70000));
      entry.decodedSize = static_cast<std::int32_t>(Between(random, 50000, 90000));
  }
  entry.storedSize = static_cast<std::uint32_t>(entry.file.size());
  return entry;
}

class LzhufDifferentialTest : public test::MachineTest {
 protected:
  // Cases from seeds 1 to `count`, each of one to four entries that `make`
  // gives; stops at the first difference.
  void Compare(const char* kind, int count, const std::function<DecodeEntry(Random&)>& make) {
    const auto started = std::chrono::steady_clock::now();
    std::size_t entries = 0;
    std::uint64_t storedBytes = 0;
    for (int seed = 1; seed <= count; ++seed) {
      Random random(static_cast<std::uint64_t>(seed) * 1000003u + std::hash<std::string>{}(kind));
      std::vector<DecodeEntry> run(Between(random, 1, 4));
      for (DecodeEntry& entry : run) {
        entry = make(random);
        storedBytes += entry.file.size();
      }
      entries += run.size();
      const std::string difference = test::FirstDifference(run);
      if (!difference.empty()) {
        ADD_FAILURE() << kind << ", seed " << seed << ": " << difference;
        return;
      }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::printf("%s: %d cases, %zu entries, %.1f MB stored, the same in %.1f s\n", kind, count,
                entries, static_cast<double>(storedBytes) / 1e6, took.count());
  }
};

TEST_F(LzhufDifferentialTest, RandomBytes) {
  Compare("random bytes", 1200, [](Random& random) { return Unencoded(random); });
}

TEST_F(LzhufDifferentialTest, SoundStreams) {
  Compare("sound streams", 500, [](Random& random) {
    DecodeEntry entry = Encoded(random, Between(random, 1, 12000));
    if (Percent(random, 30)) FollowedByMore(random, entry);
    return entry;
  });
}

TEST_F(LzhufDifferentialTest, DamagedAndCutStreams) {
  Compare("damaged and cut streams", 1000, [](Random& random) {
    DecodeEntry entry = Encoded(random, Between(random, 1, 12000));
    for (std::uint32_t i = Between(random, 1, 2); i > 0; --i) Damage(random, entry);
    return entry;
  });
}

TEST_F(LzhufDifferentialTest, StreamsThatRebuildTheTree) {
  Compare("streams that rebuild the tree", 40, [](Random& random) {
    DecodeEntry entry = Rebuilding(random);
    if (Percent(random, 40)) Damage(random, entry);
    return entry;
  });
}

}  // namespace
