// The files that the media devices of a stock Windows open: by their
// extension, which names the device the first attempt opens, and by their
// bytes, which that device (or, on the second attempt, the MPEG video device,
// which takes what the platform's media framework renders) must find of its
// format. The simulated machine's rule when a person runs an installer
// (saverpack try), and the packer's warning for a media file that the
// installer will find it cannot play. One list, so that the two agree.
#pragma once

#include <cstddef>
#include <string_view>

namespace sim {

// The bytes of a file's beginning that tell its format.
inline constexpr std::size_t MediaHeadSize = 12;

// The format a file of this extension must hold (a file name or a whole
// path, in any case), such as "WAV audio"; nullptr for an extension that no
// device of a stock Windows opens (pictures among them).
const char* StockMediaFormat(std::string_view path);

// Whether a stock Windows opens the file `path` whose first bytes are `head`
// (up to MediaHeadSize of them).
bool OpensOnStockWindows(std::string_view path, std::string_view head);

}  // namespace sim
