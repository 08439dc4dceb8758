// Installation benchmark: what a whole installation costs against the plain
// extract of the same installer file, what extract costs against test, what
// building costs in time and memory, and the installer stub's size.
//
// It reads the stub (its size and every section's), generates the entries of
// an installer of --size MB (half random bytes, which are stored, half text of
// a few words, which compresses; one media file of a kind no device plays, so
// that the probe makes both attempts for it), packs them with saverpack
// build, and then times, in turn, the installation as saverpack try runs it on a
// fresh simulated machine (every question answered OK), saverpack extract
// into a fresh folder and saverpack test. Each is its own process, so its
// peak memory is its own (the kernel's maximum resident set size). The
// figures are medians of --repeat rounds; the ratios are taken round by
// round, so that a machine whose speed drifts still compares them fairly.
//
// Then it builds an installer of --build-size MB (three WAV files of a tone
// and noise and a small MIDI file), once each: without a cache, with --store,
// with an empty --cache, again with that cache, and with it once more after
// the MIDI file changed; the wall time and peak memory of each.
//
// Where Wine and Xvfb are found, the same installer is then run under Wine by
// bench/installation_wine.py, which splits that run into its parts.
//
// Usage: installation_bench [--windows-build DIR] [--size MB] [--build-size MB]
//                           [--repeat N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "packer/lib/bytes.h"
#include "packer/lib/pe_reader.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::kBytesPerMb;
using bench::Median;
using bench::Random;
using bench::ReadHostFile;
using pack::Bytes;

// What saverpack try says of a whole installation of the installer run here:
// every file written, but the screen saver left inactive, since its media
// include a kind that no device plays.
constexpr int kTryInPart = 4;

constexpr const char* kUsage =
    "usage: installation_bench [--windows-build DIR] [--size MB] [--build-size MB] "
    "[--repeat N]\n"
    "  --windows-build DIR  the Windows build with the stub (default build/windows)\n"
    "  --size MB            installed size of the installer run and extracted (default 20)\n"
    "  --build-size MB      installed size of the installer built (default 300)\n"
    "  --repeat N           timed rounds of try, extract and test; medians are shown "
    "(default 5)\n";

bool SizeAccepted(double mb) {
  return mb >= 1 && mb <= 1024;
}

enum class Content { Random, Words, Wave };

// A generated file of `size` bytes, written a piece at a time: this program's
// own memory stays small, and so does the peak that the kernel reports for
// the programs it starts, which begins as its own.
bool WriteGenerated(const fs::path& path, std::size_t size, Content content, std::uint64_t seed) {
  static constexpr std::string_view kWords[] = {"fish ", "reef ",  "coral ", "water ",
                                                "blue ", "shark ", "wave ",  "sand ",
                                                "the ",  "of ",    "swims ", "deep\r\n"};
  constexpr std::size_t kPiece = 64 * 1024;
  Random random{seed};
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  std::string piece;
  // A tone of 16-bit samples with noise on it, which compresses a little, as
  // recorded sound does; its phase goes on from piece to piece.
  std::uint64_t sample = 0;
  for (std::size_t written = 0; written < size && file; written += piece.size()) {
    piece.clear();
    while (piece.size() < kPiece) {
      if (content == Content::Random) {
        piece += static_cast<char>(random.Next());
      } else if (content == Content::Words) {
        piece += kWords[random.Next() % std::size(kWords)];
      } else {
        const double tone = 6000 * std::sin(static_cast<double>(sample++) / 20.0);
        const auto value = static_cast<std::int16_t>(tone + random.Below(400) - 200.0);
        piece += static_cast<char>(value & 0xFF);
        piece += static_cast<char>((value >> 8) & 0xFF);
      }
    }
    piece.resize(std::min(kPiece, size - written));
    file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  }
  return static_cast<bool>(file);
}

struct Run {
  double seconds = 0;
  double peakMb = 0;
  int status = -1;
};

