// saverpack list and extract as an author uses them: the paths the installer
// writes every entry to, the JSON listing, texts in the code page shown in
// UTF-8, and the extracted tree with its project file, from which build gives
// back the same installer file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "packer/lib/installer_writer.h"
#include "packer/lib/lzhuf_encoder.h"
#include "packer/lib/lzhuf_stream.h"
#include "packer/lib/payload_writer.h"
#include "packer/lib/pe_image_writer.h"
#include "support/resource_file.h"
#include "support/saverpack_fixture.h"

namespace {

using test::Bytes;
using test::CommandResult;
using test::Saverpack;
using Storage = pack::InstallerEntry::Storage;
using SaverpackListingTest = test::SaverpackTest;

// A media file of every kind, and a name from outside that tries to leave
// the data folder. The title's trailing space is trimmed before it names
// anything.
pack::InstallerLayout Aurora() {
  pack::InstallerLayout layout;
  layout.title = "Aurora ";
  layout.text = "Read me.\r\n";
  layout.numberingBase = 7;
  layout.entries = {
      {test::BytesOf(std::string(3000, 'S')), Storage::Compressed, "", 0},
      {test::BytesOf("companion"), Storage::Stored, "", 0},
      {test::BytesOf("uninstaller"), Storage::Stored, "", 0},
      {test::BytesOf("wave"), Storage::Stored, "fish.wav", '_'},
      {test::BytesOf(std::string(900, 'c')), Storage::Compressed, "clip.avi", 0},
      {test::BytesOf("jpeg"), Storage::Stored, "pic.jpg", 'k'},
      {test::BytesOf("x"), Storage::Stored, "../../evil/x", '_'},
  };
  return layout;
}

// Aurora's installed paths below the Windows directory `windows` (with its
// backslash).
std::vector<std::string> AuroraPaths(const std::string& windows) {
  const std::string data = windows + "Savers\\Data\\Aurora\\";
  return {windows + "Aurora.scr",         data + "Aurora.dat",        data + "UNINSTAL.EXE",
          data + "Media_0007fish.wav",    data + "Media0008clip.avi", data + "Extra0009pic.jpg",
          data + "Media_0010.._.._evil_x"};
}

TEST_F(SaverpackListingTest, ListNamesWhereTheInstallerWritesEveryEntry) {
  const auto installer = Write("aurora.exe", pack::WriteInstallerFile(Aurora()));
  const struct {
    const char* option;
    std::string windows;
  } cases[] = {
      {"", "C:\\WINDOWS\\"},
      {"--windows-dir 'D:\\Win Dir'", "D:\\Win Dir\\"},
      {"--windows-dir 'C:\\'", "C:\\"},
  };
  for (const auto& c : cases) {
    const CommandResult run = Saverpack("list " + installer.string() + " " + c.option);
    ASSERT_EQ(run.status, 0) << c.option << run.errors;
    for (const std::string& path : AuroraPaths(c.windows)) {
      EXPECT_NE(run.output.find("  " + path + "\n"), std::string::npos)
          << c.option << ": missing " << path << "\n"
          << run.output;
    }
  }
  EXPECT_NE(Saverpack("list " + installer.string() + " " + "--windows-dir ..\\x")
                .errors.find("not a path such as C:\\WINDOWS"),
            std::string::npos);
  EXPECT_EQ(Saverpack("list " + installer.string() + " --codepage 437").status, 2);
}

std::string Slice(const Bytes& file, std::size_t offset, std::size_t size) {
  return std::string(file.begin() + static_cast<std::ptrdiff_t>(offset),
                     file.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

TEST_F(SaverpackListingTest, JsonHoldsEveryField) {
  const pack::InstallerLayout layout = Aurora();
  const Bytes file = pack::WriteInstallerFile(layout);
  const auto installer = Write("aurora.exe", file);
  const CommandResult run = Saverpack("list --json --windows-dir 'C:\\' " + installer.string());
  ASSERT_EQ(run.status, 0) << run.errors;
  const nlohmann::json listing = nlohmann::json::parse(run.output);
  EXPECT_EQ(test::SchemaProblem(LIST_SCHEMA, run.output), "");
  EXPECT_EQ(listing["format"], 1);
  EXPECT_EQ(listing["title"], "Aurora ");
  EXPECT_EQ(listing["text"], "Read me.\r\n");
  EXPECT_EQ(listing["numbering_base"], 7);
  ASSERT_EQ(listing["entries"].size(), layout.entries.size());
  const std::vector<std::string> paths = AuroraPaths("C:\\");
  const char* const roles[] = {"screen saver", "companion", "uninstaller"};
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    const nlohmann::json& entry = listing["entries"][i];
    const pack::InstallerEntry& built = layout.entries[i];
    EXPECT_EQ(entry["index"], i);
    EXPECT_EQ(entry["role"], i < 3 ? roles[i] : "media") << i;
    EXPECT_EQ(entry["kind"], built.kind == 0 ? "0" : std::string(1, char(built.kind))) << i;
    EXPECT_EQ(entry["name"], built.name) << i;
    EXPECT_EQ(entry["installed_path"], paths[i]) << i;
    EXPECT_EQ(entry["installed_size"], built.bytes.size()) << i;
    const bool stored = built.storage == Storage::Stored;
    EXPECT_EQ(entry["storage"], stored ? "stored" : "compressed") << i;
    // The offset and size point at the entry's bytes in the file.
    const std::size_t offset = entry["offset"];
    const std::size_t size = entry["stored_size"];
    ASSERT_LE(offset + size, file.size()) << i;
    if (stored) {
      EXPECT_EQ(Slice(file, offset, size), std::string(built.bytes.begin(), built.bytes.end()));
    } else {
      EXPECT_LT(size, built.bytes.size()) << i;
    }
  }
}

// The schema holds the listing to its fields: one renamed, one more, a
// format of its own or a value of another kind is not a listing of it.
TEST_F(SaverpackListingTest, TheSchemaRefusesWhatIsNoListing) {
  const auto installer = Write("aurora.exe", pack::WriteInstallerFile(Aurora()));
  const CommandResult run = Saverpack("list --json " + installer.string());
  ASSERT_EQ(run.status, 0) << run.errors;
  const nlohmann::json listing = nlohmann::json::parse(run.output);
  const struct {
    const char* change;
    std::function<void(nlohmann::json&)> make;
  } cases[] = {
      {"a field renamed",
       [](nlohmann::json& j) {
         j["numbering base"] = j["numbering_base"];
         j.erase("numbering_base");
       }},
      {"a field the schema does not name", [](nlohmann::json& j) { j["signed"] = false; }},
      {"another format", [](nlohmann::json& j) { j["format"] = 2; }},
      {"a storage of no kind", [](nlohmann::json& j) { j["entries"][0]["storage"] = "zipped"; }},
      {"a number for a path", [](nlohmann::json& j) { j["entries"][3]["installed_path"] = 3; }},
  };
  for (const auto& c : cases) {
    nlohmann::json changed = listing;
    c.make(changed);
    EXPECT_NE(test::SchemaProblem(LIST_SCHEMA, changed.dump()), "") << c.change;
  }
}

// The payload's texts are bytes in a Windows code page: shown in UTF-8; a
// byte the code page leaves undefined (0x81 in 1252) as \x81 in the table,
// as U+0081 in JSON, as %81 in an extracted file's name.
TEST_F(SaverpackListingTest, TextsInTheCodePageShownInUtf8) {
  pack::InstallerLayout layout = Aurora();
  layout.title = "Caf\xE9 \x80";
  layout.text = "Gr\xFC\xDF \x81";
  layout.entries.resize(5);
  layout.entries[3].name = "\xE9t\xE9.wav";
  layout.entries[4].name = "odd\x81.avi";
  const auto installer = Write("cafe.exe", pack::WriteInstallerFile(layout));

  const CommandResult table = Saverpack("list " + installer.string());
  ASSERT_EQ(table.status, 0) << table.errors;
  const std::string data = "C:\\WINDOWS\\Savers\\Data\\Caf\xC3\xA9 \xE2\x82\xAC\\";
  for (const std::string& shown :
       {std::string("title:          Caf\xC3\xA9 \xE2\x82\xAC\n"),
        std::string("text:           6 bytes"), "  " + data + "Media_0007\xC3\xA9t\xC3\xA9.wav\n",
        std::string("odd\\x81.avi"), "  " + data + "Media0008odd\\x81.avi\n"}) {
    EXPECT_NE(table.output.find(shown), std::string::npos) << shown << "\n" << table.output;
  }

  const CommandResult json = Saverpack("list --json " + installer.string());
  ASSERT_EQ(json.status, 0) << json.errors;
  const nlohmann::json listing = nlohmann::json::parse(json.output);
  EXPECT_EQ(listing["title"], "Caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(listing["text"], "Gr\xC3\xBC\xC3\x9F \xC2\x81");
  EXPECT_EQ(listing["entries"][4]["name"], "odd\xC2\x81.avi");
  // The same bytes in the Cyrillic code page.
  const CommandResult cyrillic = Saverpack("list --json --codepage 1251 " + installer.string());
  EXPECT_EQ(nlohmann::json::parse(cyrillic.output)["entries"][3]["name"], "\xD0\xB9t\xD0\xB9.wav");

  const auto out = folder_ / "out";
  const CommandResult extract = Saverpack("extract " + installer.string() + " " + out.string());
  ASSERT_EQ(extract.status, 0) << extract.errors;
  const auto folder = out / "Savers" / "Data" / "Caf\xC3\xA9 \xE2\x82\xAC";
  EXPECT_EQ(Read(out / "Caf\xC3\xA9 \xE2\x82\xAC.scr"), layout.entries[0].bytes);
  EXPECT_EQ(Read(folder / "Media_0007\xC3\xA9t\xC3\xA9.wav"), layout.entries[3].bytes);
  EXPECT_EQ(Read(folder / "Media0008odd%81.avi"), layout.entries[4].bytes);
  EXPECT_EQ(Read(out / "text.txt"), test::BytesOf("Gr\xC3\xBC\xC3\x9F \xC2\x81"));
  // Neither the text nor that name can be built again from UTF-8 in 1252.
  EXPECT_NE(extract.errors.find("warning: the text holds a byte that code page 1252 does not "
                                "define"),
            std::string::npos)
      << extract.errors;
  EXPECT_NE(extract.errors.find("warning: entry 4's name holds a byte"), std::string::npos)
      << extract.errors;
}

// Built from flags, extracted (as the tree or --flat), built again from the
// project file and the same stub: the same bytes, whatever the storage; the
// title, the text and a name in UTF-8 come back as they went in, and so do
// two media files whose bytes are stored once, and the quicker parse.
TEST_F(SaverpackListingTest, ExtractedProjectBuildsTheSameInstaller) {
  const std::string stub = Write("stub.exe", test::StandInStub()).string();
  const std::string inputs =
      " --title Caf\xC3\xA9 --text " +
      Write("licence.txt", test::BytesOf("\xC2\xA9 M\xC3\xBCller.\nRead me.\n")).string() +
      " --numbering-base 7 --saver " +
      Write("aurora.scr", test::StandInProgram(test::BytesOf(std::string(6000, 's')))).string() +
      " --companion " + Write("aurora.ini", test::PseudoRandomBytes(3000, 4)).string() +
      " --uninstaller " +
      Write("remove.exe", test::StandInProgram(test::BytesOf("uninstaller"))).string() +
      " --media " + Write("B\xC3\xBChne.wav", test::BytesOf(std::string(5000, 'w'))).string() +
      ",k --media " + Write("clip.avi", test::PseudoRandomBytes(700, 5)).string() + ",0 --media " +
      Write("a_very_long_clip_name.avi", test::BytesOf("clip")).string() + " --media " +
      Write("twin.wav", test::BytesOf(std::string(5000, 'w'))).string();
  const struct {
    const char* build;
    const char* extract;
    const char* storage;  // what the project file says
  } cases[] = {
      {"", "", "smaller"},       {"--store", "", "stored"}, {"--compress", "", "compressed"},
      {"", "--flat", "smaller"}, {"--fast", "", "smaller"},
  };
  int number = 0;
  for (const auto& c : cases) {
    const std::string label = std::string(c.build) + " " + c.extract;
    const auto original = folder_ / ("aurora" + std::to_string(++number) + ".exe");
    const CommandResult build =
        Saverpack("build --stub " + stub + inputs + " " + c.build + " -o " + original.string());
    ASSERT_EQ(build.status, 0) << label << build.errors;
    const auto out = folder_ / ("out" + std::to_string(number));
    const CommandResult extract = Saverpack("extract " + std::string(c.extract) + " " +
                                            original.string() + " " + out.string());
    ASSERT_EQ(extract.status, 0) << label << extract.errors;
    EXPECT_EQ(extract.errors, "") << label;
    const Bytes projectBytes = Read(out / "saverkit.toml");
    const std::string project(projectBytes.begin(), projectBytes.end());
    EXPECT_NE(project.find("storage = \"" + std::string(c.storage) + "\"\n"), std::string::npos)
        << label << "\n"
        << project;
    EXPECT_NE(project.find("name = \"a_very_long.avi\"\n"), std::string::npos) << project;
    EXPECT_EQ(project.find("fast = true\n") != std::string::npos, std::string(c.build) == "--fast")
        << label << "\n"
        << project;

    const CommandResult rebuild =
        Saverpack("build " + (out / "saverkit.toml").string() + " --stub " + stub);
    ASSERT_EQ(rebuild.status, 0) << label << rebuild.errors << "\n" << project;
    EXPECT_EQ(Read(out / original.filename()), Read(original)) << label;
    EXPECT_EQ(Saverpack("list --json " + (out / original.filename()).string()).output,
              Saverpack("list --json " + original.string()).output)
        << label;
  }
}

// Entries stored against the rule (a compressible one stored, another
// compressed): no storage value gives them back, and extract says so.
TEST_F(SaverpackListingTest, WarnsWhenNoStorageGivesTheFileBack) {
  pack::InstallerLayout layout = Aurora();
  layout.title = "Aurora";
  layout.entries.resize(4);
  layout.entries[1] = {test::BytesOf(std::string(2000, 'c')), Storage::Stored, "", 0};
  const auto installer = Write("aurora.exe", pack::WriteInstallerFile(layout));
  const CommandResult extract =
      Saverpack("extract " + installer.string() + " " + (folder_ / "out").string());
  ASSERT_EQ(extract.status, 0) << extract.errors;
  EXPECT_NE(extract.errors.find("warning: no storage value gives back every entry's stored bytes"),
            std::string::npos)
      << extract.errors;
}

// An installer whose entries are the given streams of the given bytes, with
// the installer program's resources.
Bytes InstallerOfStreams(const std::vector<std::pair<Bytes, Bytes>>& entries) {
  pack::PayloadLayout payload;
  payload.title = "Streams";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    payload.records.push_back({0, static_cast<std::uint32_t>(entries[i].second.size()),
                               static_cast<std::uint32_t>(entries[i].first.size()),
                               i < 3 ? "" : "m" + std::to_string(i) + ".wav", '_'});
  }
  const auto image = [&] {
    pack::PeLayout pe;
    pe.sectionsBefore.push_back({".text", Bytes{0xC3}});
    pe.resources = test::InstallerResources();
    pe.resources.push_back(
        {std::string(PayloadTypeName), std::uint16_t{1}, 0x0409, pack::WritePayload(payload)});
    return pack::WritePeImage(pe);
  };
  std::size_t offset = image().size();
  for (pack::CatalogueRecord& record : payload.records) {
    record.dataOffset = static_cast<std::uint32_t>(offset);
    offset += record.storedSize;
  }
  Bytes file = image();
  for (const auto& entry : entries)
    file.insert(file.end(), entry.second.begin(), entry.second.end());
  return file;
}

// A stream that decodes to `data` but that neither parse makes: a literal
// for every byte.
Bytes LiteralsAlone(const Bytes& data) {
  Bytes stream;
  pack::LzhufStreamWriter writer(stream);
  for (const std::uint8_t byte : data) writer.Literal(byte);
  writer.Finish();
  return stream;
}

// extract tells the parse from the first blocks of the compressed entries,
// smallest first, until one is made by one parse and not the other: the
// companion, made alike by both, does not tell; the uninstaller does. The
// fast one is written into the project file, and a stream of another
// encoder is warned about.
TEST_F(SaverpackListingTest, TellsTheParseFromTheFirstBlocks) {
  std::string words;
  for (int i = 0; words.size() < 60000; ++i) words += "fish " + std::to_string(i * 7 % 1000) + " ";
  const Bytes saver = test::BytesOf(words);
  const Bytes companion = test::BytesOf("; no settings\r\n");
  const Bytes uninstaller = test::BytesOf(words.substr(1000, 30000));
  const Bytes media = test::BytesOf(words.substr(7, 50000));
  const auto streams = [&](pack::LzhufEffort effort, const Bytes& mediaStream) {
    return std::vector<std::pair<Bytes, Bytes>>{
        {saver, pack::EncodeLzhuf(saver, effort)},
        {companion, pack::EncodeLzhuf(companion, effort)},
        {uninstaller, pack::EncodeLzhuf(uninstaller, effort)},
        {media, mediaStream}};
  };
  const auto uninstallerAlone = [&](const Bytes& stream) {
    std::vector<std::pair<Bytes, Bytes>> entries = streams(pack::LzhufEffort::Fast, {});
    entries[2].second = stream;
    entries[3].second = pack::EncodeLzhuf(media, pack::LzhufEffort::Fast);
    return entries;
  };
  const auto smallest = pack::LzhufEffort::Smallest;
  const auto fast = pack::LzhufEffort::Fast;
  const struct {
    const char* label;
    std::vector<std::pair<Bytes, Bytes>> entries;
    bool fast, warned;
  } cases[] = {
      {"the smallest parse's", streams(smallest, pack::EncodeLzhuf(media, smallest)), false, false},
      {"the fast parse's", streams(fast, pack::EncodeLzhuf(media, fast)), true, false},
      {"an uninstaller of another encoder", uninstallerAlone(LiteralsAlone(uninstaller)), false,
       true},
  };
  int number = 0;
  for (const auto& c : cases) {
    const auto installer = Write("streams.exe", InstallerOfStreams(c.entries));
    const auto out = folder_ / ("out" + std::to_string(++number));
    const CommandResult extract = Saverpack("extract " + installer.string() + " " + out.string());
    ASSERT_EQ(extract.status, 0) << c.label << extract.errors;
    EXPECT_EQ(extract.errors.find("no storage value gives back") != std::string::npos, c.warned)
        << c.label << ": " << extract.errors;
    const Bytes project = Read(out / "saverkit.toml");
    EXPECT_EQ(std::string(project.begin(), project.end()).find("fast = true") != std::string::npos,
              c.fast)
        << c.label;
  }
}

// Nothing that is there is overwritten: the whole extraction is refused,
// naming the file, before anything is written.
TEST_F(SaverpackListingTest, ExtractOverwritesNothing) {
  const auto installer = Write("aurora.exe", pack::WriteInstallerFile(Aurora()));
  const auto out = folder_ / "out";
  std::filesystem::create_directories(out / "Savers" / "Data" / "Aurora");
  const auto there = Write("out/Savers/Data/Aurora/Extra0009pic.jpg", test::BytesOf("mine"));
  const CommandResult extract = Saverpack("extract " + installer.string() + " " + out.string());
  EXPECT_EQ(extract.status, 1);
  EXPECT_NE(extract.errors.find(there.string() + ": is there already"), std::string::npos)
      << extract.errors;
  EXPECT_EQ(Read(there), test::BytesOf("mine"));
  EXPECT_FALSE(std::filesystem::exists(out / "Aurora.scr"));
  EXPECT_FALSE(std::filesystem::exists(out / "saverkit.toml"));
}

}  // namespace
