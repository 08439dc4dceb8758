// How the manual and the completion read an option of saverpack's command
// line: its names, the name of its value, and the words it takes when they
// are a fixed set (a check of the option's that names them in braces, as
// the help shows them: CALL:{create-key,set-value,close-key}).
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace pack {

// Whether the option takes no value.
inline bool IsFlag(const CLI::Option& option) {
  return option.get_expected_max() == 0;
}

// The name of the option's value as the help shows it (FILE, DIR, N ...),
// without the checks after it.
inline std::string ValueName(const CLI::Option& option) {
  const std::string full = option.get_type_name();
  return full.substr(0, full.find(':'));
}

// The words the option's value is one of; empty when it takes any value.
inline std::vector<std::string> ValueWords(const CLI::Option& option) {
  const std::string full = option.get_type_name();
  const std::size_t open = full.find(":{");
  const std::size_t close = full.find('}', open);
  std::vector<std::string> words;
  if (open == std::string::npos || close == std::string::npos) return words;
  std::string word;
  for (const char c : full.substr(open + 2, close - open - 2)) {
    if (c == ',') {
      words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  words.push_back(word);
  return words;
}

// Every name of the option, the short ones first: -o, --output.
inline std::vector<std::string> OptionNames(const CLI::Option& option) {
  std::vector<std::string> names;
  for (const std::string& name : option.get_snames()) names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
  return names;
}

// The subcommands in the order the program defines them.
inline std::vector<const CLI::App*> Subcommands(const CLI::App& program) {
  return program.get_subcommands([](const CLI::App*) { return true; });
}

}  // namespace pack
