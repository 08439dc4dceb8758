// saverpack run as a person runs it, in a folder of the test's own, with a
// stub as the linker lays out the installer program.
#pragma once

#include <set>
#include <string>

#include "support/command_fixture.h"

namespace test {

// Runs saverpack with `arguments`, giving its exit status and what it printed.
CommandResult Saverpack(const std::string& arguments);

// A stub as the linker lays out the installer program: code, the program's
// resources, relocations behind them.
Bytes Stub();

class SaverpackTest : public CommandTest {
 protected:
  // The names of the files in the test's folder.
  std::set<std::string> Files() const;
};

}  // namespace test