// Runs `arguments` as a child process, its output thrown away unless `shown`.
Run RunProcess(const std::vector<std::string>& arguments, bool shown = false) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.data()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!shown) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const bench::Clock::time_point start = bench::Clock::now();
  pid_t child = 0;
  Run run;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) {
      run.status = WEXITSTATUS(status);
    }
    run.seconds = bench::SecondsSince(start);
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  }
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// The stub's size and sections; false when it cannot be read as a PE image.
bool PrintStub(const fs::path& stub) {
  const std::optional<Bytes> bytes = ReadHostFile(stub);
  if (!bytes) {
    std::fprintf(stderr,
                 "installation_bench: cannot read the stub %s (build the Windows "
                 "programs, or give --windows-build)\n",
                 stub.c_str());
    return false;
  }
  try {
    const pack::PeImage image = pack::ParsePeImage(*bytes);
    std::printf("Installer stub %s: %zu bytes, headers %u, %zu sections\n", stub.c_str(),
                bytes->size(), image.sizeOfHeaders, image.sections.size());
    std::printf("  %-8s %10s %10s\n", "section", "in memory", "in file");
    for (const pack::PeSection& section : image.sections) {
      std::printf("  %-8s %10u %10u\n", section.name.c_str(), section.virtualSize, section.rawSize);
    }
  } catch (const std::invalid_argument& refused) {
    std::fprintf(stderr, "installation_bench: %s: %s\n", stub.c_str(), refused.what());
    return false;
  }
  return true;
}

// saverpack build with the stub and `title`; the screen saver and the
// uninstaller must be real programs: the Windows build's own, beside the
// stub's folder.
std::vector<std::string> BuildCommand(const fs::path& stub, const char* title) {
  const fs::path windowsBuild = stub.parent_path().parent_path();
  return {SAVERPACK_PATH,  "build",
          "--stub",        stub.string(),
          "--title",       title,
          "--saver",       (windowsBuild / "saver" / "saverkit-sample.scr").string(),
          "--uninstaller", (windowsBuild / "uninstall" / "saverkit-uninstall.exe").string()};
}

// The entries, written into `folder`, and the installer packed from them;
// the installer's path, or nothing when saverpack refused.
std::optional<fs::path> MakeInstaller(const fs::path& stub, const fs::path& folder,
                                      std::size_t size) {
  const std::size_t quarter = size / 4;
  const struct {
    const char* name;
    std::size_t size;
    Content content;
  } files[] = {
      {"film.mpg", quarter, Content::Random},
      {"odd.xyz", quarter, Content::Random},
      {"sound.wav", quarter, Content::Words},
      {"tune.mid", quarter, Content::Words},
  };
  std::uint64_t seed = 0;
  for (const auto& file : files) {
    if (!WriteGenerated(folder / file.name, file.size, file.content, ++seed)) return std::nullopt;
  }
  // The text to accept, so that the run shows every dialog.
  if (!WriteGenerated(folder / "text.txt", 2000, Content::Words, ++seed)) return std::nullopt;
  const fs::path installer = folder / "bench-setup.exe";
  std::vector<std::string> build = BuildCommand(stub, "Bench");
  build.insert(build.end(), {"--text", (folder / "text.txt").string()});
  for (const char* media : {"film.mpg", "odd.xyz", "sound.wav", "tune.mid"}) {
    build.push_back("--media");
    build.push_back((folder / media).string());
  }
  build.insert(build.end(), {"-o", installer.string()});
  if (RunProcess(build).status != 0) {
    std::fprintf(stderr, "installation_bench: saverpack build refused the installer\n");
    return std::nullopt;
  }
  return installer;
}

// A build of the installer of --build-size MB, its time and peak memory.
struct BuildRun {
  const char* what;
  Run run;
};

