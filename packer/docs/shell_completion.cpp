// saverpack's bash and zsh completion, written from the command line's own
// definitions: for bash, a case for each subcommand's options that take a
// value, the options of each subcommand, and files for its positional
// arguments; for zsh, the same as _arguments specs, with each option's help.
#include "packer/docs/shell_completion.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string_view>
#include <vector>

#include "packer/docs/option_words.h"

namespace pack {

namespace {

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

// The kind of value an option takes, for either shell.
enum class ValueKind { Words, Folder, File, Other };

ValueKind KindOfValue(const CLI::Option& option) {
  if (!ValueWords(option).empty()) return ValueKind::Words;
  const std::string name = ValueName(option);
  if (name.find("DIR") != std::string::npos) return ValueKind::Folder;
  const bool file = name.find("FILE") != std::string::npos || name.find('.') != std::string::npos;
  return file ? ValueKind::File : ValueKind::Other;
}

// What bash offers for a value of this name: its words, files, folders, or
// nothing (a title, a number, a Windows path are the person's to type).
std::string ValueCompletion(const CLI::Option& option) {
  switch (KindOfValue(option)) {
    case ValueKind::Words:
      return "COMPREPLY=($(compgen -W \"" + Joined(ValueWords(option)) + "\" -- \"$cur\"))";
    case ValueKind::Folder:
      return "compopt -o filenames; COMPREPLY=($(compgen -d -- \"$cur\"))";
    case ValueKind::File:
      return "compopt -o filenames; COMPREPLY=($(compgen -f -- \"$cur\"))";
    case ValueKind::Other:
      break;
  }
  return "COMPREPLY=()";
}

// A text inside an _arguments spec, in single quotes: a colon would end its
// field, and in a help text (the spec's brackets) so would a bracket.
std::string ZshText(std::string_view text, bool inBrackets) {
  std::string out;
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else if (c == ':' || c == '\\' || (inBrackets && (c == '[' || c == ']'))) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

// One option as _arguments takes it: the names that exclude each other, the
// help, and what its value completes to.
std::string ZshSpec(const CLI::Option& option) {
  const std::vector<std::string> names = OptionNames(option);
  const std::string help = "[" + ZshText(option.get_description(), true) + "]";
  std::string value;
  if (!IsFlag(option)) {
    value = ":" + ZshText(ValueName(option), false) + ":";
    switch (KindOfValue(option)) {
      case ValueKind::Words:
        value += "(" + Joined(ValueWords(option)) + ")";
        break;
      case ValueKind::Folder:
        value += "_files -/";
        break;
      case ValueKind::File:
        value += "_files";
        break;
      case ValueKind::Other:
        value += " ";
        break;
    }
  }
  const bool repeated = option.get_expected_max() > 1 || option.get_items_expected_max() > 1;
  std::string spec;
  if (names.size() > 1) {
    spec = "'(" + Joined(names) + ")'{";
    for (std::size_t i = 0; i < names.size(); ++i) spec += (i == 0 ? "" : ",") + names[i];
    return spec + "}'" + help + value + "'";
  }
  return "'" + std::string(repeated ? "*" : "") + names[0] + help + value + "'";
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

std::string ZshCompletion(const CLI::App& program) {
  std::vector<std::string> programSpecs;
  for (const CLI::Option* option : program.get_options()) {
    if (!option->get_positional()) programSpecs.push_back(ZshSpec(*option));
  }
  std::string script =
      "#compdef saverpack\n"
      "# zsh completion for saverpack, written by saverpack-docs from saverpack's own\n"
      "# command line.\n"
      "_saverpack() {\n"
      "  local curcontext=$curcontext state line\n"
      "  typeset -A opt_args\n"
      "  _arguments -C \\\n";
  for (const std::string& spec : programSpecs) script += "    " + spec + " \\\n";
  script +=
      "    '1:command:->command' '*::argument:->argument'\n"
      "  case $state in\n"
      "    command)\n"
      "      local -a commands=(\n";
  for (const CLI::App* command : Subcommands(program)) {
    script += "        '" + command->get_name() + ":" + ZshText(command->get_description(), false) +
              "'\n";
  }
  script +=
      "      )\n"
      "      _describe command commands ;;\n"
      "    argument)\n"
      "      case $words[1] in\n";
  for (const CLI::App* command : Subcommands(program)) {
    script += "        " + command->get_name() + ")\n          _arguments \\\n";
    std::vector<std::string> names;
    for (const CLI::Option* option : command->get_options()) {
      if (option->get_positional()) continue;
      script += "            " + ZshSpec(*option) + " \\\n";
      for (const std::string& name : OptionNames(*option)) names.push_back(name);
    }
    // The program's -q and -v go after the command too.
    for (const CLI::Option* option : program.get_options()) {
      const std::vector<std::string> own = OptionNames(*option);
      if (option->get_positional() ||
          std::find(names.begin(), names.end(), own[0]) != names.end()) {
        continue;
      }
      script += "            " + ZshSpec(*option) + " \\\n";
    }
    script += "            '*:file:_files' ;;\n";
  }
  script +=
      "      esac ;;\n"
      "  esac\n"
      "}\n"
      "_saverpack \"$@\"\n";
  return script;
}

}  // namespace pack
