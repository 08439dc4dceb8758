// saverpack run as a person runs it, and the stand-ins for the programs it
// packs: a stub laid out as the linker lays out the installer program, and a
// 32-bit Windows GUI program for the screen saver's and uninstaller's places.
#pragma once

#include <set>
#include <string>

#include "support/command_fixture.h"

namespace test {

// Runs saverpack with `arguments`, giving its exit status and what it printed.
CommandResult Saverpack(const std::string& arguments);

class SaverpackTest : public CommandTest {
 protected:
  // The names of the files in the test's folder.
  std::set<std::string> Files() const;
};

// Code, the installer program's resources (installer.res), relocations
// behind them.
Bytes StandInStub();

// A PE32 GUI program for i386 whose code section holds `code`.
Bytes StandInProgram(const Bytes& code);

}  // namespace test
