// Whether a program is the installer program, on the stub's own resources
// (installer.res) with one of them taken away or spoilt at a time.
#include "packer/lib/installer_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "support/resource_file.h"

namespace {

using pack::Resource;

bool Is(const Resource& resource, std::uint16_t type, std::uint16_t name) {
  return resource.type == pack::ResourceId(type) && resource.name == pack::ResourceId(name);
}

std::vector<Resource> Without(std::uint16_t type, std::uint16_t name) {
  std::vector<Resource> resources = test::InstallerResources();
  std::erase_if(resources, [&](const Resource& r) { return Is(r, type, name); });
  return resources;
}

// Dialog `name` with `data` as its template.
std::vector<Resource> WithDialog(std::uint16_t name, const pack::Bytes& data) {
  std::vector<Resource> resources = test::InstallerResources();
  for (Resource& r : resources) {
    if (Is(r, 5, name)) r.data = data;
  }
  return resources;
}

pack::Bytes DialogData(std::uint16_t name) {
  for (const Resource& r : test::InstallerResources()) {
    if (Is(r, 5, name)) return r.data;
  }
  ADD_FAILURE() << "no dialog " << name << " in installer.res";
  return {};
}

TEST(InstallerProgramTest, NamesWhatTheProgramLacks) {
  const struct {
    const char* label;
    std::vector<Resource> resources;
    std::string problem;
  } cases[] = {
      {"the stub's own", test::InstallerResources(), ""},
      {"no resources at all",
       {},
       "it has no program icon (icon 101), no installation dialog (dialog 103 with its text "
       "1001), no closing dialog (dialog 104) and no text dialog (dialog 106 with its edit "
       "control 1009)"},
      {"no group icon 101", Without(14, 101), "it has no program icon (icon 101)"},
      {"no closing dialog", Without(5, 104), "it has no closing dialog (dialog 104)"},
      {"an installation dialog that cannot be read", WithDialog(103, pack::Bytes{1, 0, 0xFF}),
       "it has no installation dialog (dialog 103 with its text 1001)"},
      {"an installation dialog without its text 1001", WithDialog(103, DialogData(104)),
       "it has no installation dialog (dialog 103 with its text 1001)"},
      {"a text dialog without its edit control", WithDialog(106, DialogData(103)),
       "it has no text dialog (dialog 106 with its edit control 1009)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pack::InstallerProgramProblem(c.resources), c.problem) << c.label;
  }
}

}  // namespace
