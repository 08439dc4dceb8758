// saverpack's manual page and bash completion, as the build writes them from
// the program's command line: the manual names every option the help names
// and is clean roff; the completion offers, for what has been typed, what
// the program takes there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/saverpack_fixture.h"

namespace {

using test::CommandResult;
using SaverpackDocsTest = test::SaverpackTest;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(SaverpackDocsTest, TheManualNamesEveryOptionOfTheHelp) {
  const std::string manual = ReadText(SAVERPACK_MANUAL);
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

TEST_F(SaverpackDocsTest, CompletionOffersWhatTheProgramTakes) {
  Write("saver.scr", {});
  Write("sample.toml", {});
  Write("media.txt", {});
  std::filesystem::create_directories(folder_ / "machine");
  const struct {
    const char* typed;  // the command line up to the cursor
    std::set<std::string> offered;
  } rows[] = {
      {"saverpack ", {"build", "list", "extract", "test", "try"}},
      {"saverpack t", {"test", "try"}},
      {"saverpack build --st", {"--stub", "--store"}},
      {"saverpack -q build --te", {"--text", "--text-encoding"}},
      {"saverpack build -", {}},  // checked below: every option of build's
      {"saverpack try setup.exe --answer ", {"ok", "cancel", "yes", "no"}},
      {"saverpack try setup.exe --refuse-registry c", {"create-key", "close-key"}},
      {"saverpack build --codepage 125",
       {"1250", "1251", "1252", "1253", "1254", "1255", "1256", "1257", "1258"}},
      {"saverpack build --text-encoding u", {"utf-8"}},
      {"saverpack build --saver sa", {"saver.scr", "sample.toml"}},
      {"saverpack try setup.exe --machine m", {"machine"}},
      {"saverpack build --title ", {}},
      {"saverpack build --media saver.scr m", {"machine", "media.txt"}},
      {"saverpack list s", {"saver.scr", "sample.toml"}},
  };
  for (const auto& row : rows) {
    const std::string line = row.typed;
    const std::string words = line.back() == ' ' ? line + "\"\"" : line;
    // compopt is only for a completion that bash itself started: its
    // complaint is left out.
    const CommandResult run = test::RunCommand(
        "cd " + folder_.string() + " && bash -c 'source " + SAVERPACK_COMPLETION +
        "; COMP_WORDS=(" + words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _saverpack " +
        "2>/dev/null; printf \"%s\\n\" \"${COMPREPLY[@]}\"'");
    ASSERT_EQ(run.status, 0) << line << run.errors;
    std::set<std::string> offered;
    std::istringstream lines(run.output);
    for (std::string word; std::getline(lines, word);) {
      if (!word.empty()) offered.insert(word);
    }
    if (line == "saverpack build -") {
      for (const char* option : {"--stub", "--media", "-o", "--text-encoding", "-q", "--werror"}) {
        EXPECT_EQ(offered.count(option), 1u) << line << ": " << option;
      }
      EXPECT_EQ(offered.count("--answer"), 0u) << line;
      continue;
    }
    EXPECT_EQ(offered, row.offered) << line;
  }
}

}  // namespace
