// Writes the fuzz targets' seed corpus (checked in under corpus/):
//
//   make_fuzz_corpus tests/fuzz/corpus
//
// Each seed is small (under 8 KB) and made by the packer's own writers, so
// that fuzzing starts from files that reach deep into each reader: whole
// installer files and the same files cut inside each of their parts, LZHUF
// streams with the headers of the decoding targets, stubs of the shapes the
// packer handles or refuses, small sound installers for the whole run, and
// install logs for the uninstaller.
// The header layouts are the ones the targets' opening comments give.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "packer/lib/bytes.h"
#include "packer/lib/installer_writer.h"
#include "packer/lib/lzhuf_encoder.h"
#include "packer/lib/payload_writer.h"
#include "packer/lib/pe_image_writer.h"

namespace {

using pack::Bytes;
using pack::PutU16;
using pack::PutU32;
using Storage = pack::InstallerEntry::Storage;

std::filesystem::path root;

void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path folder = root / target;
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  std::printf("%s/%s: %zu bytes\n", target.c_str(), name.c_str(), bytes.size());
}

Bytes BytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes Cut(const Bytes& bytes, std::size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

std::uint32_t U32(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                    bytes[at + 3] << 24);
}

std::string Sentence(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "the fish swim across the screen, quietly. ";
  text.resize(size);
  return text;
}

