// The installer file as the build writes it: its entries read from files and
// written into a file a piece at a time, which must give the very bytes of
// the same layout packed in memory; and the cache of streams, which must
// give them too, taking a stream only while its entry, its parse and its
// bytes in the cache are what they were.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "packer/lib/installer_output.h"
#include "packer/lib/installer_writer.h"
#include "packer/lib/pe_image_writer.h"
#include "packer/lib/sha256.h"
#include "packer/lib/stream_cache.h"
#include "packer/lib/stub_packer.h"
#include "support/machine_fixture.h"

namespace pack {
void PrintTo(EntryOrigin origin, std::ostream* os) {
  const char* const names[] = {"Stored", "Compressed", "Cached", "Shared"};
  *os << names[static_cast<int>(origin)];
}
}  // namespace pack

namespace {

namespace fs = std::filesystem;
using pack::EntryOrigin;
using pack::InstallerLayout;
using Storage = pack::InstallerEntry::Storage;
using test::Bytes;

class InstallerStreamingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folder = (fs::temp_directory_path() / "installer-streaming-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    folder_ = folder;
  }
  void TearDown() override { fs::remove_all(folder_); }

  static Bytes Stub() {
    pack::PeLayout stub;
    stub.sectionsBefore.push_back({".text", test::PseudoRandomBytes(300, 1)});
    stub.resources = {{std::uint16_t{3}, std::uint16_t{1}, 0x0409, test::PseudoRandomBytes(90, 2)}};
    return pack::WritePeImage(stub);
  }

  // The layout with every entry's bytes moved into a file of its own.
  InstallerLayout FromFiles(InstallerLayout layout) const {
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
      pack::InstallerEntry& entry = layout.entries[i];
      entry.file = folder_ / ("entry-" + std::to_string(i));
      std::ofstream(entry.file, std::ios::binary)
          .write(reinterpret_cast<const char*>(entry.bytes.data()),
                 static_cast<std::streamsize>(entry.bytes.size()));
      entry.bytes.clear();
    }
    return layout;
  }

  // Packed into a file, as the build packs.
  Bytes PackIntoFile(const InstallerLayout& layout, std::vector<EntryOrigin>* origins = nullptr,
                     const pack::StreamCache* cache = nullptr) const {
    const fs::path path = folder_ / "out.exe";
    {
      pack::FileOutput out(path);
      pack::PackOptions options;
      options.cache = cache;
      const std::vector<EntryOrigin> made = pack::PackIntoStub(Stub(), layout, out, options);
      if (origins != nullptr) *origins = made;
      out.Close();
    }
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path folder_;
};

Bytes TextLike(std::size_t size, std::uint32_t seed) {
  static const char* const words[] = {"reef ", "fish ", "coral ", "swims ", "the ", "deep\r\n"};
  const Bytes choice = test::PseudoRandomBytes(size, seed);
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += words[choice[i % size] % 6];
  text.resize(size);
  return test::BytesOf(text);
}

InstallerLayout Layout(Storage storage, pack::LzhufEffort effort, const std::vector<Bytes>& files) {
  InstallerLayout layout;
  layout.title = "Streams";
  layout.text = "Read me.";
  layout.compression = effort;
  const char* const names[] = {"", "", "", "a.wav", "b.mid", "c.avi", "d.jpg"};
  for (std::size_t i = 0; i < files.size(); ++i) {
    layout.entries.push_back({files[i], storage, names[i], '_'});
  }
  return layout;
}

// Entries larger than the pieces they are read, written and read back in,
// one that does not shrink, two with the same bytes, and a file whose bytes
// are another entry's stream, so that the stored bytes are shared; stored,
// compressed and compressed where smaller, with both parses.
TEST_F(InstallerStreamingTest, FilesInPiecesGiveTheBytesOfTheLayoutInMemory) {
  const Bytes text = TextLike(400000, 3);
  const Bytes noise = test::PseudoRandomBytes(300000, 4);
  const Bytes small = TextLike(5000, 5);
  const struct {
    const char* label;
    Storage storage;
    pack::LzhufEffort effort;
  } rows[] = {
      {"stored", Storage::Stored, pack::LzhufEffort::Smallest},
      {"compressed", Storage::Compressed, pack::LzhufEffort::Smallest},
      {"smaller", Storage::Smaller, pack::LzhufEffort::Smallest},
      {"smaller, fast", Storage::Smaller, pack::LzhufEffort::Fast},
  };
  for (const auto& row : rows) {
    const Bytes stream = pack::EncodeLzhuf(small, row.effort);
    const InstallerLayout layout = Layout(
        row.storage, row.effort, {small, test::BytesOf("; none"), noise, text, text, stream});
    const Bytes inMemory = pack::PackIntoStub(Stub(), layout);
    std::vector<EntryOrigin> origins;
    // Compared whole: a failure names the row, not every byte.
    EXPECT_TRUE(PackIntoFile(FromFiles(layout), &origins) == inMemory) << row.label;
    EXPECT_EQ(origins[4], EntryOrigin::Shared) << row.label;
    // The stored stream is the small entry's own only where that is stored
    // compressed, and the file stored as it is.
    if (row.storage == Storage::Smaller) {
      EXPECT_EQ(origins[5], EntryOrigin::Shared) << row.label;
    }
  }
}

