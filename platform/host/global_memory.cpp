// Movable global memory on the simulated machine.
//
// A handle is a number of the machine's own, never the block's address, so
// that a program that uses the handle as memory without locking it fails.
// Each block is a host allocation of exactly the size asked for, so that the
// sanitizers of the test build see a read or write past its end, and a use
// after GlobalFree.
#include "platform/global_memory.h"

#include <cstring>

#include "platform/host/machine_state.h"

namespace {

constexpr unsigned char UnsetByte = 0xCD;

sim::GlobalBlock* FindBlock(HGLOBAL memory) {
  auto& blocks = sim::Machine().globalBlocks;
  const auto found = blocks.find(reinterpret_cast<UINT_PTR>(memory));
  return found == blocks.end() ? nullptr : &found->second;
}

// Takes one of the failures planned for a kind of call.
bool InjectedFailure(int& failing) {
  if (failing == 0) return false;
  --failing;
  return true;
}

}  // namespace

namespace sim {

void FailGlobalCall(GlobalCall call) {
  MachineState& machine = Machine();
  ++(call == GlobalCall::Alloc ? machine.failingGlobalAllocs : machine.failingGlobalLocks);
}

std::size_t GlobalBlocks() {
  return Machine().globalBlocks.size();
}

}  // namespace sim

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  sim::MachineState& machine = sim::Machine();
  if ((flags & GMEM_MOVEABLE) == 0) {
    sim::RecordProblem("GlobalAlloc of fixed memory is not simulated");
    return nullptr;
  }
  if (InjectedFailure(machine.failingGlobalAllocs)) return nullptr;
  sim::GlobalBlock block;
  // An empty block still has an address to lock.
  block.bytes = std::make_unique<unsigned char[]>(bytes == 0 ? 1 : bytes);
  block.size = bytes;
  std::memset(block.bytes.get(), (flags & GMEM_ZEROINIT) != 0 ? 0 : UnsetByte, bytes);
  const UINT_PTR handle = machine.nextGlobalBlock;
  machine.nextGlobalBlock += 8;
  machine.globalBlocks[handle] = std::move(block);
  return reinterpret_cast<HGLOBAL>(handle);
}

LPVOID GlobalLock(HGLOBAL memory) {
  sim::GlobalBlock* block = FindBlock(memory);
  if (block == nullptr || InjectedFailure(sim::Machine().failingGlobalLocks)) return nullptr;
  ++block->locks;
  return block->bytes.get();
}

BOOL GlobalUnlock(HGLOBAL memory) {
  sim::GlobalBlock* block = FindBlock(memory);
  if (block == nullptr || block->locks == 0) return FALSE;
  --block->locks;
  return block->locks > 0 ? TRUE : FALSE;
}

// Null when the block is freed; the handle itself when it names none.
HGLOBAL GlobalFree(HGLOBAL memory) {
  if (sim::Machine().globalBlocks.erase(reinterpret_cast<UINT_PTR>(memory)) == 0) return memory;
  return nullptr;
}
