// saverpack as cmake --install lays it out: bin/saverpack and
// saver-uninstall-run, with the Windows programs in share/saverkit/, which
// it packs when it is told no --stub and no --uninstaller, and its manual,
// completion, schemas and examples.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/command_fixture.h"

namespace {

using test::CommandResult;
using SaverpackInstallTest = test::CommandTest;

TEST_F(SaverpackInstallTest, TheInstalledPackerBuildsWithTheInstalledPrograms) {
  const auto prefix = folder_ / "prefix";
  const CommandResult install =
      test::RunCommand(std::string(CMAKE_COMMAND_PATH) + " --install " + SAVERKIT_BUILD_DIR +
                       " --prefix " + prefix.string());
  ASSERT_EQ(install.status, 0) << install.output << install.errors;
  const auto share = prefix / "share" / "saverkit";
  for (const char* name :
       {"share/saverkit/saverkit-setup-stub.exe", "share/saverkit/saverkit-uninstall.exe",
        "share/saverkit/saverkit-sample.scr", "share/saverkit/saverkit-wine-driver.exe",
        "share/saverkit/saverkit-wine-hook.dll", "share/saverkit/saverkit_wine.py",
        "share/saverkit/schemas/saverpack-list.schema.json",
        "share/saverkit/schemas/saverpack-try-record.schema.json",
        "share/saverkit/examples/saverkit-ci.sh", "share/saverkit/examples/github-workflow.yml",
        "share/saverkit/examples/sample/aquarium.toml", "share/man/man1/saverpack.1.gz",
        "share/bash-completion/completions/saverpack", "share/zsh/vendor-completions/_saverpack",
        "bin/saver-uninstall-run"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix / name)) << name;
  }

  const std::string saverpack = (prefix / "bin" / "saverpack").string();
  const auto installer = folder_ / "sample-setup.exe";
  const CommandResult build =
      test::RunCommand(saverpack + " build --title Sample --saver " +
                       (share / "saverkit-sample.scr").string() + " -o " + installer.string());
  ASSERT_EQ(build.status, 0) << build.errors;
  const CommandResult tested = test::RunCommand(saverpack + " test " + installer.string());
  EXPECT_EQ(tested.status, 0) << tested.output << tested.errors;
  EXPECT_NE(tested.output.find("sound (3 entries)"), std::string::npos) << tested.output;

  // The uninstaller it carries is the installed one.
  const auto out = folder_ / "out";
  ASSERT_EQ(
      test::RunCommand(saverpack + " extract --flat " + installer.string() + " " + out.string())
          .status,
      0);
  EXPECT_EQ(Read(out / "002-uninstaller"), Read(share / "saverkit-uninstall.exe"));
  EXPECT_EQ(Read(out / "000-screen-saver"), Read(share / "saverkit-sample.scr"));
}

}  // namespace
