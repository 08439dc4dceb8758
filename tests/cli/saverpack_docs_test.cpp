// saverpack's manual page and its bash and zsh completion, as the build
// writes them from the program's command line: the manual names every
// option the help names and is clean roff; each shell's completion offers,
// for what has been typed, what the program takes there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/saverpack_fixture.h"

namespace {

using test::CommandResult;
using SaverpackDocsTest = test::SaverpackTest;

TEST_F(SaverpackDocsTest, TheManualNamesEveryOptionOfTheHelp) {
  const std::string manual = test::ReadText(SAVERPACK_MANUAL);
  ASSERT_FALSE(manual.empty());
  const std::regex option("--[a-z][a-z-]*[a-z]");
  for (const std::string command : {"", "build", "list", "extract", "test", "try"}) {
    const CommandResult help = test::Saverpack(command + " --help");
    ASSERT_EQ(help.status, 0) << command;
    std::set<std::string> named;
    for (auto it = std::sregex_iterator(help.output.begin(), help.output.end(), option);
         it != std::sregex_iterator(); ++it) {
      named.insert(it->str());
    }
    EXPECT_FALSE(named.empty()) << command;
    for (const std::string& name : named) {
      // In roff every minus sign is escaped.
      const std::string roff = std::regex_replace(name, std::regex("-"), "\\-");
      EXPECT_NE(manual.find(roff), std::string::npos) << command << ": " << name;
    }
  }
  for (const char* section : {".SH PROJECT FILE", ".SH JSON OUTPUT", ".SH EXIT STATUS",
                              ".SH EXAMPLES", "\\fBnumbering_base\\fR", "\\fBexit_status\\fR",
                              "\\fBtext\\-encoding\\fR", "\\fBfiles\\fR"}) {
    EXPECT_NE(manual.find(section), std::string::npos) << section;
  }
  // groff finds nothing to warn about in it.
  const CommandResult lint =
      test::RunCommand(std::string("groff -man -ww -z ") + SAVERPACK_MANUAL + " 2>&1");
  EXPECT_EQ(lint.status, 0);
  EXPECT_EQ(lint.output, "");
}

// What a shell's completion offers for `typed` in the test's folder.
using Completion = std::function<std::set<std::string>(const std::string& typed)>;

std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.insert(line);
  }
  return lines;
}

TEST_F(SaverpackDocsTest, CompletionOffersWhatTheProgramTakes) {
  Write("saver.scr", {});
  Write("sample.toml", {});
  Write("media.txt", {});
  std::filesystem::create_directories(folder_ / "machine");
  const std::string in = "cd " + folder_.string() + " && ";
  // bash's function, called as bash calls it; compopt is only for a
  // completion that bash itself started, so its complaint is left out.
  const Completion bash = [&](const std::string& typed) {
    const std::string words = typed.back() == ' ' ? typed + "\"\"" : typed;
    const CommandResult run = test::RunCommand(
        in + "bash -c 'source " + SAVERPACK_BASH_COMPLETION + "; COMP_WORDS=(" + words +
        "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _saverpack 2>/dev/null; " +
        "printf \"%s\\n\" \"${COMPREPLY[@]}\"'");
    EXPECT_EQ(run.status, 0) << typed << run.errors;
    return Lines(run.output);
  };
  // zsh's, as an interactive zsh runs it when Tab is pressed.
  const Completion zsh = [&](const std::string& typed) {
    const auto offered = folder_ / "offered.txt";
    std::filesystem::remove(offered);
    const CommandResult run =
        test::RunCommand(in + "timeout 60 zsh -f " + ZSH_COMPLETION_HELPER + " '" + typed + "' " +
                         std::filesystem::path(SAVERPACK_ZSH_COMPLETION).parent_path().string() +
                         " " + offered.string());
    EXPECT_EQ(run.status, 0) << typed << run.errors;
    return Lines(test::ReadText(offered));
  };
  const struct {
    const char* typed;  // the command line up to the cursor
    std::set<std::string> offered;
  } rows[] = {
      {"saverpack ", {"build", "list", "extract", "test", "try"}},
      {"saverpack t", {"test", "try"}},
      {"saverpack build --st", {"--stub", "--store"}},
      {"saverpack -q build --te", {"--text", "--text-encoding"}},
      {"saverpack try setup.exe --answer ", {"ok", "cancel", "yes", "no"}},
      {"saverpack try setup.exe --refuse-registry c", {"create-key", "close-key"}},
      {"saverpack build --codepage 125",
       {"1250", "1251", "1252", "1253", "1254", "1255", "1256", "1257", "1258"}},
      {"saverpack build --text-encoding u", {"utf-8"}},
      {"saverpack build --saver sa", {"saver.scr", "sample.toml"}},
      {"saverpack try setup.exe --machine m", {"machine"}},
      {"saverpack build --title ", {}},
      {"saverpack list s", {"saver.scr", "sample.toml"}},
  };
  for (const auto& [shell, complete] : {std::pair{"bash", bash}, std::pair{"zsh", zsh}}) {
    for (const auto& row : rows) {
      EXPECT_EQ(complete(row.typed), row.offered) << shell << ": " << row.typed;
    }
    // Every option of build's, and none of try's.
    const std::set<std::string> options = complete("saverpack build -");
    for (const char* option : {"--stub", "--media", "-o", "--text-encoding", "-q", "--werror"}) {
      EXPECT_EQ(options.count(option), 1u) << shell << ": " << option;
    }
    EXPECT_EQ(options.count("--answer"), 0u) << shell;
  }
}

}  // namespace
