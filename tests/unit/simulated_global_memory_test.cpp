// The simulated machine's movable global memory
// (platform/host/global_memory.cpp), which holds the payload text while the
// text dialog shows it: locks, frees and the failures a test injects.
#include <gtest/gtest.h>

#include "platform/global_memory.h"
#include "platform/host/machine.h"
#include "support/machine_fixture.h"

namespace {

class SimulatedGlobalMemoryTest : public test::MachineTest {};

TEST_F(SimulatedGlobalMemoryTest, GlobalMemoryBlocksAndInjectedFailures) {
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 5);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(sim::GlobalBlocks(), 1u);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  EXPECT_NE(static_cast<void*>(bytes), block) << "a movable block's handle is not its memory";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(GlobalLock(block), bytes) << "a second lock, the same memory";
  EXPECT_TRUE(GlobalUnlock(block)) << "still locked once";
  EXPECT_FALSE(GlobalUnlock(block)) << "now unlocked";
  EXPECT_FALSE(GlobalUnlock(block)) << "not locked at all";
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(sim::GlobalBlocks(), 0u);
  EXPECT_EQ(GlobalFree(block), block) << "freed twice";
  EXPECT_EQ(GlobalLock(block), nullptr) << "a freed block";

  // Without GMEM_ZEROINIT nothing promises zeros, and there are none.
  const HGLOBAL unset = GlobalAlloc(GMEM_MOVEABLE, 2);
  EXPECT_NE(static_cast<unsigned char*>(GlobalLock(unset))[0], 0);
  GlobalUnlock(unset);
  GlobalFree(unset);

  // Each injected failure takes the next call of its kind, and only that one.
  sim::FailGlobalCall(sim::GlobalCall::Alloc);
  sim::FailGlobalCall(sim::GlobalCall::Lock);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8), nullptr);
  EXPECT_EQ(sim::GlobalBlocks(), 0u);
  const HGLOBAL second = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GlobalLock(second), nullptr);
  EXPECT_NE(GlobalLock(second), nullptr);
  GlobalUnlock(second);
  GlobalFree(second);
}

}  // namespace
