// saverpack-docs: writes saverpack(1), the manual page, and saverpack's bash
// and zsh completion from the program's own command line, for the build to install
// beside it. Not installed itself.
//
//   saverpack-docs LIST_SCHEMA RECORD_SCHEMA MANUAL BASH_COMPLETION ZSH_COMPLETION
//
// LIST_SCHEMA and RECORD_SCHEMA are the JSON Schemas of list --json and try
// --record, whose fields the manual lists.
#include <cstdio>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "packer/cli/command_line.h"
#include "packer/docs/manual_page.h"
#include "packer/docs/shell_completion.h"

namespace {

nlohmann::ordered_json ReadSchema(const char* path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(std::string(path) + ": cannot read the file");
  return nlohmann::ordered_json::parse(in);
}

void WriteText(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw std::runtime_error(std::string(path) + ": cannot write the file");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs(
        "usage: saverpack-docs LIST_SCHEMA RECORD_SCHEMA MANUAL BASH_COMPLETION ZSH_COMPLETION\n",
        stderr);
    return 2;
  }
  try {
    const pack::CommandLine line;
    const pack::JsonDocument listing{"saverpack list --json", ReadSchema(argv[1])};
    const pack::JsonDocument record{"saverpack try --record", ReadSchema(argv[2])};
    WriteText(argv[3], pack::ManualPage(line.app(), listing, record));
    WriteText(argv[4], pack::BashCompletion(line.app()));
    WriteText(argv[5], pack::ZshCompletion(line.app()));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "saverpack-docs: %s\n", error.what());
    return 1;
  }
  return 0;
}
