// Rights on the simulated machine: the process's token tells whether it runs
// elevated, as the test said (sim::SetElevation); a security descriptor is a
// block of local memory that holds the text it was made from, behind a mark,
// so that CreateDirectoryA can record what a folder was made with.
#include "platform/security.h"

#include <cstring>
#include <string>

#include "platform/host/machine_state.h"
#include "platform/local_memory.h"

namespace {

// What the current-process handle is on the platform: a value no real handle
// has.
const HANDLE CurrentProcess = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1));
constexpr char DescriptorMark[] = "simulated descriptor:";

}  // namespace

namespace sim {

void SetElevation(Elevation elevation) {
  Machine().elevation = elevation;
}

std::optional<std::string> DescriptorText(const void* descriptor) {
  if (descriptor == nullptr) return std::nullopt;
  const auto* text = static_cast<const char*>(descriptor);
  if (std::strncmp(text, DescriptorMark, sizeof DescriptorMark - 1) != 0) return std::nullopt;
  return std::string(text + sizeof DescriptorMark - 1);
}

}  // namespace sim

HANDLE GetCurrentProcess() {
  return CurrentProcess;
}

BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token) {
  if (process != CurrentProcess || token == nullptr || (access & TOKEN_QUERY) == 0) {
    sim::RecordProblem("OpenProcessToken other than the process's own, to query, is not simulated");
    return FALSE;
  }
  sim::MachineState& machine = sim::Machine();
  *token = reinterpret_cast<HANDLE>(machine.nextProcessHandle);
  machine.processHandles.insert(machine.nextProcessHandle);
  machine.nextProcessHandle += 8;
  return TRUE;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information,
                         DWORD length, LPDWORD returnLength) {
  sim::MachineState& machine = sim::Machine();
  if (machine.processHandles.count(reinterpret_cast<UINT_PTR>(token)) == 0) return FALSE;
  if (informationClass != TokenElevation) {
    sim::RecordProblem(
        "GetTokenInformation of another class than TokenElevation is not "
        "simulated");
    return FALSE;
  }
  // A system that knows no elevation knows no such class either.
  if (machine.elevation == sim::Elevation::Unknown) return FALSE;
  if (returnLength != nullptr) *returnLength = sizeof(TOKEN_ELEVATION);
  if (information == nullptr || length < sizeof(TOKEN_ELEVATION)) return FALSE;
  static_cast<TOKEN_ELEVATION*>(information)->TokenIsElevated =
      machine.elevation == sim::Elevation::Elevated ? 1 : 0;
  return TRUE;
}

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor,
                                                          PULONG size) {
  if (text == nullptr || *text == '\0' || revision != SDDL_REVISION_1 || descriptor == nullptr) {
    return FALSE;
  }
  const std::string block = std::string(DescriptorMark) + text;
  void* memory = LocalAlloc(LMEM_FIXED, block.size() + 1);
  if (memory == nullptr) return FALSE;
  std::memcpy(memory, block.c_str(), block.size() + 1);
  *descriptor = memory;
  if (size != nullptr) *size = static_cast<ULONG>(block.size() + 1);
  return TRUE;
}
