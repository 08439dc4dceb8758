// The simulated machine's state, shared by the files of platform/host.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host/machine.h"

namespace sim {

struct MachineState {
  std::array<std::filesystem::path, 26> drives;
  std::string moduleFileName;

  // Simple file interface: our handle number -> host file descriptor.
  std::map<int, int> fileHandles;
  int nextFileHandle = 0x10;

  // C streams opened through crt::fopen.
  std::set<std::FILE*> streams;
  std::vector<StreamTransfer> streamTransfers;
  std::size_t streamWriteBudget = std::numeric_limits<std::size_t>::max();

  void CloseEverything();
};

MachineState& Machine();

}  // namespace sim
