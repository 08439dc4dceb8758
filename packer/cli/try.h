// saverpack try: an installer file run whole on the simulated machine, as the
// user sees it (try.cpp). Its options and its work live in one file of their
// own; main.cpp only adds the subcommand and runs it once it is parsed.
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace pack {

struct TryCommandLine {
  CLI::App* command;  // parsed() once the command line chose it
  std::function<int()> run;
};

// Adds `try` with its options to `app`; `run` gives the exit status.
TryCommandLine AddTryCommand(CLI::App& app);

}  // namespace pack
