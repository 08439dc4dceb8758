// The 8.3 short names of the simulated machine, which GetShortPathNameA
// (files.cpp) gives.
//
// A name that is a short name already is its own; any other is made of the
// first characters of its base and of its extension, in upper case, and a
// number ~1, ~2 ... that tells apart the long names of one folder whose short
// forms agree. The volume may keep no short names (sim::SetShortNames); a
// path is then its own short form.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/host/machine_state.h"

namespace {

// Characters a short name may not hold (beyond those no file name holds).
bool IsShortNameForbidden(char c) {
  return std::strchr(" +,;=[]", c) != nullptr;
}

// A name that the platform keeps as its own short name: a base of 1 to 8
// characters and an optional extension of 1 to 3 after a single dot, none of
// them forbidden. Lowercase letters do not matter: such a name is kept as it
// stands, case included.
bool IsShortName(std::string_view name) {
  if (name == "." || name == "..") return true;
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string_view::npos && extension.empty()) return false;
  if (extension.find('.') != std::string_view::npos) return false;
  return std::none_of(name.begin(), name.end(), IsShortNameForbidden);
}

// The characters of a long name that go into its short name: spaces and dots
// left out, forbidden characters as '_', letters in upper case.
std::string ShortNameCharacters(std::string_view text, std::size_t most) {
  std::string kept;
  for (char c : text) {
    if (kept.size() == most) break;
    if (c == ' ' || c == '.') continue;
    kept += IsShortNameForbidden(c)
                ? '_'
                : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return kept;
}

// A long name's short form before its number: the first characters of its
// base, and the first three of its extension.
struct ShortForm {
  std::string base;
  std::string extension;
  bool operator==(const ShortForm&) const = default;
};

ShortForm ShortFormOf(std::string_view name) {
  // A leading dot does not start an extension (".profile" has none).
  const std::size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string_view::npos && dot > 0;
  return {ShortNameCharacters(name.substr(0, hasExtension ? dot : name.size()), 6),
          hasExtension ? ShortNameCharacters(name.substr(dot + 1), 3) : std::string()};
}

// The short name of the component `name` of `folder`. Long names whose short
// forms agree are numbered ~1, ~2 ... in the order of their long names
// (Windows numbers them in the order they were made, which the simulation
// cannot know), so no two of them share a short name.
std::string ShortComponent(const std::filesystem::path& folder, std::string_view name) {
  if (IsShortName(name)) return std::string(name);
  const ShortForm form = ShortFormOf(name);
  std::vector<std::string> alike;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string other = entry.path().filename().string();
    if (!IsShortName(other) && ShortFormOf(other) == form) alike.push_back(other);
  }
  std::sort(alike.begin(), alike.end());
  const auto found = std::find_if(alike.begin(), alike.end(), [&](const std::string& other) {
    return sim::SameNameIgnoringCase(other, name);
  });
  const std::size_t number =
      found == alike.end() ? 1 : static_cast<std::size_t>(found - alike.begin()) + 1;
  std::string suffix(1, '~');
  suffix += std::to_string(number);
  std::string shortName = form.base.substr(0, 8 - suffix.size());
  shortName += suffix;
  if (!form.extension.empty()) {
    shortName += '.';
    shortName += form.extension;
  }
  return shortName;
}

}  // namespace

namespace sim {

void SetShortNames(bool enabled) {
  Machine().shortNames = enabled;
}

std::string ShortPathOf(std::string_view longPath) {
  if (!Machine().shortNames) return std::string(longPath);

  // The drive part ("C:") and every separator stay as given; each component
  // between separators becomes the short name of what it names, without the
  // trailing dots and spaces that do not belong to the name.
  std::string result(longPath.substr(0, 2));
  std::string longSoFar(longPath.substr(0, 2));
  std::string component;
  auto shorten = [&] {
    if (component.empty()) return;
    const auto folder = HostPath(longSoFar + "\\");
    const std::string_view name = component == "." || component == ".."
                                      ? std::string_view(component)
                                      : WithoutTrailingDotsAndSpaces(component);
    result += ShortComponent(folder ? *folder : std::filesystem::path(), name);
    longSoFar += component;
    component.clear();
  };
  for (const char c : longPath.substr(2)) {
    if (c == '\\' || c == '/') {
      shorten();
      result += c;
      longSoFar += '\\';
    } else {
      component += c;
    }
  }
  shorten();
  return result;
}

}  // namespace sim
