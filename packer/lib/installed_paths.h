// The names the installer will give to what it installs, worked out at build
// time with the rules the installer follows (naming/: the safe names, the
// title's trimming and the targets), so that the packer can tell the author
// of a title that the installer would change, or whose paths would not fit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pack {

// The Windows directory the packer checks titles against: the one Windows
// is installed into unless told otherwise. A longer one leaves less room.
inline constexpr std::string_view kUsualWindowsDirectory = "C:\\WINDOWS";

// A media entry as the catalogue holds it: its name in the code page.
struct MediaPlace {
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

// Every path the installer writes for `title` under the Windows directory
// `windows`: the screen saver, the companion file, the uninstaller, the log
// and each media file, in that order; lengths not checked.
std::vector<std::string> InstalledPaths(std::string_view title, std::string_view windows,
                                        std::uint16_t numberingBase,
                                        const std::vector<MediaPlace>& media);

// Whether the installer's path buffers (MAX_PATH, its NUL included) hold
// `path`.
bool PathFits(std::string_view path);

}  // namespace pack
