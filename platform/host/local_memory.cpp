// Local memory on the simulated machine: plain host allocations, so that the
// sanitizers of the test build see a block freed twice or never.
#include "platform/local_memory.h"

#include <cstdlib>
#include <cstring>

#include "platform/host/machine_state.h"

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  // A movable block would be a handle to lock before use; the program asks
  // only for fixed memory, whose handle is its address.
  if ((flags & LMEM_MOVEABLE) != 0) {
    sim::RecordProblem("LocalAlloc of movable memory is not simulated");
    return nullptr;
  }
  // Even an empty fixed block has an address of its own.
  void* memory = std::malloc(bytes == 0 ? 1 : bytes);
  if (memory != nullptr && (flags & LMEM_ZEROINIT) != 0) std::memset(memory, 0, bytes);
  return memory;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}
