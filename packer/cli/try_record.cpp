/*
 * Works out what an installer file should leave on a machine, compares that with what a run left,
 * and reports the outcome as a status, printed lines and JSON. ExpectInstallation unpacks the
 * entries into a temporary folder to learn their sizes and checksums; Judge looks them up by path
 * in a TryRecord the caller has filled, and its Verdict then goes to PrintVerdict and
 * WriteTryRecord. Shortcomings of the installation are collected as texts, while a record that
 * cannot be written is thrown as an error. The only state kept between calls is the checksum
 * tables.
 */
#include "packer/cli/try_record.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "naming/same_name.h"
#include "packer/cli/installer_file.h"

namespace pack {
namespace {

// The reflected CRC-32 of zlib and of every ZIP file, eight bytes a step:
// row 0 is the usual table of one byte; row k gives what a byte k places
// further back contributes once the k bytes after it have been taken in.
using CrcRows = std::array<std::array<std::uint32_t, 256>, 8>;

// The tables are built on the first call and kept; a function's static is initialised once even
// when several threads arrive together.
const CrcRows& CrcTables() {
  static const CrcRows rows = [] {
    CrcRows made{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t value = i;
      // Each round shifts one bit out and folds the polynomial in when that bit was 1. For i = 128
      // seven rounds only shift, down to 1, and the eighth gives 0xEDB88320.
      for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ ((value & 1) != 0 ? 0xEDB88320u : 0);
      made[0][i] = value;
    }
    for (std::size_t k = 1; k < made.size(); ++k) {
      for (std::uint32_t i = 0; i < 256; ++i) {
        // Carries the previous row's entry through one more zero byte, so each row needs the one
        // before it finished.
        made[k][i] = (made[k - 1][i] >> 8) ^ made[0][made[k - 1][i] & 0xFF];
      }
    }
    return made;
  }();
  return rows;
}

std::uint32_t AddToCrc(std::uint32_t crc, const unsigned char* bytes, std::size_t count) {
  const CrcRows& rows = CrcTables();
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    // The running CRC reaches only into the first four of the eight bytes. Putting them together
    // lowest first by shifts gives the same value on a host of either byte order.
    const std::uint32_t low =
        crc ^ (std::uint32_t{bytes[i]} | std::uint32_t{bytes[i + 1]} << 8 |
               std::uint32_t{bytes[i + 2]} << 16 | std::uint32_t{bytes[i + 3]} << 24);
    // The first byte has seven more after it in this step and so takes row 7; the last has none
    // and takes row 0.
    crc = rows[7][low & 0xFF] ^ rows[6][(low >> 8) & 0xFF] ^ rows[5][(low >> 16) & 0xFF] ^
          rows[4][low >> 24] ^ rows[3][bytes[i + 4]] ^ rows[2][bytes[i + 5]] ^
          rows[1][bytes[i + 6]] ^ rows[0][bytes[i + 7]];
  }
  // Takes the up to seven bytes left over: of 13 bytes, eight go in one step above and five here.
  for (; i < count; ++i) crc = rows[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// Windows paths are compared as the file system compares them, without
// regard to the case of their letters.
bool Contains(std::string_view text, std::string_view part) {
  // Adding to `at` rather than subtracting the sizes keeps the unsigned sum right when `part` is
  // longer than `text`; the loop then does not run.
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    if (SameNameIgnoringCase(text.substr(at, part.size()), part)) return true;
  }
  return false;
}

// The result points into record.files, so it holds only while that vector is unchanged; nullptr
// means that the run did not write the path.
const WrittenFile* Written(const TryRecord& record, const std::string& path) {
  for (const WrittenFile& file : record.files) {
    if (SameNameIgnoringCase(file.path, path)) return &file;
  }
  return nullptr;
}

// The version of the record's fields (share/saverkit/schemas/
// saverpack-try-record.schema.json): a new one only when a field changes its
// meaning or goes.
constexpr int kTryRecordFormat = 1;

// A missing text becomes null, so its key is still in the JSON.
nlohmann::json Optional(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json();
}

nlohmann::json LaunchesJson(const std::vector<Launched>& launches, const char* what) {
  nlohmann::json list = nlohmann::json::array();
  for (const Launched& launch : launches) {
    list.push_back({{what, launch.what}, {"as_shell_user", launch.asShellUser}});
  }
  return list;
}

}  // namespace

std::uint32_t FileCrc32(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::uint32_t crc = 0xFFFFFFFFu;
  std::array<char, 65536> buffer;
  // The last, short read fails but still leaves bytes in gcount(): a file of 70000 bytes gives
  // 65536, then 4464 with a failed read, then nothing. If no byte is read, the result is 0, the
  // CRC-32 of an empty file.
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    crc = AddToCrc(crc, reinterpret_cast<const unsigned char*>(buffer.data()),
                   static_cast<std::size_t>(in.gcount()));
  }
  return crc ^ 0xFFFFFFFFu;
}

