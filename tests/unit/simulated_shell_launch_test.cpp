// The simulated machine's shell and program starts
// (platform/host/shell_launch.cpp), with which the installer opens a web page
// and starts the installed screen saver: nothing is started on the host,
// and what was asked is recorded.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "platform/shell_launch.h"
#include "platform/windowing.h"
#include "support/machine_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class SimulatedShellLaunchTest : public test::MachineTest {};

TEST_F(SimulatedShellLaunchTest, ShellOpensAndStartedProgramsAreRecorded) {
  sim::SetShellExecuteResult(2);  // file not found
  EXPECT_EQ(
      ShellExecuteA(nullptr, "open", "https://example.org/", nullptr, nullptr, SW_SHOWMAXIMIZED),
      reinterpret_cast<HINSTANCE>(INT_PTR{2}));
  EXPECT_EQ(WinExec("C:\\WINDOWS\\AQUARI~1.SCR", SW_SHOW), 33u);
  ASSERT_EQ(sim::ShellOpens().size(), 1u);
  EXPECT_FALSE(sim::ShellOpens()[0].withWindow);
  EXPECT_EQ(sim::ShellOpens()[0].parameters, std::nullopt);
  EXPECT_EQ(sim::ShellOpens()[0].directory, std::nullopt);
  ASSERT_EQ(sim::StartedPrograms().size(), 1u);
  EXPECT_EQ(sim::StartedPrograms()[0].showCommand, static_cast<UINT>(SW_SHOW));
  EXPECT_EQ(sim::Events(), (Lines{"shell open \"open\" \"https://example.org/\" show 3 -> 2",
                                  "program started \"C:\\WINDOWS\\AQUARI~1.SCR\" show 5"}));
}

}  // namespace
