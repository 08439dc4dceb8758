#include "support/saverpack_fixture.h"

#include <filesystem>

#include "pe_image_writer.h"

namespace test {

CommandResult Saverpack(const std::string& arguments) {
  return RunCommand(std::string(SAVERPACK_PATH) + " " + arguments);
}

std::set<std::string> SaverpackTest::Files() const {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

Bytes StandInStub() {
  pack::PeLayout layout;
  layout.sectionsBefore.push_back({".text", PseudoRandomBytes(600, 1)});
  layout.sectionsAfter.push_back({".reloc", PseudoRandomBytes(200, 2)});
  layout.resources = {
      {std::uint16_t{3}, std::uint16_t{1}, 0x0409, PseudoRandomBytes(300, 3)},
      {std::uint16_t{5}, std::uint16_t{103}, 0x0409, BytesOf("installation dialog")},
      {std::uint16_t{5}, std::uint16_t{104}, 0x0409, BytesOf("closing dialog")},
      {std::uint16_t{5}, std::uint16_t{106}, 0x0409, BytesOf("text dialog")},
      {std::uint16_t{14}, std::uint16_t{101}, 0x0409, Bytes{0, 0, 1, 0, 1, 0}},
      {std::uint16_t{24}, std::uint16_t{1}, 0x0409, BytesOf("<assembly/>")},
  };
  return pack::WritePeImage(layout);
}

Bytes StandInProgram(const Bytes& code) {
  pack::PeLayout layout;
  layout.sectionsBefore.push_back({".text", code});
  return pack::WritePeImage(layout);
}

}  // namespace test
