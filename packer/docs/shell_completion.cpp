// saverpack's bash completion, written from the command line's own
// definitions: a case for each subcommand's options that take a value, the
// options of each subcommand, and files for its positional arguments.
#include "shell_completion.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string_view>
#include <vector>

#include "option_words.h"

namespace pack {

namespace {

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

// What bash offers for a value of this name: its words, files, folders, or
// nothing (a title, a number, a Windows path are the person's to type).
std::string ValueCompletion(const CLI::Option& option) {
  if (const std::vector<std::string> words = ValueWords(option); !words.empty()) {
    return "COMPREPLY=($(compgen -W \"" + Joined(words) + "\" -- \"$cur\"))";
  }
  const std::string name = ValueName(option);
  if (name.find("DIR") != std::string::npos) {
    return "compopt -o filenames; COMPREPLY=($(compgen -d -- \"$cur\"))";
  }
  const bool file = name.find("FILE") != std::string::npos || name.find('.') != std::string::npos;
  if (file) return "compopt -o filenames; COMPREPLY=($(compgen -f -- \"$cur\"))";
  return "COMPREPLY=()";
}

std::vector<std::string> AllNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_positional()) continue;
    for (const std::string& name : OptionNames(*option)) names.push_back(name);
  }
  return names;
}

}  // namespace

std::string BashCompletion(const CLI::App& program) {
  std::vector<std::string> commands;
  std::string alternatives;
  for (const CLI::App* command : Subcommands(program)) {
    commands.push_back(command->get_name());
    alternatives += (alternatives.empty() ? "" : "|") + command->get_name();
  }
  const std::string programOptions = Joined(AllNames(program));

  std::string script =
      "# bash completion for saverpack, written by saverpack-docs from saverpack's own\n"
      "# command line.\n"
      "_saverpack() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
      "  local command='' i\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    case ${COMP_WORDS[i]} in\n"
      "      " +
      alternatives +
      ") command=${COMP_WORDS[i]}; break ;;\n"
      "    esac\n"
      "  done\n"
      "  # The value of an option.\n"
      "  case $command:$prev in\n";
  for (const CLI::App* command : Subcommands(program)) {
    for (const CLI::Option* option : command->get_options()) {
      if (option->get_positional() || IsFlag(*option)) continue;
      std::string patterns;
      for (const std::string& name : OptionNames(*option)) {
        patterns += (patterns.empty() ? "" : "|") + command->get_name() + ":" + name;
      }
      script += "    " + patterns + ") " + ValueCompletion(*option) + "; return ;;\n";
    }
  }
  script +=
      "  esac\n"
      "  if [[ $cur == -* ]]; then\n"
      "    local options\n"
      "    case $command in\n"
      "      '') options='" +
      programOptions + "' ;;\n";
  for (const CLI::App* command : Subcommands(program)) {
    // The program's -q and -v go after the command too; its --help is the
    // command's own.
    std::vector<std::string> names = AllNames(*command);
    for (const std::string& name : AllNames(program)) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    script += "      " + command->get_name() + ") options='" + Joined(names) + "' ;;\n";
  }
  script +=
      "    esac\n"
      "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  if [[ -z $command ]]; then\n"
      "    COMPREPLY=($(compgen -W '" +
      Joined(commands) +
      "' -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  # The arguments of a command (and the files after --media) are files.\n"
      "  compopt -o filenames\n"
      "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "}\n"
      "complete -F _saverpack saverpack\n";
  return script;
}

}  // namespace pack