// A std::runtime_error does not leave this function but becomes `fault`; other kinds of exception
// pass through.
ExpectedInstallation ExpectInstallation(const std::filesystem::path& installer,
                                        const std::string& windowsDirectory) {
  ExpectedInstallation expected;
  try {
    const InstallerFile file(installer);
    if (file.State() != InstallerSound) {
      expected.fault = "the installer file is damaged (" + FaultText(file.State()) +
                       "), so the installer installs nothing";
      return expected;
    }
    const InstalledPlaces places = file.InstalledPaths(windowsDirectory);
    const std::vector<std::string>& paths = places.entries;
    const TemporaryFolder scratch;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::filesystem::path bytes = scratch.path() / "entry";
      WrittenFile entry{TextInUtf8(paths[i], kUsualCodePage), 0, 0};
      bool whole = true;
      try {
        file.Extract(i, bytes);
        entry.size = std::filesystem::file_size(bytes);
        entry.crc32 = FileCrc32(bytes);
        std::filesystem::remove(bytes);
      } catch (const std::runtime_error&) {
        // An entry that cannot be extracted keeps its place with size 0 and CRC 0, and this flag
        // tells Judge not to compare them.
        whole = false;
      }
      // Both lists grow in the same round, so whole[i] belongs to entries[i]; Judge relies on
      // that.
      expected.entries.push_back(entry);
      expected.whole.push_back(whole);
    }
    // The log is expected only from a file with more than one entry. It is set last, so it stays
    // empty whenever a fault is caught below.
    if (expected.entries.size() > 1) expected.log = TextInUtf8(places.log, kUsualCodePage);
  } catch (const std::runtime_error& error) {
    expected.fault = error.what();
    // Entries gathered before the error are dropped, so that a fault never comes with a partial
    // list.
    expected.entries.clear();
    expected.whole.clear();
  }
  return expected;
}

