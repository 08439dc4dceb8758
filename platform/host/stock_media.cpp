#include "platform/host/stock_media.h"

#include <algorithm>
#include <array>
#include <string>

namespace sim {

namespace {

// What a Windows of the installer's time opens without anything installed:
// the wave audio, MIDI sequencer and video devices (.wav, .mid, .midi, .rmi,
// .avi), and the MPEG video device, which renders whatever the platform's
// media framework knows: MPEG audio and video, Windows Media, the Unix and
// Apple sound files, and still pictures.
constexpr std::array<std::string_view, 24> kExtensions = {
    ".wav", ".mid", ".midi", ".rmi",  ".avi", ".mpg",  ".mpeg", ".mpe",
    ".m1v", ".mp2", ".mpa",  ".mp3",  ".wma", ".wmv",  ".asf",  ".au",
    ".snd", ".aif", ".aifc", ".aiff", ".jpg", ".jpeg", ".bmp",  ".gif"};

}  // namespace

bool OpensOnStockWindows(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find_first_of("\\/", dot) != std::string_view::npos) {
    return false;
  }
  std::string extension(path.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

}  // namespace sim