// A file that is not there, or that shrinks between its measuring and its
// reading, is an error that names it.
TEST_F(InstallerStreamingTest, RefusesAFileThatCannotBeReadWhole) {
  InstallerLayout layout = FromFiles(
      Layout(Storage::Smaller, pack::LzhufEffort::Fast, {TextLike(1000, 6), TextLike(900, 7)}));
  const fs::path second = layout.entries[1].file;
  layout.entries[1].file = folder_ / "missing";
  try {
    PackIntoFile(layout);
    ADD_FAILURE() << "a missing file was packed";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), (folder_ / "missing").string() + ": cannot read the file");
  }

  // Every entry is measured before the first is packed.
  layout.entries[1].file = second;
  pack::FileOutput out(folder_ / "short.exe");
  pack::PackOptions options;
  options.progress = [&](const pack::PackProgress& done) {
    if (done.entry == 0) fs::resize_file(second, 10);
  };
  try {
    pack::PackIntoStub(Stub(), layout, out, options);
    ADD_FAILURE() << "a file that became shorter was packed";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              second.string() + ": has become shorter while it was packed");
  }
}

// Builds with a cache give the bytes of builds without one: a stream is taken
// while the entry's bytes and parse are the same and its kept bytes sound;
// an entry stored whole because its stream was no smaller is not compressed
// again, unless it must be compressed.
TEST_F(InstallerStreamingTest, TheCacheGivesTheSameFile) {
  const pack::StreamCache cache(folder_ / "cache");
  const Bytes text = TextLike(200000, 7);
  const Bytes noise = test::PseudoRandomBytes(100000, 8);
  const auto layout = [&](Storage storage, pack::LzhufEffort effort, const Bytes& changed) {
    return FromFiles(Layout(storage, effort, {text, changed, noise, TextLike(3000, 9)}));
  };
  const Bytes other = TextLike(4000, 10);
  const Bytes changed = TextLike(4500, 11);
  // The text's kept stream.
  const auto keptStream = [&] {
    pack::Sha256 digest;
    digest.Add(text);
    return folder_ / "cache" / (pack::HexDigest(digest.Finish()) + "-smallest.lzhuf");
  };
  const auto flip = [](const fs::path& path, std::size_t at) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekg(static_cast<std::streamoff>(at));
    const char byte = static_cast<char>(file.get() ^ 1);
    file.seekp(static_cast<std::streamoff>(at));
    file.put(byte);
  };
  using E = EntryOrigin;
  const struct Row {
    const char* label;
    Storage storage;
    pack::LzhufEffort effort;
    const Bytes* changed;
    std::vector<E> origins;
    std::function<void()> before = nullptr;
  } rows[] = {
      {"the first build",
       Storage::Smaller,
       pack::LzhufEffort::Smallest,
       &other,
       {E::Compressed, E::Compressed, E::Stored, E::Compressed}},
      {"the same again",
       Storage::Smaller,
       pack::LzhufEffort::Smallest,
       &other,
       {E::Cached, E::Cached, E::Stored, E::Cached}},
      {"one entry changed",
       Storage::Smaller,
       pack::LzhufEffort::Smallest,
       &changed,
       {E::Cached, E::Compressed, E::Stored, E::Cached}},
      {"one entry the same as another",
       Storage::Smaller,
       pack::LzhufEffort::Smallest,
       &text,
       {E::Cached, E::Shared, E::Stored, E::Cached}},
      {"every entry compressed",
       Storage::Compressed,
       pack::LzhufEffort::Smallest,
       &other,
       {E::Cached, E::Cached, E::Compressed, E::Cached}},
      {"the other parse",
       Storage::Smaller,
       pack::LzhufEffort::Fast,
       &other,
       {E::Compressed, E::Compressed, E::Stored, E::Compressed}},
      {"a kept stream changed",
       Storage::Smaller,
       pack::LzhufEffort::Smallest,
       &other,
       {E::Compressed, E::Cached, E::Stored, E::Cached},
       [&] { flip(keptStream(), 200); }},
      {"kept by another encoder",
       Storage::Smaller,
       pack::LzhufEffort::Smallest,
       &other,
       {E::Compressed, E::Cached, E::Stored, E::Cached},
       [&] { flip(keptStream(), 12); }},
  };
  for (const Row& row : rows) {
    if (row.before) row.before();
    const InstallerLayout built = layout(row.storage, row.effort, *row.changed);
    std::vector<EntryOrigin> origins;
    const Bytes cached = PackIntoFile(built, &origins, &cache);
    EXPECT_TRUE(cached == PackIntoFile(built)) << row.label;
    EXPECT_EQ(origins, row.origins) << row.label;
  }
}

}  // namespace
