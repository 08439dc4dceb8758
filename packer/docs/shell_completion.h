// saverpack's completion for bash and for zsh: the subcommands, each one's
// options, and for an option's value what it takes (files, folders, the
// words it knows), written from the program's own command line so that it
// offers what the program accepts.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace pack {

// A bash script that defines the completion function and registers it for
// saverpack, as bash-completion loads it from its completions folder.
std::string BashCompletion(const CLI::App& program);

// A zsh completion function (_saverpack), as compinit loads it from a folder
// of its fpath, with each option's help text beside it.
std::string ZshCompletion(const CLI::App& program);

}  // namespace pack
