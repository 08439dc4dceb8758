// The files that the media devices of a stock Windows open, by their
// extension: the simulated machine's rule when a person runs an installer
// (saverpack try), and the packer's warning for a media file that the installer
// will find it cannot play. One list, so that the two agree.
#pragma once

#include <string_view>

namespace sim {

// Whether the extension of `path` (a file name or a whole path, in any case)
// is one of them.
bool OpensOnStockWindows(std::string_view path);

}  // namespace sim