// Builds the installer of `size` bytes in `folder` five ways, one run each;
// the runs, or nothing when saverpack refused one.
std::optional<std::vector<BuildRun>> MeasureBuilds(const fs::path& stub, const fs::path& folder,
                                                   std::size_t size) {
  const std::size_t small = std::min<std::size_t>(size / 4, 1024 * 1024);
  const std::size_t wave = (size - small) / 3;
  const char* const waves[] = {"sea.wav", "reef.wav", "deep.wav"};
  std::uint64_t seed = 100;
  for (const char* name : waves) {
    if (!WriteGenerated(folder / name, wave, Content::Wave, ++seed)) return std::nullopt;
  }
  if (!WriteGenerated(folder / "tune.mid", small, Content::Words, ++seed)) return std::nullopt;
  const fs::path installer = folder / "built-setup.exe";
  std::vector<std::string> build = BuildCommand(stub, "Built");
  build.insert(build.end(), {"-o", installer.string()});
  for (const char* media : {"sea.wav", "reef.wav", "deep.wav", "tune.mid"}) {
    build.push_back("--media");
    build.push_back((folder / media).string());
  }
  const auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> arguments = build;
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  };
  const std::string cache = (folder / "cache").string();
  std::vector<BuildRun> runs;
  const auto measure = [&](const char* what, const std::vector<std::string>& arguments) {
    runs.push_back({what, RunProcess(arguments)});
    return runs.back().run.status == 0;
  };
  const bool built = measure("build", build) && measure("build --store", with({"--store"})) &&
                     measure("build --cache, empty", with({"--cache", cache})) &&
                     measure("rebuild --cache, nothing changed", with({"--cache", cache})) &&
                     WriteGenerated(folder / "tune.mid", small, Content::Words, ++seed) &&
                     measure("rebuild --cache, tune.mid changed", with({"--cache", cache}));
  if (!built) {
    std::fprintf(stderr, "installation_bench: saverpack build refused the %s\n",
                 runs.empty() ? "generated files" : runs.back().what);
    return std::nullopt;
  }
  return runs;
}

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const fs::path candidate = fs::path(rest.substr(0, colon)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path windowsBuild = "build/windows";
  double sizeMb = 20;
  double buildSizeMb = 300;
  int repeat = 5;
  const bench::Option options[] = {
      {"--windows-build",
       [&](const char* value) {
         windowsBuild = value;
         return true;
       },
       ""},
      {"--size", bench::TakeNumber(sizeMb, SizeAccepted), "wants a number of MB from 1 to 1024"},
      {"--build-size", bench::TakeNumber(buildSizeMb, SizeAccepted),
       "wants a number of MB from 1 to 1024"},
      {"--repeat", bench::TakeWholeNumber(repeat, 1, 100), "wants a whole number from 1 to 100"},
  };
  if (const std::optional<int> stop =
          bench::ReadOptions("installation_bench", kUsage, options, argc, argv)) {
    return *stop;
  }
  const fs::path stub = windowsBuild / "shell" / "saverkit-setup-stub.exe";
  if (!PrintStub(stub)) return 1;

  const std::optional<fs::path> temporary = bench::MakeTemporaryFolder("installation_bench");
  if (!temporary) return 1;
  const fs::path& folder = *temporary;
  const auto size = static_cast<std::size_t>(sizeMb * kBytesPerMb);
  const std::optional<fs::path> installer = MakeInstaller(stub, folder, size);
  int status = installer ? 0 : 1;

  if (installer) {
    const fs::path machine = folder / "machine";
    const fs::path extracted = folder / "extracted";
    std::vector<double> installSeconds, extractSeconds, testSeconds, installRatios, testRatios,
        installPeak, extractPeak, testPeak;
    for (int i = 0; i < repeat && status == 0; ++i) {
      std::error_code error;
      fs::remove_all(machine, error);
      fs::remove_all(extracted, error);
      const Run install =
          RunProcess({SAVERPACK_PATH, "try", installer->string(), "--machine", machine.string(),
                      "--answer", "ok", "--answer", "ok", "--answer", "ok", "--answer", "ok"});
      const Run extract =
          RunProcess({SAVERPACK_PATH, "extract", installer->string(), extracted.string()});
      const Run test = RunProcess({SAVERPACK_PATH, "test", installer->string()});
      if (install.status != kTryInPart || extract.status != 0 || test.status != 0) {
        std::fprintf(stderr,
                     "installation_bench: try ended with %d, extract with %d, test with %d\n",
                     install.status, extract.status, test.status);
        status = 1;
        break;
      }
      installSeconds.push_back(install.seconds);
      extractSeconds.push_back(extract.seconds);
      testSeconds.push_back(test.seconds);
      installRatios.push_back(install.seconds / extract.seconds);
      testRatios.push_back(extract.seconds / test.seconds);
      installPeak.push_back(install.peakMb);
      extractPeak.push_back(extract.peakMb);
      testPeak.push_back(test.peakMb);
    }
    if (status == 0) {
      std::printf(
          "\nA whole installation of %.1f MB (%ju bytes packed) on the simulated machine "
          "against its extract and test, median of %d rounds\n",
          sizeMb, static_cast<std::uintmax_t>(fs::file_size(*installer)), repeat);
      std::printf("  %-34s %10s %12s\n", "", "wall ms", "peak MB");
      std::printf("  %-34s %10.1f %12.1f\n", "installation (saverpack try)",
                  Median(installSeconds) * 1000, Median(installPeak));
      std::printf("  %-34s %10.1f %12.1f\n", "extract (saverpack extract)",
                  Median(extractSeconds) * 1000, Median(extractPeak));
      std::printf("  %-34s %10.1f %12.1f\n", "test (saverpack test)", Median(testSeconds) * 1000,
                  Median(testPeak));
      std::printf("  %-34s %10.2f %12s\n", "installation / extract", Median(installRatios), "");
      std::printf("  %-34s %10.2f %12s\n", "extract / test", Median(testRatios), "");
    }
  }

  if (status == 0) {
    const fs::path building = folder / "build";
    fs::create_directory(building);
    const auto buildSize = static_cast<std::size_t>(buildSizeMb * kBytesPerMb);
    const std::optional<std::vector<BuildRun>> builds = MeasureBuilds(stub, building, buildSize);
    if (builds) {
      std::printf(
          "\nBuilding an installer of %.1f MB (three WAV files and a MIDI file of %.1f MB), one "
          "run each\n",
          buildSizeMb, static_cast<double>(fs::file_size(building / "tune.mid")) / kBytesPerMb);
      std::printf("  %-34s %10s %12s\n", "", "wall s", "peak MB");
      for (const BuildRun& build : *builds) {
        std::printf("  %-34s %10.2f %12.1f\n", build.what, build.run.seconds, build.run.peakMb);
      }
      std::printf("  %-34s %10.3f %12s\n", "changed rebuild / first build",
                  builds->back().run.seconds / (*builds)[2].run.seconds, "");
    } else {
      status = 1;
    }
    std::error_code error;
    fs::remove_all(building, error);
  }

  if (status == 0 && OnPath("wine") && OnPath("Xvfb")) {
    std::printf("\n");
    std::fflush(stdout);
    const std::vector<std::string> wine = {"/usr/bin/env",
                                           "python3",
                                           WINE_BENCH_SCRIPT,
                                           "--windows-build",
                                           windowsBuild.string(),
                                           "--installer",
                                           installer->string(),
                                           "--work",
                                           (folder / "wine").string()};
    if (RunProcess(wine, true).status != 0) status = 1;
  } else if (status == 0) {
    std::printf("\nWine or Xvfb not found: no run under Wine\n");
  }

  std::error_code error;
  fs::remove_all(folder, error);
  return status;
}
