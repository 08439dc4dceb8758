// saverpack(1), written from the command line's own definitions.
#include "packer/docs/manual_page.h"

#include <CLI/CLI.hpp>
#include <sstream>
#include <string_view>

#include "packer/cli/build_options.h"
#include "packer/cli/command_line.h"
#include "packer/docs/option_words.h"

namespace pack {

namespace {

// Text as roff shows it: a backslash is roff's escape, a dash is a hyphen
// unless escaped (and options are typed with the minus sign), and a line
// that starts with a dot or an apostrophe would be a request.
std::string Roff(std::string_view text) {
  std::string out;
  bool lineStart = true;
  for (const char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

std::string Bold(std::string_view text) {
  return "\\fB" + Roff(text) + "\\fR";
}
std::string Italic(std::string_view text) {
  return "\\fI" + Roff(text) + "\\fR";
}

// A help text of lines broken for the terminal: one filled paragraph per
// run of lines, a blank line between paragraphs.
std::string Paragraphs(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\n\n", start);
    if (end == std::string_view::npos) end = text.size();
    out += ".PP\n" + Roff(text.substr(start, end - start)) + "\n";
    start = end + 2;
  }
  return out;
}

// An option as its item's tag: every name, and its value.
std::string OptionTag(const CLI::Option& option) {
  std::string tag;
  for (const std::string& name : OptionNames(option)) tag += (tag.empty() ? "" : ", ") + Bold(name);
  if (!IsFlag(option)) {
    tag += " " + Italic(ValueName(option));
    if (option.get_items_expected_max() > 1) tag += " ...";
  }
  return tag;
}

// The subcommand's synopsis: its options, then its positional arguments.
std::string Synopsis(const CLI::App& command) {
  std::string line = ".B saverpack " + command.get_name() + "\n[" + Italic("OPTIONS") + "]";
  for (const CLI::Option* option : command.get_options()) {
    if (!option->get_positional()) continue;
    const std::string name = Italic(option->get_name());
    line += " " + (option->get_required() ? name : "[" + name + "]");
  }
  return line + "\n.br\n";
}

std::string Options(const CLI::App& command) {
  std::string out;
  for (const CLI::Option* option : command.get_options()) {
    out += ".TP\n";
    out += option->get_positional() ? Italic(option->get_name()) : OptionTag(*option);
    out += "\n" + Roff(option->get_description()) + "\n";
    if (const std::vector<std::string> words = ValueWords(*option); !words.empty()) {
      std::string list;
      for (const std::string& word : words) list += (list.empty() ? "" : ", ") + Bold(word);
      out += "One of " + list + ".\n";
    }
  }
  return out;
}

std::string KeyItems(std::span<const ProjectKey> keys) {
  std::string out;
  for (const ProjectKey& key : keys) {
    out += ".TP\n" + Bold(key.key) + " (" + Roff(key.value) + ")\n" + Roff(key.meaning) + "\n";
  }
  return out;
}

// A JSON Schema's properties as nested items: each name, its type and what
// it holds; objects, arrays of objects and the kinds of one array's items
// (oneOf) inside their property.
void Properties(const nlohmann::ordered_json& schema, std::string& out) {
  if (!schema.contains("properties")) return;
  for (const auto& [name, property] : schema["properties"].items()) {
    std::string type;
    if (property.contains("const")) {
      type = property["const"].dump();
    } else if (property.contains("enum")) {
      for (const auto& one : property["enum"]) type += (type.empty() ? "" : ", ") + one.dump();
    } else if (property.contains("type") && property["type"].is_array()) {
      for (const auto& one : property["type"]) {
        type += (type.empty() ? "" : " or ") + one.get<std::string>();
      }
    } else if (property.contains("type")) {
      type = property["type"].get<std::string>();
    }
    out += ".TP\n" + Bold(name) + " (" + Roff(type) + ")\n" +
           Roff(property.value("description", "")) + "\n";
    const nlohmann::ordered_json items =
        property.contains("items") ? property["items"] : nlohmann::ordered_json::object();
    const bool nested =
        property.contains("properties") || items.contains("properties") || items.contains("oneOf");
    if (!nested) continue;
    out += ".RS\n";
    Properties(property, out);
    Properties(items, out);
    for (const auto& kind : items.value("oneOf", nlohmann::ordered_json::array())) {
      out += ".PP\n" + Italic(kind.value("title", "")) + ": " +
             Roff(kind.value("description", "")) + "\n";
      Properties(kind, out);
    }
    out += ".RE\n";
  }
}

std::string Json(const JsonDocument& document) {
  std::string out =
      ".SS " + Roff(document.what) + "\n" + Roff(document.schema.value("description", "")) + "\n";
  Properties(document.schema, out);
  return out;
}

constexpr const char* kDescription =
    "saverpack makes self-extracting installers for Windows screen savers, and reads them\n"
    "back. An installer is one 32-bit Windows program that carries the screen saver, its\n"
    "companion file, an uninstaller and media files: run on Windows, it shows its text,\n"
    "installs the files, registers the uninstaller and makes the new screen saver the\n"
    "active one.\n"
    "\n"
    "build packs the files into the installer program (the stub installed with saverpack),\n"
    "from options or a project file. list, extract and test read an installer file with\n"
    "the installer's own reader and decoder. try runs it whole on a simulated Windows\n"
    "machine kept in a folder, printing every message box and dialog as the user would see\n"
    "it and what the installation left behind; try --wine runs the real installer under\n"
    "Wine instead and keeps a picture of every screen. saver-uninstall-run, installed\n"
    "beside saverpack, runs on the same machine the uninstall command an installation\n"
    "registered (saver-uninstall-run --help).";

constexpr const char* kProjectFile =
    "A project file (a name that ends in .toml) holds build's long options as its keys, and\n"
    "one [[media]] table for each media file or set of media files. Its relative paths are\n"
    "taken from the project file's folder. An option given beside it replaces its key;\n"
    "--media options replace its whole list of media files. A key it does not know, a value\n"
    "of the wrong type or out of range, and a value found wrong later (a title Windows\n"
    "would change, a file that cannot be read) are named with the project file's name and\n"
    "the line. extract writes one (saverkit.toml) from which build makes the same\n"
    "installer file again.";

constexpr const char* kFiles =
    "saverpack finds the Windows programs it packs and runs in share/saverkit/ beside the\n"
    "bin/ folder it is in (/usr/share/saverkit for /usr/bin/saverpack):\n"
    "saverkit-setup-stub.exe, the installer stub build packs into; saverkit-uninstall.exe,\n"
    "the uninstaller every installer carries unless told another; saverkit-sample.scr, a\n"
    "sample screen saver; saverkit-wine-driver.exe, saverkit-wine-hook.dll and\n"
    "saverkit_wine.py, what try --wine runs. Beside them: schemas/, the JSON Schemas of list "
    "--json and try --record, and\n"
    "examples/, a sample project and a recipe for building and checking an installer in\n"
    "continuous integration (saverkit-ci.sh, with a GitHub Actions workflow that uses it).";

constexpr const char* kExamples[] = {
    "An installer of the sample screen saver, checked and tried, accepting every question:",
    "saverpack build --title Aquarium --saver /usr/share/saverkit/saverkit-sample.scr \\\n"
    "    --text licence.txt --media media/*.wav -o aquarium-setup.exe\n"
    "saverpack test aquarium-setup.exe\n"
    "saverpack try aquarium-setup.exe --answer ok --answer ok --answer ok --answer ok",
    "The same from a project file, then what it holds as JSON:",
    "saverpack build aquarium.toml\n"
    "saverpack list --json aquarium-setup.exe",
    "An installer taken apart and built again, byte for byte:",
    "saverpack extract aquarium-setup.exe unpacked\n"
    "saverpack build unpacked/saverkit.toml --stub /usr/share/saverkit/saverkit-setup-stub.exe",
};

}  // namespace

std::string ManualPage(const CLI::App& program, const JsonDocument& listing,
                       const JsonDocument& record) {
  std::ostringstream page;
  page << ".TH SAVERPACK 1 \"\" \"saverkit " SAVERKIT_VERSION "\" \"User Commands\"\n";
  // Names and options are not to be broken across lines.
  page << ".nh\n.ad l\n";
  page << ".SH NAME\nsaverpack \\- " << Roff(program.get_description()) << "\n";

  page << ".SH SYNOPSIS\n";
  page << ".B saverpack\n[" << Bold("-q") << "|" << Bold("-v") << "] " << Italic("COMMAND")
       << " ...\n.br\n";
  for (const CLI::App* command : Subcommands(program)) page << Synopsis(*command);

  page << ".SH DESCRIPTION\n" << Paragraphs(kDescription);
  page << ".SH OPTIONS\nThe program's own, before or after the command.\n" << Options(program);

  page << ".SH COMMANDS\n";
  for (const CLI::App* command : Subcommands(program)) {
    page << ".SS " << Bold(command->get_name()) << "\n"
         << Roff(command->get_description()) << ".\n"
         << Options(*command) << Paragraphs(command->get_footer());
  }

  page << ".SH PROJECT FILE\n" << Paragraphs(kProjectFile) << KeyItems(ProjectKeys());
  page << ".SS [[media]]\n" << KeyItems(MediaKeys());

  page << ".SH JSON OUTPUT\nEach carries its " << Bold("format")
       << ", a number that changes only when a field changes its meaning or goes; a field "
          "may be added without it. Their JSON Schemas are installed in "
          "share/saverkit/schemas/.\n"
       << Json(listing) << Json(record);

  page << ".SH EXIT STATUS\n";
  for (const ExitStatus& status : ExitStatuses()) {
    page << ".TP\n" << status.status << "\n" << Roff(status.meaning) << "\n";
  }
  page << "try's status is the installer's (0) when it ran; see its command.\n";

  page << ".SH FILES\n" << Paragraphs(kFiles);
  page << ".SH EXAMPLES\n";
  for (std::size_t i = 0; i + 1 < std::size(kExamples); i += 2) {
    page << ".PP\n"
         << Roff(kExamples[i]) << "\n.PP\n.nf\n.RS\n"
         << Roff(kExamples[i + 1]) << "\n.RE\n.fi\n";
  }
  page << ".SH SEE ALSO\n" << Bold("wine") << "(1), " << Bold("osslsigncode") << "(1)\n";
  return page.str();
}

}  // namespace pack
