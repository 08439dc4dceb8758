#include "installed_paths.h"

#include <cstring>

#include "naming/installed_names.h"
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

std::vector<std::string> InstalledPaths(std::string_view title, std::string_view windows,
                                        std::uint16_t numberingBase,
                                        const std::vector<MediaPlace>& media) {
  // The screen saver's base name as the installer forms it.
  std::string base = Applied(TrimmedTitle(title), kNameCapacity,
                             [](char* name) { MakeFileNameSafe(name, kNameCapacity); });
  base = Applied(base, kNameCapacity, ReplaceTrailingDotsAndSpaces);
  std::string windowsFolder(windows);
  if (!windowsFolder.ends_with('\\')) windowsFolder += '\\';
  const std::string dataFolder = windowsFolder + DataFoldersParentName + "\\" + base;

  std::vector<std::string> paths = {
      windowsFolder + base + ScreenSaverExtension,
      dataFolder + "\\" + base + CompanionExtension,
      dataFolder + "\\" + UninstallerFileName,
      dataFolder + "\\" + LogFileName,
  };
  for (std::size_t i = 0; i < media.size(); ++i) {
    char number[16];
    FormatMediaNumber(static_cast<DWORD>(numberingBase + i), number);
    std::string path = dataFolder + KindPrefix(media[i].kind) + number +
                       Applied(media[i].name, EntryNameSize + 1, ReplaceUnsafeCharacters);
    // Spaces at the end go, then any dots and spaces left there become _.
    path.erase(path.find_last_not_of(' ') + 1);
    paths.push_back(Applied(path, path.size() + 1, ReplaceTrailingDotsAndSpaces));
  }
  return paths;
}

bool PathFits(std::string_view path) {
  return path.size() < MAX_PATH;
}

}  // namespace pack
