// The Wine tests' installers made by the tests' own writer rather than by
// saverpack build: the host tests' sound installer packed into the real stub,
// each of its sound variants (sound in ways the packer does not make a file)
// and each of its damages with the CheckSum taken away, so that the
// structure's own rules find them, not the sum. run_wine_tests.py runs each
// with saverpack try and try --wine and compares the two.
//
//   wine-fixture-writer STUB FOLDER
//
// writes FOLDER/NAME.exe for each, and FOLDER/rows.txt with a line per file:
// its NAME, a tab, and what becomes of it: "sound" or "damaged", what the
// installer's own check of the file finds, or "unloadable" for a file cut
// inside its image, which the system does not start at all. Exit status 0,
// or 1 with a message.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "packer/lib/pe_reader.h"
#include "platform/host/machine.h"
#include "support/damaged_installers.h"

namespace {

// A name for a file from a description: its letters and digits, the rest
// one hyphen.
std::string FileName(const std::string& what) {
  std::string name;
  for (const char c : what) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!name.empty() && name.back() != '-') {
      name += '-';
    }
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  return name;
}

bool WriteFile(const std::filesystem::path& path, const test::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: wine-fixture-writer STUB FOLDER\n", stderr);
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const test::Bytes stub((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (stub.empty()) {
    std::fprintf(stderr, "wine-fixture-writer: cannot read the stub %s\n", argv[1]);
    return 1;
  }
  const std::filesystem::path folder = argv[2];
  std::filesystem::create_directories(folder);
  // The damages are found where the installer's own reader finds the parts,
  // which runs on a simulated machine of its own.
  const std::filesystem::path machine = folder / "machine";
  sim::ResetMachine(machine);

  const test::Bytes sound = test::SoundInstaller(stub);
  // The system maps every section's bytes from the file: one cut short
  // before their end is no program it starts.
  std::size_t imageEnd = 0;
  for (const pack::PeSection& section : pack::ParsePeImage(sound).sections) {
    imageEnd = std::max<std::size_t>(imageEnd, section.rawOffset + section.rawSize);
  }
  struct Row {
    std::string what;
    test::Bytes file;
    const char* state;
  };
  std::vector<Row> rows;
  for (const test::SoundVariant& variant : test::SoundVariants(sound)) {
    rows.push_back({variant.what, variant.file, "sound"});
  }
  const test::InstallerPlaces at = test::FindPlaces(sound);
  for (const test::Damage& damage : test::DamagedInstallers(sound)) {
    const char* state = damage.file.size() < imageEnd              ? "unloadable"
                        : damage.withoutChecksum == InstallerSound ? "sound"
                                                                   : "damaged";
    rows.push_back({damage.damage + std::string(", no CheckSum"),
                    test::WithoutChecksum(damage.file, at.checksumField), state});
  }
  sim::ResetMachine(machine);
  std::filesystem::remove_all(machine);
  if (rows.size() < 5) {
    std::fputs("wine-fixture-writer: the sound installer is not laid out as its damages expect\n",
               stderr);
    return 1;
  }

  std::ofstream list(folder / "rows.txt");
  for (const Row& row : rows) {
    const std::string name = FileName(row.what);
    if (!WriteFile(folder / (name + ".exe"), row.file)) {
      std::fprintf(stderr, "wine-fixture-writer: cannot write %s\n",
                   (folder / (name + ".exe")).c_str());
      return 1;
    }
    list << name << '\t' << row.state << '\n';
  }
  return list ? 0 : 1;
}
