// The installer's naming for the packer: its rules (naming/) run over the
// author's or the installer file's title and names, in buffers of the
// packer's, each result given back as a string.
#include "packer/lib/installed_paths.h"

#include <cstring>
#include <functional>

#include "naming/safe_names.h"
#include "naming/target_names.h"
#include "payload/payload_format.h"
#include "platform/win32_types.h"

namespace pack {

namespace {

// `text` through one of the installer's rules that work in place on a
// NUL-terminated name in a buffer of `capacity` bytes.
template <typename Rule>
std::string Applied(std::string_view text, std::size_t capacity, Rule rule) {
  std::string buffer(text);
  buffer.resize(capacity, '\0');
  rule(buffer.data());
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

constexpr std::size_t kNameCapacity = TitleFieldSize + 2;

// Room for every path that a title, a media name and a Windows directory of
// a usual length give, and far more than MAX_PATH.
constexpr std::size_t kAnyPath = 4096;

bool Refused(char* buffer) {
  buffer[0] = '\0';
  return false;
}

}  // namespace

std::string TrimmedTitle(std::string_view title) {
  return Applied(title, kNameCapacity, TrimTitle);
}

std::string TitleProblem(std::string_view title) {
  const std::string trimmed = TrimmedTitle(title);
  if (trimmed.empty()) {
    return "is nothing but spaces, which the installer drops: it would have no file name for the "
           "screen saver and install nothing";
  }
  if (Applied(trimmed, kNameCapacity, ReplaceUnsafeCharacters) != trimmed) {
    return "holds a character that a Windows file name cannot hold (\\ / : * ? \" < > | or a "
           "control character); the installer would put _ in its place";
  }
  if (trimmed.find_first_not_of('.') != std::string::npos &&
      Applied(trimmed, kNameCapacity, [](char* name) { MakeFileNameSafe(name, kNameCapacity); }) !=
          trimmed) {
    return "is a name that Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 "
           "to LPT9, with or without an extension); the installer would put _ before it";
  }
  if (Applied(trimmed, kNameCapacity, ReplaceTrailingDotsAndSpaces) != trimmed) {
    return "ends in a dot, which Windows drops from file names; the installer would put _ in its "
           "place";
  }
  return "";
}

std::string MediaNameProblem(std::string_view name) {
  constexpr std::size_t capacity = EntryNameSize + 1;
  if (Applied(name, capacity, ReplaceUnsafeCharacters) != name) {
    return "holds a character that a Windows file name cannot hold; the installer would put _ "
           "in its place";
  }
  if (Applied(name, capacity, ReplaceTrailingDotsAndSpaces) != name) {
    return "ends in a space or a dot, which Windows drops from file names; the installer drops "
           "the spaces and puts _ for the dots";
  }
  return "";
}

InstalledPlaces InstalledPaths(std::string_view title, std::string_view windows,
                               std::uint16_t numberingBase,
                               const std::vector<EntryPlace>& entries) {
  // The installer's rules over its MAX_PATH buffers, here over buffers that
  // hold any path they can form: the paths only grow as they are formed, so
  // one that fits at the end fits all the way, and the installer forms it
  // alike.
  const auto formed = [](const std::function<bool(char*, std::size_t)>& form) {
    std::string text(kAnyPath, '\0');
    form(text.data(), text.size());
    text.resize(std::strlen(text.c_str()));
    return text;
  };
  const std::string fileName = formed([&](char* name, std::size_t capacity) {
    return FormScreenSaverName(TrimmedTitle(title).c_str(), name, capacity);
  });
  const std::string directory = formed([&](char* buffer, std::size_t capacity) {
    if (windows.size() >= capacity) return Refused(buffer);
    windows.copy(buffer, windows.size());
    buffer[windows.size()] = '\0';
    return DirectoryWithSeparator(buffer, static_cast<UINT>(windows.size()), capacity);
  });
  InstalledPlaces places;
  // A Windows directory too long to be had names nothing, as on a machine
  // whose GetWindowsDirectoryA fails.
  if (directory.empty()) {
    places.entries.resize(entries.size());
    return places;
  }
  const InstalledNaming naming{directory.c_str(), fileName.c_str(), numberingBase};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    places.entries.push_back(formed([&](char* target, std::size_t capacity) {
      return FormEntryTarget(naming, static_cast<int>(i), entries[i].name.c_str(), entries[i].kind,
                             target, capacity);
    }));
  }
  places.log =
      formed([&](char* path, std::size_t capacity) { return FormLogPath(naming, path, capacity); });
  return places;
}

bool PathFits(std::string_view path) {
  return path.size() < MAX_PATH;
}

}  // namespace pack
