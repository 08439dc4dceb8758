#include "support/saverpack_fixture.h"

#include <filesystem>

#include "packer/lib/pe_image_writer.h"
#include "support/resource_file.h"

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
  // The installer program's own: build packs into nothing else.
  layout.resources = InstallerResources();
  return pack::WritePeImage(layout);
}

Bytes StandInProgram(const Bytes& code) {
  pack::PeLayout layout;
  layout.sectionsBefore.push_back({".text", code});
  return pack::WritePeImage(layout);
}

}  // namespace test
