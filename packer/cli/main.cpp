// saverpack: builds, lists, extracts, tests and tries installer files for
// Windows screen savers. The command line and what each subcommand does are
// in command_line.cpp.
#include "packer/cli/command_line.h"

int main(int argc, char** argv) {
  return pack::CommandLine().Run(argc, argv);
}
