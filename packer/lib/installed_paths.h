// The names the installer will give to what it installs, worked out with the
// rules the installer follows (naming/: the safe names, the title's trimming
// and the targets): for build, to tell the author of a title that the
// installer would change or whose paths would not fit, and for the reading
// commands, to show where each entry of an installer file goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pack {

// The Windows directory the packer names paths under unless told otherwise:
// the one Windows is installed into. A longer one leaves less room.
inline constexpr const char* kUsualWindowsDirectory = "C:\\WINDOWS";

// A catalogue entry as the naming takes it: its name in the code page, as the
// catalogue holds it (up to 15 bytes), and its kind. Only a media file's
// (entry 3 on) count.
struct EntryPlace {
  std::string name;
  std::uint8_t kind = '_';
};

// Why the installer would not take `title` (bytes in the code page, as the
// payload holds it) as it is for the screen saver's file and folder name, and
// what it would do instead; empty when it takes it as it is.
std::string TitleProblem(std::string_view title);

// Why the installer would change `name`, a media file's name in the code page
// as the catalogue holds it, when it appends it after the file's number;
// empty when it takes it as it is.
std::string MediaNameProblem(std::string_view name);

// The title as the installer shows and installs it: its spaces at the end
// dropped.
std::string TrimmedTitle(std::string_view title);

// Where an installation puts each entry and its log.
struct InstalledPlaces {
  std::vector<std::string> entries;  // in catalogue order
  std::string log;
};

// Every path the installer forms for `title` (as the payload holds it) under
// the Windows directory `windows` (bytes in the code page), one for each of
// `entries` in catalogue order, and the log's: whatever their lengths (a
// path that does not fit, PathFits, is one the installer refuses to write),
// empty where the title names nothing.
InstalledPlaces InstalledPaths(std::string_view title, std::string_view windows,
                               std::uint16_t numberingBase, const std::vector<EntryPlace>& entries);

// Whether the installer's path buffers (MAX_PATH, its NUL included) hold
// `path`.
bool PathFits(std::string_view path);

}  // namespace pack