// Goes through every check instead of stopping at the first problem, so the report is whole. After
// a fault there are no entries and no log, and the checks that depend on them are skipped.
Verdict Judge(const ExpectedInstallation& expected, const TryRecord& record) {
  Verdict verdict;
  std::vector<std::string>& problems = verdict.problems;
  if (!record.exitStatus) {
    problems.push_back("the installer did not end");
  } else if (*record.exitStatus != 0) {
    problems.push_back("the installer ended with exit status " +
                       std::to_string(*record.exitStatus));
  }
  if (!expected.fault.empty()) problems.push_back(expected.fault);
  for (std::size_t i = 0; i < expected.entries.size(); ++i) {
    const WrittenFile& entry = expected.entries[i];
    if (entry.path.empty()) {
      problems.push_back("entry " + std::to_string(i) + " has a name the installer cannot use");
      continue;
    }
    const WrittenFile* written = Written(record, entry.path);
    if (!expected.whole[i]) {
      problems.push_back("entry " + std::to_string(i) +
                         " is damaged in the installer file: " + entry.path);
    }
    if (written == nullptr) {
      // A damaged entry can be reported twice, as damaged and as not installed; when it was
      // installed, its bytes are not compared, as there is nothing to compare them with.
      problems.push_back("not installed: " + entry.path);
    } else if (expected.whole[i] &&
               (written->size != entry.size || written->crc32 != entry.crc32)) {
      problems.push_back("not the installer file's bytes: " + entry.path);
    }
  }
  if (!expected.log.empty() && Written(record, expected.log) == nullptr) {
    problems.push_back("no install log written: " + expected.log);
  }
  if (expected.entries.size() > 2) {
    bool registered = false;
    for (const auto& [name, values] : record.uninstallEntries) {
      const auto command = values.find("UninstallString");
      // One uninstall entry has to satisfy both conditions by itself. The command is searched
      // rather than compared, since it may have quotes or arguments around the path of entry 2.
      registered = registered || (values.count("DisplayName") != 0 && command != values.end() &&
                                  Contains(command->second, expected.entries[2].path));
    }
    if (!registered) {
      problems.push_back("no uninstall entry registered for " + expected.entries[2].path);
    }
  }
  // Entry 0 has to be the active screen saver. The file's long path is compared, not the setting,
  // which may hold a short name.
  if (!expected.entries.empty() &&
      !(record.screenSaverFile &&
        SameNameIgnoringCase(*record.screenSaverFile, expected.entries[0].path))) {
    problems.push_back("the screen saver was not made active");
  }
  // An unset switch and one that is off both differ from true, so both count as a problem.
  if (!expected.entries.empty() && record.screenSaving != true) {
    problems.push_back("screen saving was not switched on");
  }
  if (!problems.empty()) {
    // Any problem rules out status 0; which status follows depends only on whether the run wrote a
    // file. All files written but an exit status of 1 gives kTryIncomplete.
    verdict.status = record.files.empty() ? kTryNothingInstalled : kTryIncomplete;
  }
  return verdict;
}

void PrintVerdict(const Verdict& verdict) {
  if (verdict.problems.empty()) {
    std::printf("\nThe installation is complete (status %d).\n", verdict.status);
    return;
  }
  std::printf("\nThe installation is %s (status %d):\n",
              verdict.status == kTryNothingInstalled ? "not made" : "not complete", verdict.status);
  for (const std::string& problem : verdict.problems) std::printf("  %s\n", problem.c_str());
}

void WriteTryRecord(const std::filesystem::path& file, const TryRecord& record,
                    const Verdict& verdict) {
  nlohmann::json files = nlohmann::json::array();
  for (const WrittenFile& written : record.files) {
    files.push_back({{"path", written.path}, {"size", written.size}, {"crc32", written.crc32}});
  }
  nlohmann::json entries = nlohmann::json::object();
  for (const auto& [name, values] : record.uninstallEntries) entries[name] = values;
  const nlohmann::json json = {
      {"format", kTryRecordFormat},
      {"installer", record.installer},
      {"exit_status", record.exitStatus ? nlohmann::json(*record.exitStatus) : nlohmann::json()},
      {"windows", record.windows},
      {"files", files},
      {"uninstall_entries", entries},
      {"screen_saver",
       {{"setting", Optional(record.screenSaver)}, {"file", Optional(record.screenSaverFile)}}},
      {"screen_saving",
       record.screenSaving ? nlohmann::json(*record.screenSaving) : nlohmann::json()},
      {"started", LaunchesJson(record.started, "path")},
      {"opened", LaunchesJson(record.opened, "file")},
      {"installation",
       {{"complete", verdict.problems.empty()},
        {"status", verdict.status},
        {"problems", verdict.problems}}}};
  std::ofstream out(file, std::ios::binary);
  // dump() throws on a string that is not valid UTF-8, so texts from the machine have to be
  // converted before they enter the record.
  out << json.dump(2) << '\n';
  // A failed open leaves the stream in a failed state, so it is reported here too.
  if (!out) throw std::runtime_error(file.string() + ": cannot write the record");
}

}  // namespace pack
