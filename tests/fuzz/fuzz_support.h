// What every fuzz target shares: the simulated machine each input runs on,
// the program file it reads, and the check that stops the run with the
// broken invariant named.
//
// The targets run under libFuzzer (a build with SAVERKIT_FUZZ) or under
// replay_main.cpp, which feeds them a checked-in corpus as an ordinary test.
// A failed check aborts, which both count as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

// The running program's own file on the machine.
inline constexpr const char* ProgramPath = "C:\\SETUP.EXE";
// Where the decoding targets write what they decode.
inline constexpr const char* OutputPath = "C:\\OUT.BIN";

// Starts a fresh simulated machine in a folder of this process's own (emptied
// for every input, removed at exit), puts `size` bytes at `data` there as the
// running program's file and names it as the module file.
void StartMachineWithProgram(const std::uint8_t* data, std::size_t size);

// The bytes of a file of the machine; empty when there is none.
Bytes ReadMachineFile(const char* windowsPath);

[[noreturn]] void Fail(const char* file, int line, const char* condition);

}  // namespace fuzz

// Not assert: a fuzz target checks its invariants in every build type.
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::Fail(__FILE__, __LINE__, #condition))
