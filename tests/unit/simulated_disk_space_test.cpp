// The simulated machine's free disk space (platform/host/disk_space.cpp),
// which the installer checks before it writes: the kernel library in which
// it finds the extended query by name, each query by its root and setting,
// and the classic query's 32-bit cluster count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/disk_space.h"
#include "platform/host/machine.h"
#include "support/machine_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class SimulatedDiskSpaceTest : public test::MachineTest {};

TEST_F(SimulatedDiskSpaceTest, KernelLibraryAndTheExtendedQuery) {
  EXPECT_EQ(LoadLibraryA("USER32.DLL"), nullptr);
  EXPECT_EQ(sim::LoadedLibraries(), 0u);
  for (const sim::FreeSpaceQuery query :
       {sim::FreeSpaceQuery::Works, sim::FreeSpaceQuery::Missing, sim::FreeSpaceQuery::Fails}) {
    SCOPED_TRACE(static_cast<int>(query));
    FreshMachine();
    sim::SetFreeSpace(3'000'000'000);
    sim::SetExtendedFreeSpaceQuery(query);
    const HMODULE first = LoadLibraryA("kernel32");
    const HMODULE second = LoadLibraryA("KERNEL32.DLL");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(sim::LoadedLibraries(), 2u);
    EXPECT_EQ(GetProcAddress(first, "GetDiskFreeSpaceExa"), nullptr) << "exported names are exact";
    const auto found = reinterpret_cast<GetDiskFreeSpaceExProc>(
        reinterpret_cast<void*>(GetProcAddress(first, "GetDiskFreeSpaceExA")));
    EXPECT_EQ(found == nullptr, query == sim::FreeSpaceQuery::Missing);
    if (found != nullptr) {
      ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
      const BOOL worked = found("C:\\", &freeToCaller, &total, &totalFree);
      EXPECT_EQ(worked != FALSE, query == sim::FreeSpaceQuery::Works);
      if (worked) {
        EXPECT_EQ(freeToCaller.QuadPart, 3'000'000'000u);
        EXPECT_GE(totalFree.QuadPart, freeToCaller.QuadPart);
        EXPECT_GE(total.QuadPart, totalFree.QuadPart);
      }
    }
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(sim::LoadedLibraries(), 0u);
    EXPECT_EQ(
        std::count(sim::Events().begin(), sim::Events().end(), "library KERNEL32.DLL released"), 2);

    // A third release has nothing to release: the installer must release
    // exactly what it loaded.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_EQ(sim::Problems().size(), 2u);
    sim::ClearProblems();
  }
}

TEST_F(SimulatedDiskSpaceTest, FreeSpaceQueriesByRootAndSetting) {
  struct Case {
    const char* why;
    const char* root;
    sim::FreeSpaceQuery extended, classic;
    bool extendedWorks, classicWorks;
  };
  using Q = sim::FreeSpaceQuery;
  const Case cases[] = {
      {"a drive root", "C:\\", Q::Works, Q::Works, true, true},
      {"a folder of a drive that is not mapped", "D:\\OS\\", Q::Works, Q::Works, true, true},
      {"no backslash at the end", "C:\\WINDOWS", Q::Works, Q::Works, false, false},
      {"no backslash after the colon", "C:", Q::Works, Q::Works, false, false},
      {"an empty folder", "C:\\\\", Q::Works, Q::Works, false, false},
      {"no drive letter", "1:\\", Q::Works, Q::Works, false, false},
      {"extended failing", "C:\\", Q::Fails, Q::Works, false, true},
      {"extended missing, called anyway", "C:\\", Q::Missing, Q::Works, false, true},
      {"classic failing", "C:\\", Q::Works, Q::Fails, true, false},
      {"classic 'missing' fails too", "C:\\", Q::Works, Q::Missing, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FreshMachine();
    sim::SetFreeSpace(5'000'000'000);
    sim::SetExtendedFreeSpaceQuery(c.extended);
    sim::SetClassicFreeSpaceQuery(c.classic);
    ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
    EXPECT_EQ(GetDiskFreeSpaceExA(c.root, &freeToCaller, &total, &totalFree) != FALSE,
              c.extendedWorks);
    DWORD sectors = 0, bytes = 0, freeClusters = 0, totalClusters = 0;
    EXPECT_EQ(GetDiskFreeSpaceA(c.root, &sectors, &bytes, &freeClusters, &totalClusters) != FALSE,
              c.classicWorks);
    if (c.classicWorks) {
      EXPECT_EQ(sectors, 8u);
      EXPECT_EQ(bytes, 512u);
      EXPECT_EQ(freeClusters, 5'000'000'000u / 4096);
      EXPECT_GE(totalClusters, freeClusters);
    }
    const std::string root = c.root;
    EXPECT_EQ(sim::Events(), (Lines{"free space query GetDiskFreeSpaceExA \"" + root + "\"",
                                    "free space query GetDiskFreeSpaceA \"" + root + "\""}));
  }
}

// The classic query counts clusters in 32 bits: more than that is reported
// as the most it can say, and the total never below it.
TEST_F(SimulatedDiskSpaceTest, ClassicQueryCapsTheClusterCount) {
  sim::SetFreeSpace(std::uint64_t{1} << 45);  // 32 TiB: 2^33 clusters of 4 KiB
  DWORD sectors = 0, bytes = 0, freeClusters = 0, totalClusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &sectors, &bytes, &freeClusters, &totalClusters));
  EXPECT_EQ(freeClusters, 0xFFFFFFFFu);
  EXPECT_EQ(totalClusters, 0xFFFFFFFFu);
}

}  // namespace