Bytes Noise(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  for (std::uint8_t& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

pack::InstallerLayout SmallInstaller() {
  pack::InstallerLayout layout;
  layout.text = "Read me.";
  layout.title = "Seed Saver";
  layout.numberingBase = 3;
  layout.entries = {
      {BytesOf(Sentence(200)), Storage::Compressed, "", '_'},
      {BytesOf("companion"), Storage::Stored, "", '_'},
      {BytesOf("uninstaller"), Storage::Stored, "", '_'},
      {BytesOf(Sentence(90)), Storage::Smaller, "fish.wav", 'k'},
  };
  return layout;
}

// Where the payload begins in a file made by WriteInstallerFile: its title
// follows the text length and the text.
std::size_t PayloadStart(const Bytes& file, const std::string& text, const std::string& title) {
  const auto found = std::search(file.begin(), file.end(), title.begin(), title.end());
  return static_cast<std::size_t>(found - file.begin()) - 2 - text.size();
}

void PayloadReaderSeeds() {
  const std::string target = "payload_reader";
  const pack::InstallerLayout layout = SmallInstaller();
  const Bytes whole = pack::WriteInstallerFile(layout);
  Write(target, "whole-installer", whole);

  const std::size_t lfanew = U32(whole, 0x3C);
  const std::size_t sectionTable = lfanew + 248;
  const std::size_t rsrc = U32(whole, sectionTable + 40 + 20);  // .text, then .rsrc
  const std::size_t payload = PayloadStart(whole, layout.text, layout.title);
  const std::size_t catalogue = payload + 264 + layout.text.size();
  const struct {
    const char* name;
    std::size_t size;
  } cuts[] = {
      {"cut-in-lfanew", 0x3E},
      {"cut-in-pe-headers", lfanew + 100},
      {"cut-in-section-table", sectionTable + 60},
      {"cut-in-resource-root", rsrc + 10},
      {"cut-in-title", payload + 2 + layout.text.size() + 100},
      {"cut-in-second-record", catalogue + 28 + 13},
      {"cut-before-entries", catalogue + 5 * 28},
  };
  for (const auto& cut : cuts) Write(target, cut.name, Cut(whole, cut.size));

  Bytes longText = whole;
  PutU16(longText, payload, 0xFFFF);
  Write(target, "text-length-past-the-end", longText);

  Bytes farSection = whole;
  PutU32(farSection, sectionTable + 40 + 20, 0x7FFFFFF0);
  Write(target, "resource-section-past-the-end", farSection);

  // A payload whose catalogue has no terminating record: the file ends after
  // the last one.
  pack::PayloadLayout open;
  open.title = "Open Catalogue";
  open.terminator.reset();
  for (std::uint32_t i = 0; i < 5; ++i) open.records.push_back({0, 10 + i, 0, "", '_'});
  pack::PeLayout pe;
  pe.sectionsBefore.push_back({".text", Bytes{0xC3}});
  pe.resources.push_back(
      {std::string("PAYLOAD"), std::uint16_t{1}, 0x0409, pack::WritePayload(open), 0});
  Bytes unterminated = pack::WritePeImage(pe);
  const std::size_t end = PayloadStart(unterminated, "", open.title) + 264 + 5 * 28;
  Write(target, "unterminated-catalogue", Cut(unterminated, end));

  Write(target, "empty", {});
  Write(target, "mz-only", BytesOf("MZ"));
}

// lzhuf_decode input: decodedSize (u16), storedSize (u32), flags, stored bytes.
// A decodedSize above 4,095 needs flag 16; flag 32 adds 65,536.
Bytes DecodeInput(std::uint16_t decodedSize, std::uint32_t storedSize, std::uint8_t flags,
                  const Bytes& stored) {
  Bytes input(7);
  PutU16(input, 0, decodedSize);
  PutU32(input, 2, storedSize);
  input[6] = flags;
  input.insert(input.end(), stored.begin(), stored.end());
  return input;
}

void LzhufDecodeSeeds() {
  const std::string target = "lzhuf_decode";
  const Bytes text = BytesOf(Sentence(3000));
  const Bytes stream = pack::EncodeLzhuf(text);
  const auto textSize = static_cast<std::uint16_t>(text.size());
  const auto streamSize = static_cast<std::uint32_t>(stream.size());
  const Bytes noise = Noise(2000, 5);
  const Bytes run = pack::EncodeLzhuf(Bytes(500, 'r'));
  const struct {
    const char* name;
    Bytes input;
  } seeds[] = {
      {"text-direct", DecodeInput(textSize, streamSize, 0, stream)},
      {"text-through-extraction", DecodeInput(textSize, streamSize, 2, stream)},
      {"text-stored-size-short", DecodeInput(textSize, streamSize / 2, 0, stream)},
      {"text-file-ends-first", DecodeInput(textSize, 0xFFFFFFFF, 0, stream)},
      {"run-decoded-size-1", DecodeInput(1, static_cast<std::uint32_t>(run.size()), 0, run)},
      {"run-decoded-size-7", DecodeInput(7, static_cast<std::uint32_t>(run.size()), 2, run)},
      {"noise-long-output", DecodeInput(40000, 0xFFFF, 1 | 16, noise)},
      {"negative-decoded-size", DecodeInput(100, 50, 4, noise)},
      {"offset-past-a-long", DecodeInput(100, 50, 2 | 8, noise)},
      {"zero-bits-rebuild-the-tree", DecodeInput(40000, 0, 16 | 32, {})},
      {"decoded-size-0", DecodeInput(0, 10, 0, noise)},
      {"header-only", Bytes{0x10, 0x00, 0x05}},
  };
  for (const auto& seed : seeds) Write(target, seed.name, seed.input);
}

// One entry of an lzhuf_differential input: flags, decodedSize (u24), the
// stored bytes' length (u16), extra (u16), the stored bytes.
Bytes DifferentialEntry(std::uint8_t flags, std::uint32_t decodedSize, std::uint16_t extra,
                        const Bytes& stored) {
  Bytes entry(8);
  entry[0] = flags;
  for (std::size_t i = 0; i < 3; ++i)
    entry[1 + i] = static_cast<std::uint8_t>(decodedSize >> (8 * i));
  PutU16(entry, 4, static_cast<std::uint16_t>(stored.size()));
  PutU16(entry, 6, extra);
  entry.insert(entry.end(), stored.begin(), stored.end());
  return entry;
}

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

void LzhufDifferentialSeeds() {
  const std::string target = "lzhuf_differential";
  const Bytes text = BytesOf(Sentence(2500));
  const Bytes stream = pack::EncodeLzhuf(text);
  const auto textSize = static_cast<std::uint32_t>(text.size());
  Bytes damaged = stream;
  damaged[stream.size() / 3] ^= 0x10;
  const Bytes run = pack::EncodeLzhuf(Bytes(700, 'r'));
  const struct {
    const char* name;
    Bytes input;
  } seeds[] = {
      {"text", DifferentialEntry(0, textSize, 0, stream)},
      {"text-then-damaged", Joined({DifferentialEntry(0, textSize, 0, stream),
                                    DifferentialEntry(0, textSize, 0, damaged)})},
      {"file-ends-first", DifferentialEntry(1, textSize, 300, Cut(stream, stream.size() / 2))},
      {"stored-size-short-bytes-behind", DifferentialEntry(2, textSize, 40, stream)},
      {"disk-full", DifferentialEntry(4, textSize, 1000, stream)},
      {"last-match-past-decoded-size", DifferentialEntry(3, 2, 16, run)},
      {"noise-then-run",
       Joined({DifferentialEntry(0, 3000, 0, Noise(1500, 9)), DifferentialEntry(0, 30, 0, run)})},
      {"zero-bytes-long-output", DifferentialEntry(0, 200000, 0, Bytes(7900, 0))},
      {"negative-decoded-size", DifferentialEntry(8, 100, 0, Noise(50, 3))},
  };
  for (const auto& seed : seeds) Write(target, seed.name, seed.input);
}

// lzhuf_round_trip input: flags, length (u16), prefix (u16), bytes. A length
// above 4,095 needs flag 2.
Bytes RoundTripInput(std::uint8_t flags, std::uint16_t length, std::uint16_t prefix,
                     const Bytes& bytes) {
  Bytes input(5);
  input[0] = flags;
  PutU16(input, 1, length);
  PutU16(input, 3, prefix);
  input.insert(input.end(), bytes.begin(), bytes.end());
  return input;
}

void LzhufRoundTripSeeds() {
  const std::string target = "lzhuf_round_trip";
  const struct {
    const char* name;
    Bytes input;
  } seeds[] = {
      {"text", RoundTripInput(0, 0, 1000, BytesOf(Sentence(4000)))},
      {"text-prefix-5", RoundTripInput(0, 0, 5, BytesOf(Sentence(300)))},
      {"noise", RoundTripInput(0, 0, 333, Noise(3000, 9))},
      {"repeated-to-64k", RoundTripInput(1 | 2, 0xFFFF, 20000, Noise(700, 3))},
      {"zeros-to-40k", RoundTripInput(1 | 2, 40000, 12, {})},
      {"repeated-to-4k", RoundTripInput(1, 4000, 3000, BytesOf("fish "))},
      {"spaces-reach-the-prefill", RoundTripInput(0, 0, 2, BytesOf("      spaces first"))},
      {"one-byte", Bytes{'A'}},
      {"empty", {}},
  };
  for (const auto& seed : seeds) Write(target, seed.name, seed.input);
}

std::vector<pack::Resource> StubResources() {
  return {
      {std::string("ZDATA"), std::uint16_t{1}, 0x0409, BytesOf("named type data"), 0},
      {std::uint16_t{3}, std::uint16_t{1}, 0x0409, Noise(200, 3), 0},
      {std::uint16_t{5}, std::string("ABOUT"), 0x0409, BytesOf("about dialog"), 1252},
      {std::uint16_t{5}, std::uint16_t{103}, 0x0407, BytesOf("Installationsdialog"), 1252},
      {std::uint16_t{5}, std::uint16_t{103}, 0x0409, BytesOf("installation dialog"), 1252},
      {std::uint16_t{24}, std::uint16_t{1}, 0x0409, BytesOf("<assembly/>"), 0},
  };
}

Bytes Stub(bool relocationsAfter, std::vector<pack::Resource> resources = StubResources()) {
  pack::PeLayout layout;
  layout.sectionsBefore.push_back({".text", Noise(300, 1)});
  if (relocationsAfter) layout.sectionsAfter.push_back({".reloc", Noise(100, 2)});
  layout.resources = std::move(resources);
  return pack::WritePeImage(layout);
}

void StubPackerSeeds() {
  const std::string target = "stub_packer";
  Write(target, "rsrc-last", Stub(false));
  Write(target, "reloc-behind-rsrc", Stub(true));

  // A COFF symbol table of two symbols and a string table behind the image.
  Bytes symbols = Stub(false);
  PutU32(symbols, U32(symbols, 0x3C) + 4 + 8, static_cast<std::uint32_t>(symbols.size()));
  PutU32(symbols, U32(symbols, 0x3C) + 4 + 12, 2);
  const Bytes table = Noise(36, 4);
  symbols.insert(symbols.end(), table.begin(), table.end());
  const Bytes strings = {11, 0, 0, 0, '.', 'd', 'e', 'b', 'u', 'g', 0};
  symbols.insert(symbols.end(), strings.begin(), strings.end());
  Write(target, "symbol-table", symbols);

  std::vector<pack::Resource> early = StubResources();
  early.push_back({std::string("ABC"), std::uint16_t{1}, 0x0409, BytesOf("sorts first"), 0});
  Write(target, "type-before-the-payload", Stub(false, early));

  pack::PeLayout signedLayout;
  signedLayout.sectionsBefore.push_back({".text", Bytes{0xC3}});
  signedLayout.resources = StubResources();
  signedLayout.certificate = Noise(64, 8);
  Write(target, "signed", pack::WritePeImage(signedLayout));

  const Bytes whole = Stub(false);
  Write(target, "cut-in-rsrc", Cut(whole, whole.size() - 0x100));
  // An installer file's image without its entries: it holds a payload already.
  const pack::InstallerLayout layout = SmallInstaller();
  const Bytes installer = pack::WriteInstallerFile(layout);
  const std::size_t catalogue =
      PayloadStart(installer, layout.text, layout.title) + 264 + layout.text.size();
  Write(target, "an-installer-image", Cut(installer, U32(installer, catalogue)));
}

// Small sound installers that the whole installer runs through: the screen
// saver, its companion and its uninstaller, then sounds of kinds that play
// (.wav, .MID) and of kinds that do not.
pack::InstallerLayout SoundInstaller() {
  pack::InstallerLayout layout;
  layout.text = "Sounds of the sea. Choose OK to go on.";
  layout.title = "Seed Sounds";
  layout.numberingBase = 1;
  layout.entries = {
      {BytesOf(Sentence(300)), Storage::Compressed, "", '_'},
      {BytesOf("companion"), Storage::Stored, "", '_'},
      {BytesOf(Sentence(120)), Storage::Compressed, "", '_'},
      {Noise(200, 11), Storage::Stored, "waves.wav", '_'},
      {BytesOf(Sentence(150)), Storage::Compressed, "gulls.MID", 0},
  };
  return layout;
}

// An installer as the packer wrote them before it set the CheckSum: the
// installer then checks only the file's structure, so that a fuzzer's
// changes reach the installation itself.
Bytes WithoutChecksum(Bytes file) {
  PutU32(file, U32(file, 0x3C) + 4 + 20 + 64, 0);
  return file;
}

void SetupSequenceSeeds() {
  const std::string target = "setup_sequence";
  const pack::InstallerLayout playable = SoundInstaller();
  const Bytes checked = pack::WriteInstallerFile(playable);
  Write(target, "playable-sounds-checked", checked);
  const Bytes whole = WithoutChecksum(checked);
  Write(target, "playable-sounds", whole);

  // No text to accept; two kinds that no device plays, one of them twice.
  pack::InstallerLayout unplayable = SoundInstaller();
  unplayable.text.clear();
  unplayable.title = "Odd Sounds";
  unplayable.entries.push_back({Noise(100, 12), Storage::Stored, "bells.xyz", 'k'});
  unplayable.entries.push_back({BytesOf(Sentence(80)), Storage::Compressed, "horn.abc", '_'});
  unplayable.entries.push_back({Noise(60, 13), Storage::Stored, "drum.xyz", '_'});
  Write(target, "unplayable-sounds", WithoutChecksum(pack::WriteInstallerFile(unplayable)));

  // Names that would lead out of their folders, were they used as they stand.
  pack::InstallerLayout climbing = SoundInstaller();
  climbing.title = "..\\..\\Seed Sounds";
  climbing.entries[3].name = "..\\..\\up.wav";
  climbing.entries[4].name = "C:/x.mid";
  Write(target, "names-climb-up", WithoutChecksum(pack::WriteInstallerFile(climbing)));

  // Titles that give no folder of their own: spaces alone (nothing is left
  // once trimmed), and a space and a dot, which Windows would drop.
  pack::InstallerLayout nameless = SoundInstaller();
  nameless.title = "   ";
  Write(target, "title-of-spaces", WithoutChecksum(pack::WriteInstallerFile(nameless)));
  nameless.title = " .";
  Write(target, "title-space-dot", WithoutChecksum(pack::WriteInstallerFile(nameless)));

  const std::size_t catalogue =
      PayloadStart(whole, playable.text, playable.title) + 264 + playable.text.size();
  // The fourth record's storedSize says 3 MiB, more than the drive's free
  // space: the disk-space warning, and a copy that runs to the file's end.
  Bytes claims = whole;
  PutU32(claims, catalogue + 3 * 28 + 4, 3u << 20);
  Write(target, "claims-more-than-it-holds", claims);

  Write(target, "cut-in-the-fourth-entry", Cut(whole, U32(whole, catalogue + 3 * 28) + 50));
  Write(target, "zero-filled", Bytes(whole.size(), 0));
}

void UninstallLogSeeds() {
  const std::string target = "uninstall_log";
  const std::string folder = "C:\\WINDOWS\\Savers\\Data\\Aquarium\\";
  const std::string installed = "C:\\WINDOWS\\Aquarium.scr\r\n" + folder + "Aquarium.dat\r\n" +
                                folder + "UNINSTAL.EXE\r\n" + folder + "Media_0001sea.wav\r\n";
  Write(target, "installed-once", BytesOf(installed));
  // A second installation adds its lines again; other cases, blank lines.
  std::string twice = installed + "\r\n";
  for (char& c : twice) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Write(target, "installed-twice", BytesOf(installed + twice + installed));
  // Lines that point elsewhere, each as Windows would resolve it: another
  // screen saver, climbing out, another drive, a second screen saver, the
  // Windows directory's own files, a folder below, a wildcard, a stream, a
  // share, the other separator, and DataFolder itself.
  const std::string elsewhere =
      "C:\\WINDOWS\\Other.scr\r\n" + folder + "..\\Other\\Other.dat\r\n" + folder +
      "..\\..\\..\\SYSTEM.INI\r\nD:\\Aquarium.scr\r\nC:\\WINDOWS\\SYSTEM.INI\r\n" + folder +
      "sub\\below.dat\r\n" + folder + "*.*\r\n" + folder + "Aquarium.dat:x\r\n" +
      "\\\\server\\share\\x.scr\r\nC:/WINDOWS/Savers/Data/Aquarium/Aquarium.dat\r\n" + folder +
      ".\r\n" + folder + "..\r\nC:\\WINDOWS\\.\\Other.scr\r\nC:\\keep.txt\r\n";
  Write(target, "lines-elsewhere", BytesOf(elsewhere + installed));
  Write(target, "no-line-end", BytesOf(folder + "Aquarium.dat"));
  Write(target, "noise", Noise(300, 21));
  Write(target, "empty", Bytes());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
    return 2;
  }
  root = argv[1];
  PayloadReaderSeeds();
  LzhufDecodeSeeds();
  LzhufRoundTripSeeds();
  LzhufDifferentialSeeds();
  StubPackerSeeds();
  SetupSequenceSeeds();
  UninstallLogSeeds();
  return 0;
}
