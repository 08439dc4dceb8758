// Free disk space on the simulated machine, and the kernel library in which
// the program looks the extended query up by name.
//
// Every drive has the free space the test set. Each query is recorded with
// the root text it was given, and fails for a text that is no well-formed
// root (a drive letter, a colon and a backslash, then folders that each end
// in a backslash), or when the test made it fail. The extended query can be
// missing from the library altogether, as on the oldest systems.
#include "platform/disk_space.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/host/machine_state.h"

namespace {

const HMODULE KernelModule = reinterpret_cast<HMODULE>(UINT_PTR{0x7C800000});
constexpr std::uint64_t BytesPerCluster = 8 * 512;
// What the drive holds besides its free space.
constexpr std::uint64_t UsedBytes = std::uint64_t{5} << 30;

// The drive's size: never less than its free space, however large that is.
std::uint64_t TotalBytes(std::uint64_t freeBytes) {
  return freeBytes > UINT64_MAX - UsedBytes ? UINT64_MAX : freeBytes + UsedBytes;
}

bool IsKernelName(LPCSTR name) {
  return name != nullptr && (sim::SameNameIgnoringCase(name, "KERNEL32") ||
                             sim::SameNameIgnoringCase(name, "KERNEL32.DLL"));
}

bool IsWellFormedRoot(std::string_view root) {
  if (root.size() < 3 || std::isalpha(static_cast<unsigned char>(root[0])) == 0 || root[1] != ':' ||
      root[2] != '\\' || root.back() != '\\') {
    return false;
  }
  // No empty folder between two backslashes.
  return root.substr(2).find("\\\\") == std::string_view::npos;
}

// Records the query; true when it may succeed.
bool Query(const char* name, LPCSTR root, sim::FreeSpaceQuery setting) {
  std::string event = "free space query ";
  event += name;
  event += " \"";
  event += root == nullptr ? "" : root;
  event += '"';
  sim::RecordEvent(std::move(event));
  return setting == sim::FreeSpaceQuery::Works && root != nullptr && IsWellFormedRoot(root);
}

}  // namespace

namespace sim {

void SetFreeSpace(std::uint64_t bytesFreeToCaller) {
  Machine().freeSpace = bytesFreeToCaller;
}

void SetExtendedFreeSpaceQuery(FreeSpaceQuery query) {
  Machine().extendedQuery = query;
}

void SetClassicFreeSpaceQuery(FreeSpaceQuery query) {
  Machine().classicQuery = query;
}

std::size_t LoadedLibraries() {
  return Machine().loadedLibraries;
}

}  // namespace sim

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (!IsKernelName(fileName)) return nullptr;
  ++sim::Machine().loadedLibraries;
  return KernelModule;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (module != KernelModule || procName == nullptr ||
      reinterpret_cast<UINT_PTR>(procName) <= 0xFFFF) {
    return nullptr;
  }
  // Exported names are matched exactly.
  if (std::string_view(procName) != "GetDiskFreeSpaceExA" ||
      sim::Machine().extendedQuery == sim::FreeSpaceQuery::Missing) {
    return nullptr;
  }
  // Through void (*)(), the one function type that converts to any other
  // without a warning.
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&GetDiskFreeSpaceExA));
}

BOOL FreeLibrary(HMODULE module) {
  sim::MachineState& machine = sim::Machine();
  if (module != KernelModule || machine.loadedLibraries == 0) {
    sim::RecordProblem("FreeLibrary of a library that is not loaded");
    return FALSE;
  }
  --machine.loadedLibraries;
  sim::RecordEvent("library KERNEL32.DLL released");
  return TRUE;
}

BOOL GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
  const sim::MachineState& machine = sim::Machine();
  if (!Query("GetDiskFreeSpaceExA", directory, machine.extendedQuery)) return FALSE;
  if (freeToCaller != nullptr) freeToCaller->QuadPart = machine.freeSpace;
  if (total != nullptr) total->QuadPart = TotalBytes(machine.freeSpace);
  if (totalFree != nullptr) totalFree->QuadPart = machine.freeSpace;
  return TRUE;
}

BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                       LPDWORD freeClusters, LPDWORD totalClusters) {
  const sim::MachineState& machine = sim::Machine();
  if (!Query("GetDiskFreeSpaceA", root, machine.classicQuery)) return FALSE;
  const auto clusters = [](std::uint64_t bytes) {
    return static_cast<DWORD>(std::min<std::uint64_t>(bytes / BytesPerCluster, 0xFFFFFFFF));
  };
  if (sectorsPerCluster != nullptr) *sectorsPerCluster = 8;
  if (bytesPerSector != nullptr) *bytesPerSector = 512;
  if (freeClusters != nullptr) *freeClusters = clusters(machine.freeSpace);
  if (totalClusters != nullptr) *totalClusters = clusters(TotalBytes(machine.freeSpace));
  return TRUE;
}
