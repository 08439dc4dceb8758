// The simulated machine's processes (platform/host/processes.cpp): what
// CreateProcessA records and gives back, its failures, and the clock that
// Sleep moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/machine.h"
#include "platform/processes.h"
#include "support/simulation_fixture.h"

namespace {

using test::BytesOf;

// Starts processes through CreateProcessA and lets time pass through Sleep, then compares what the
// simulated machine recorded with what was asked. Create makes the calls of the first test and
// closes both handles of a successful start itself, so the next start again finds exactly two
// open. The records pile up in the order of the successful starts, and the test reads them back by
// index at the end.
class SimulatedProcessesTest : public test::SimulationTest {
 protected:
  static BOOL Create(const char* program, std::string commandLine, DWORD flags = 0,
                     STARTUPINFOA startup = {}) {
    PROCESS_INFORMATION process = {};
    // CreateProcessA takes a writable command line, so the string comes in by value and its own
    // buffer is passed.
    const BOOL created = CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, flags,
                                        nullptr, "C:\\TEMP\\", &startup, &process);
    if (created) {
      EXPECT_NE(process.hProcess, process.hThread);
      EXPECT_EQ(sim::OpenProcessHandles(), 2u);
      EXPECT_TRUE(CloseHandle(process.hThread));
      EXPECT_TRUE(CloseHandle(process.hProcess));
      EXPECT_FALSE(CloseHandle(process.hProcess)) << "closed twice";
    }
    return created;
  }
};

TEST_F(SimulatedProcessesTest, StartedProcessesAreRecorded) {
  WriteMachineFile("C:\\TEMP\\UNS00001.EXE", BytesOf("program"));
  EXPECT_TRUE(
      Create("C:\\TEMP\\UNS00001.EXE", "\"C:\\TEMP\\UNS00001.EXE\" \"C:\\x y\"", CREATE_NO_WINDOW));
  STARTUPINFOA hidden = {};
  hidden.dwFlags = STARTF_USESHOWWINDOW;
  hidden.wShowWindow = SW_HIDE;
  EXPECT_TRUE(Create(nullptr, "anything", 0, hidden));
  EXPECT_FALSE(Create("C:\\TEMP\\MISSING.EXE", "x")) << "a named program must be there";
  // The refusal holds for one call: the same program starts again right after it.
  sim::FailProcessCreation();
  EXPECT_FALSE(Create("C:\\TEMP\\UNS00001.EXE", "refused"));
  EXPECT_TRUE(Create("C:\\TEMP\\UNS00001.EXE", "once only"));

  const auto& started = sim::StartedPrograms();
  // Five calls, two of them failed: a failed start leaves no record.
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[0].commandLine, "\"C:\\TEMP\\UNS00001.EXE\" \"C:\\x y\"");
  EXPECT_EQ(started[0].application, "C:\\TEMP\\UNS00001.EXE");
  EXPECT_EQ(started[0].creationFlags, CREATE_NO_WINDOW);
  EXPECT_EQ(started[0].directory, "C:\\TEMP\\");
  // Without STARTF_USESHOWWINDOW the zero in wShowWindow, which would mean SW_HIDE, does not
  // count, and the default 10 is recorded.
  EXPECT_EQ(started[0].showCommand, static_cast<UINT>(SW_SHOWDEFAULT));
  EXPECT_EQ(started[1].application, std::nullopt);
  EXPECT_EQ(started[1].showCommand, static_cast<UINT>(SW_HIDE));
  EXPECT_EQ(sim::Events()[0],
            "program started \"\"C:\\TEMP\\UNS00001.EXE\" \"C:\\x y\"\" flags 0x08000000 show 10");
}

TEST_F(SimulatedProcessesTest, SleepMovesTheClock) {
  const DWORD start = GetTickCount();
  EXPECT_EQ(sim::TickCount(), start);
  Sleep(100);
  Sleep(250);
  EXPECT_EQ(GetTickCount() - start, 350u);
}

}  // namespace
