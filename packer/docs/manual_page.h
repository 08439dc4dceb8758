// saverpack(1), the manual page, in the man macros of roff: written from the
// program's own command line (its subcommands, options, help texts and
// footers), the project file's keys, the exit statuses and the JSON Schemas
// of the JSON the program writes, so that the manual says what --help says.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace CLI {
class App;
}

namespace pack {

// The JSON a schema describes, for the manual's section on it.
struct JsonDocument {
  std::string what;  // "saverpack list --json"
  nlohmann::ordered_json schema;
};

std::string ManualPage(const CLI::App& program, const JsonDocument& listing,
                       const JsonDocument& record);

}  // namespace pack
