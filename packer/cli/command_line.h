// saverpack's command line: the program, its subcommands and their options
// with their help texts, as one CLI11 application. The program parses with
// it (main.cpp), and saverpack-docs writes the manual page and the shell
// completion from the same definitions (docs/), so that the help, the manual
// and the completion cannot say different things.
#pragma once

#include <memory>
#include <span>
#include <string_view>

namespace CLI {
class App;
}

namespace pack {

class CommandLine {
 public:
  CommandLine();
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  const CLI::App& app() const;

  // Parses the arguments and runs the subcommand they name: its exit status.
  // Every message on stderr starts with "saverpack:".
  int Run(int argc, char** argv);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// What each exit status of the program means, for its help and its manual.
struct ExitStatus {
  int status;
  std::string_view meaning;
};
std::span<const ExitStatus> ExitStatuses();

}  // namespace pack
