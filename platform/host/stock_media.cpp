// The media a stock Windows plays: the table of extensions and the formats
// their devices take, and the first bytes that tell each format.
#include "platform/host/stock_media.h"

#include <algorithm>
#include <string>

namespace sim {

namespace {

enum class Format { Wave, Midi, Video, MpegVideo, MpegAudio, WindowsMedia, SunSound, Aiff };

constexpr struct {
  std::string_view extension;
  Format format;
} kExtensions[] = {
    // The wave audio, MIDI sequencer and video devices.
    {".wav", Format::Wave},
    {".mid", Format::Midi},
    {".midi", Format::Midi},
    {".rmi", Format::Midi},
    {".avi", Format::Video},
    // The MPEG video device, which renders what the media framework of a
    // stock Windows knows: MPEG video and audio, Windows Media, and the Unix
    // and Apple sound files. Still pictures it does not show.
    {".mpg", Format::MpegVideo},
    {".mpeg", Format::MpegVideo},
    {".mpe", Format::MpegVideo},
    {".m1v", Format::MpegVideo},
    {".mp2", Format::MpegAudio},
    {".mpa", Format::MpegAudio},
    {".mp3", Format::MpegAudio},
    {".wma", Format::WindowsMedia},
    {".wmv", Format::WindowsMedia},
    {".asf", Format::WindowsMedia},
    {".au", Format::SunSound},
    {".snd", Format::SunSound},
    {".aif", Format::Aiff},
    {".aifc", Format::Aiff},
    {".aiff", Format::Aiff},
};

const char* FormatName(Format format) {
  switch (format) {
    case Format::Wave:
      return "WAV audio";
    case Format::Midi:
      return "MIDI music";
    case Format::Video:
      return "AVI video";
    case Format::MpegVideo:
      return "MPEG video";
    case Format::MpegAudio:
      return "MPEG audio";
    case Format::WindowsMedia:
      return "Windows Media";
    case Format::SunSound:
      return "Unix sound (.au)";
    case Format::Aiff:
      return "AIFF audio";
  }
  return "";
}

// A RIFF file of this form ("WAVE", "AVI ", "RMID").
bool Riff(std::string_view head, std::string_view form) {
  return head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == form;
}

bool Starts(std::string_view head, std::string_view bytes) {
  return head.substr(0, bytes.size()) == bytes;
}

// Whether the bytes begin as the format's files begin.
bool Holds(Format format, std::string_view head) {
  const auto byte = [&](std::size_t at) {
    return at < head.size() ? static_cast<unsigned char>(head[at]) : 0u;
  };
  switch (format) {
    case Format::Wave:
      return Riff(head, "WAVE");
    case Format::Midi:
      return Starts(head, "MThd") || Riff(head, "RMID");
    case Format::Video:
      return Riff(head, "AVI ");
    case Format::MpegVideo:
      // A program stream's pack, or a video stream's sequence header.
      return Starts(head, std::string_view("\0\0\1\xBA", 4)) ||
             Starts(head, std::string_view("\0\0\1\xB3", 4));
    case Format::MpegAudio:
      // A tag, or a frame's eleven bits of sync.
      return Starts(head, "ID3") || (byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0);
    case Format::WindowsMedia:
      return Starts(head, "\x30\x26\xB2\x75\x8E\x66\xCF\x11");
    case Format::SunSound:
      return Starts(head, ".snd");
    case Format::Aiff:
      return head.size() >= 12 && Starts(head, "FORM") &&
             (head.substr(8, 4) == "AIFF" || head.substr(8, 4) == "AIFC");
  }
  return false;
}

const Format* FormatOf(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find_first_of("\\/", dot) != std::string_view::npos) {
    return nullptr;
  }
  std::string extension(path.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  for (const auto& known : kExtensions) {
    if (known.extension == extension) return &known.format;
  }
  return nullptr;
}

}  // namespace

const char* StockMediaFormat(std::string_view path) {
  const Format* format = FormatOf(path);
  return format != nullptr ? FormatName(*format) : nullptr;
}

bool OpensOnStockWindows(std::string_view path, std::string_view head) {
  const Format* format = FormatOf(path);
  return format != nullptr && Holds(*format, head);
}

}  // namespace sim
