// LZHUF benchmark: how well and how fast the packer's encoder compresses the
// kinds of files a screen-saver installer carries, and how fast the
// installer's own decoder gives them back.
//
// Every file is generated in memory from a fixed seed, so two runs measure the
// same bytes: English-like text, x86-like machine code, a WAV, a BMP, random
// bytes and C source. Each is encoded with pack::EncodeLzhuf and decoded by
// LzhufDecoder on the simulated machine, through the same C streams and byte
// streams the installer uses, and by the plain decoder of plain_decoder.h,
// the format's rules as they read, the two in turn --repeat times; a round
// trip that is not byte-exact ends the program with status 1. Encoding times
// are the best of --repeat runs, decoding times the median of each decoder's
// runs, with the ratio of the two speeds; MB means 1,048,576 bytes and speeds
// are in original (decoded) bytes per second.
//
// Then the encoder's tables (encoder_figures.h): the smallest and the fast
// parse against the greedy reference and the system's gzip and xz.
//
// Then the installer's check of its own file (ExamineInstallerFile), which
// reads the whole file once before the user is asked anything: its time for
// an installer of 20 MB that stores the five files (--size sets them) as the
// running program, CheckSum written.
//
// Usage: lzhuf_bench [--size MB] [--repeat N]
#include <stdlib.h>  // mkdtemp

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/bench_support.h"
#include "bench/encoder_figures.h"
#include "bench/plain_decoder.h"
#include "decode/byte_streams.h"
#include "decode/lzhuf_decoder.h"
#include "packer/lib/bytes.h"
#include "packer/lib/installer_writer.h"
#include "packer/lib/lzhuf_encoder.h"
#include "payload/installer_integrity.h"
#include "platform/crt.h"
#include "platform/host/machine.h"

namespace {

using bench::Median;
using bench::Random;
using bench::ReadHostFile;
using bench::WriteHostFile;
using pack::AppendText;
using pack::AppendU16;
using pack::AppendU32;
using pack::Bytes;

constexpr double kBytesPerMb = 1024.0 * 1024.0;

// ---------------------------------------------------------------------------
// English-like text: a vocabulary of common words followed by a long tail of
// made-up ones, drawn with Zipf-like weights, in sentences with commas and
// end marks, wrapped at 72 columns with CRLF line ends, blank lines between
// paragraphs.

Bytes MakeText(std::size_t size) {
  static constexpr std::string_view kCommon[] = {
      "the",    "of",     "and",     "to",      "a",      "in",      "is",      "it",
      "you",    "that",   "he",      "was",     "for",    "on",      "are",     "with",
      "as",     "his",    "they",    "be",      "at",     "one",     "have",    "this",
      "from",   "or",     "had",     "by",      "not",    "word",    "but",     "what",
      "some",   "we",     "can",     "out",     "other",  "were",    "all",     "there",
      "when",   "up",     "use",     "your",    "how",    "said",    "an",      "each",
      "she",    "which",  "do",      "their",   "time",   "if",      "will",    "way",
      "about",  "many",   "then",    "them",    "write",  "would",   "like",    "so",
      "these",  "her",    "long",    "make",    "thing",  "see",     "him",     "two",
      "has",    "look",   "more",    "day",     "could",  "go",      "come",    "did",
      "number", "sound",  "no",      "most",    "people", "my",      "over",    "know",
      "water",  "than",   "call",    "first",   "who",    "may",     "down",    "side",
      "been",   "now",    "find",    "screen",  "saver",  "window",  "install", "file",
      "folder", "system", "setting", "display", "colour", "picture", "light",   "night",
      "before", "after",  "through", "around",  "under",  "between", "again",   "never",
  };
  static constexpr std::string_view kSyllables[] = {
      "ba", "be", "con", "de",  "di", "en",  "er", "fa", "ga",   "in",  "ing", "ka", "la",
      "le", "lo", "ma",  "men", "mo", "na",  "ne", "or", "pa",   "per", "ra",  "re", "ri",
      "sa", "se", "si",  "ta",  "te", "ter", "ti", "to", "tion", "un",  "ve",  "vi", "ly",
  };
  constexpr std::size_t kVocabularySize = 6000;

  Random random(0x7E47'0001);
  std::vector<std::string> words(std::begin(kCommon), std::end(kCommon));
  while (words.size() < kVocabularySize) {
    std::string word;
    const std::uint32_t syllables = 1 + random.Below(3) + random.Below(2);
    for (std::uint32_t i = 0; i < syllables; ++i) {
      word += kSyllables[random.Below(static_cast<std::uint32_t>(std::size(kSyllables)))];
    }
    words.push_back(std::move(word));
  }
  // Cumulative Zipf weights, 1 / (rank + 2.7), searched by bisection.
  std::vector<double> cumulative(words.size());
  double sum = 0;
  for (std::size_t rank = 0; rank < words.size(); ++rank) {
    sum += 1.0 / (static_cast<double>(rank) + 2.7);
    cumulative[rank] = sum;
  }
  auto pickWord = [&]() -> const std::string& {
    const double target = random.Unit() * sum;
    std::size_t low = 0;
    std::size_t high = cumulative.size() - 1;
    while (low < high) {
      const std::size_t mid = (low + high) / 2;
      if (cumulative[mid] <= target) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return words[low];
  };

  Bytes out;
  out.reserve(size + 128);
  std::size_t column = 0;
  auto emitWord = [&](std::string_view word) {
    if (column > 0 && column + 1 + word.size() > 72) {
      AppendText(out, "\r\n");
      column = 0;
    } else if (column > 0) {
      out.push_back(' ');
      ++column;
    }
    AppendText(out, word);
    column += word.size();
  };

  while (out.size() < size) {
    const std::uint32_t sentences = 3 + random.Below(6);
    for (std::uint32_t s = 0; s < sentences; ++s) {
      const std::uint32_t length = 5 + random.Below(18);
      for (std::uint32_t w = 0; w < length; ++w) {
        std::string word =
            random.Chance(0.01) ? std::to_string(1900 + random.Below(130)) : pickWord();
        if (w == 0) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        if (w + 1 == length) {
          const double mark = random.Unit();
          word += mark < 0.86 ? "." : mark < 0.95 ? "?" : "!";
        } else if (random.Chance(0.08)) {
          word += random.Chance(0.85) ? "," : ";";
        }
        emitWord(word);
      }
    }
    AppendText(out, "\r\n\r\n");
    column = 0;
  }
  out.resize(size);
  return out;
}

// ---------------------------------------------------------------------------
// x86-like machine code: 32-bit functions with the usual frame prologues and
// epilogues, locals and parameters addressed off EBP, register-to-register
// arithmetic, short branches, calls to earlier functions by rel32 and to
// imports through an address table, all padded to 16-byte boundaries.

Bytes MakeMachineCode(std::size_t size) {
  Random random(0xC0DE'0002);
  // A small pool of globals and import-table slots, as one program would use.
  std::vector<std::uint32_t> globals;
  std::vector<std::uint32_t> imports;
  for (int i = 0; i < 48; ++i) globals.push_back(0x00420000u + 4u * random.Below(2048));
  for (int i = 0; i < 24; ++i) imports.push_back(0x0043A000u + 4u * static_cast<std::uint32_t>(i));
  static constexpr std::uint8_t kLocals[] = {0xFC, 0xF8, 0xF4, 0xF0, 0xEC, 0xE8, 0xE4, 0xE0};
  static constexpr std::uint8_t kParams[] = {0x08, 0x0C, 0x10, 0x14};
  // Registers a function body works with (no ESP, no EBP).
  static constexpr std::uint8_t kRegisters[] = {0, 1, 2, 3, 6, 7};
  auto reg = [&] { return kRegisters[random.Below(6)]; };
  auto local = [&] { return kLocals[random.Below(8)]; };
  auto frameSlot = [&] { return random.Chance(0.7) ? local() : kParams[random.Below(4)]; };
  auto global = [&] { return globals[random.Below(static_cast<std::uint32_t>(globals.size()))]; };

  Bytes out;
  out.reserve(size + 4096);
  std::vector<std::uint32_t> functions;
  auto emit = [&](std::initializer_list<std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
  };

  while (out.size() < size) {
    functions.push_back(static_cast<std::uint32_t>(out.size()));
    const bool savesRegisters = random.Chance(0.4);
    emit({0x55, 0x8B, 0xEC});  // push ebp; mov ebp, esp
    if (random.Chance(0.8))
      emit({0x83, 0xEC, static_cast<std::uint8_t>(4 * (1 + random.Below(16)))});
    if (savesRegisters) emit({0x53, 0x56, 0x57});  // push ebx; push esi; push edi

    const std::uint32_t instructions = 8 + random.Below(110);
    for (std::uint32_t i = 0; i < instructions; ++i) {
      const std::uint32_t kind = random.Below(100);
      if (kind < 18) {  // mov r32, [ebp+disp8]
        emit({0x8B, static_cast<std::uint8_t>(0x45 | reg() << 3), frameSlot()});
      } else if (kind < 28) {  // mov [ebp+disp8], r32
        emit({0x89, static_cast<std::uint8_t>(0x45 | reg() << 3), local()});
      } else if (kind < 38) {  // alu r32, r32
        static constexpr std::uint8_t kOps[] = {0x01, 0x29, 0x31, 0x39, 0x21, 0x09, 0x85, 0x8B};
        emit({kOps[random.Below(8)], static_cast<std::uint8_t>(0xC0 | reg() << 3 | reg())});
      } else if (kind < 45) {  // add/sub/cmp/and r32, imm8
        static constexpr std::uint8_t kGroup[] = {0, 5, 7, 4};
        const std::uint8_t imm =
            random.Chance(0.6) ? static_cast<std::uint8_t>(random.Below(16)) : random.Byte();
        emit({0x83, static_cast<std::uint8_t>(0xC0 | kGroup[random.Below(4)] << 3 | reg()), imm});
      } else if (kind < 52) {  // mov r32, imm32
        const std::uint32_t imm = random.Chance(0.5) ? global() : random.Below(256);
        out.push_back(static_cast<std::uint8_t>(0xB8 + reg()));
        AppendU32(out, imm);
      } else if (kind < 57) {  // mov eax, [abs32] / mov [abs32], eax
        out.push_back(random.Chance(0.6) ? 0xA1 : 0xA3);
        AppendU32(out, global());
      } else if (kind < 62) {  // lea r32, [ebp+disp8]
        emit({0x8D, static_cast<std::uint8_t>(0x45 | reg() << 3), local()});
      } else if (kind < 70) {  // jcc / jmp rel8
        static constexpr std::uint8_t kJumps[] = {0x74, 0x75, 0x7C, 0x7E, 0x7F, 0x72, 0xEB};
        emit({kJumps[random.Below(7)], static_cast<std::uint8_t>(2 + random.Below(60))});
      } else if (kind < 74) {  // test eax, eax / xor eax, eax
        if (random.Chance(0.5)) {
          emit({0x85, 0xC0});
        } else {
          emit({0x33, 0xC0});
        }
      } else if (kind < 88) {  // a call with its arguments pushed first
        const std::uint32_t arguments = random.Below(5);
        for (std::uint32_t a = 0; a < arguments; ++a) {
          const std::uint32_t form = random.Below(4);
          if (form == 0) {
            emit({0x6A, static_cast<std::uint8_t>(random.Below(8))});  // push imm8
          } else if (form == 1) {
            out.push_back(0x68);  // push imm32
            AppendU32(out, global());
          } else if (form == 2) {
            emit({0xFF, 0x75, frameSlot()});  // push dword [ebp+disp8]
          } else {
            out.push_back(static_cast<std::uint8_t>(0x50 + reg()));  // push r32
          }
        }
        if (functions.size() > 1 && random.Chance(0.6)) {
          // call rel32 to an earlier function, mostly a nearby one
          const std::size_t back = std::min<std::size_t>(
              functions.size() - 1,
              random.Chance(0.7) ? random.Below(8) + 1 : random.Below(4096) + 1);
          const std::uint32_t target = functions[functions.size() - 1 - back];
          const std::uint32_t next = static_cast<std::uint32_t>(out.size()) + 5;
          out.push_back(0xE8);
          AppendU32(out, target - next);
          if (arguments > 0) emit({0x83, 0xC4, static_cast<std::uint8_t>(4 * arguments)});
        } else {
          // call dword [import]: the callee cleans up, as the platform's calls do
          emit({0xFF, 0x15});
          AppendU32(out, imports[random.Below(static_cast<std::uint32_t>(imports.size()))]);
        }
      } else if (kind < 94) {  // push r32 / pop r32
        out.push_back(static_cast<std::uint8_t>((random.Chance(0.5) ? 0x50 : 0x58) + reg()));
      } else {  // mov r32, [r32+disp8]: a structure field
        emit({0x8B, static_cast<std::uint8_t>(0x40 | reg() << 3 | reg()),
              static_cast<std::uint8_t>(4 * random.Below(12))});
      }
    }

    if (savesRegisters) emit({0x5F, 0x5E, 0x5B});  // pop edi; pop esi; pop ebx
    const std::uint32_t ending = random.Below(3);
    if (ending == 0) {
      emit({0x8B, 0xE5, 0x5D, 0xC3});  // mov esp, ebp; pop ebp; ret
    } else if (ending == 1) {
      emit({0xC9, 0xC3});  // leave; ret
    } else {
      emit({0xC9, 0xC2, static_cast<std::uint8_t>(4 * (1 + random.Below(4))),
            0x00});  // leave; ret n
    }
    while (out.size() % 16 != 0) out.push_back(0xCC);
  }
  out.resize(size);
  return out;
}

// ---------------------------------------------------------------------------
// A WAV: RIFF header and 16-bit stereo PCM at 44.1 kHz, a chord of three sine
// tones mixed differently into each channel, plus a little noise.

Bytes MakeWav(std::size_t size) {
  constexpr std::uint32_t kRate = 44100;
  constexpr std::uint32_t kChannels = 2;
  constexpr std::uint32_t kBlockAlign = kChannels * 2;
  constexpr std::size_t kHeaderSize = 44;
  const std::uint32_t frames =
      static_cast<std::uint32_t>((size > kHeaderSize ? size - kHeaderSize : 0) / kBlockAlign);
  const std::uint32_t dataSize = frames * kBlockAlign;

  Bytes out;
  out.reserve(kHeaderSize + dataSize);
  AppendText(out, "RIFF");
  AppendU32(out, 36 + dataSize);
  AppendText(out, "WAVE");
  AppendText(out, "fmt ");
  AppendU32(out, 16);  // format chunk size
  AppendU16(out, 1);   // PCM
  AppendU16(out, kChannels);
  AppendU32(out, kRate);
  AppendU32(out, kRate * kBlockAlign);  // bytes per second
  AppendU16(out, kBlockAlign);
  AppendU16(out, 16);  // bits per sample
  AppendText(out, "data");
  AppendU32(out, dataSize);

  Random random(0xA0D1'0003);
  struct Tone {
    double frequency, left, right;
  };
  static constexpr Tone kTones[] = {
      {220.0, 5200, 3100}, {277.18, 2600, 4300}, {329.63, 3400, 2800}};
  constexpr double kTwoPi = 2 * std::numbers::pi;
  for (std::uint32_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / kRate;
    // A slow swell so the signal is not strictly periodic.
    const double swell = 0.75 + 0.25 * std::sin(kTwoPi * 0.3 * t);
    double left = 0;
    double right = 0;
    for (const Tone& tone : kTones) {
      const double s = std::sin(kTwoPi * tone.frequency * t);
      left += tone.left * s;
      right += tone.right * s;
    }
    for (double sample : {left, right}) {
      // Triangular noise of about +-48 steps.
      const double noise = (random.Unit() + random.Unit() - 1.0) * 48.0;
      const double value = std::clamp(std::round(sample * swell + noise), -32768.0, 32767.0);
      AppendU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// A BMP: file and info headers, 24 bits a pixel stored bottom-up, a diagonal
// colour gradient with filled circles and rectangles on it. The width is odd
// so that every row carries padding up to four bytes; the file holds as many
// whole rows as fit in the size asked for.

Bytes MakeBmp(std::size_t size) {
  constexpr std::int32_t kWidth = 1001;
  constexpr std::uint32_t kStride = (kWidth * 3 + 3) & ~3u;
  constexpr std::size_t kHeaderSize = 14 + 40;
  const std::int32_t height = static_cast<std::int32_t>(
      std::max<std::size_t>(1, (size > kHeaderSize ? size - kHeaderSize : 0) / kStride));
  const std::uint32_t imageSize = kStride * static_cast<std::uint32_t>(height);

  Bytes out;
  out.reserve(kHeaderSize + imageSize);
  AppendText(out, "BM");
  AppendU32(out, static_cast<std::uint32_t>(kHeaderSize) + imageSize);
  AppendU32(out, 0);                                        // reserved
  AppendU32(out, static_cast<std::uint32_t>(kHeaderSize));  // offset of the pixels
  AppendU32(out, 40);                                       // info header size
  AppendU32(out, static_cast<std::uint32_t>(kWidth));
  AppendU32(out, static_cast<std::uint32_t>(height));
  AppendU16(out, 1);   // planes
  AppendU16(out, 24);  // bits per pixel
  AppendU32(out, 0);   // no compression
  AppendU32(out, imageSize);
  AppendU32(out, 2835);  // 72 dpi, in pixels per metre
  AppendU32(out, 2835);
  AppendU32(out, 0);  // colours used
  AppendU32(out, 0);  // important colours

  Random random(0xB17A'0004);
  struct Shape {
    bool circle;
    std::int32_t x, y, a, b;  // centre and radius, or corner and extent
    std::uint8_t blue, green, red;
  };
  std::vector<Shape> shapes;
  for (int i = 0; i < 24; ++i) {
    Shape shape{};
    shape.circle = random.Chance(0.5);
    shape.x = static_cast<std::int32_t>(random.Below(kWidth));
    shape.y = static_cast<std::int32_t>(random.Below(static_cast<std::uint32_t>(height)));
    shape.a = 20 + static_cast<std::int32_t>(random.Below(180));
    shape.b = 20 + static_cast<std::int32_t>(random.Below(180));
    shape.blue = random.Byte();
    shape.green = random.Byte();
    shape.red = random.Byte();
    shapes.push_back(shape);
  }
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      std::uint8_t blue = static_cast<std::uint8_t>(96 + (x + y) % 64);
      std::uint8_t green = static_cast<std::uint8_t>(255 * y / std::max(1, height - 1));
      std::uint8_t red = static_cast<std::uint8_t>(255 * x / (kWidth - 1));
      for (const Shape& s : shapes) {
        const std::int32_t dx = x - s.x;
        const std::int32_t dy = y - s.y;
        const bool inside =
            s.circle ? dx * dx + dy * dy <= s.a * s.a : dx >= 0 && dx < s.a && dy >= 0 && dy < s.b;
        if (inside) {
          blue = s.blue;
          green = s.green;
          red = s.red;
        }
      }
      out.push_back(blue);
      out.push_back(green);
      out.push_back(red);
    }
    for (std::uint32_t pad = kWidth * 3; pad < kStride; ++pad) out.push_back(0);
  }
  return out;
}

// ---------------------------------------------------------------------------

Bytes MakeRandom(std::size_t size) {
  Random random(0x5EED'0005);
  Bytes out(size);
  for (std::uint8_t& byte : out) byte = random.Byte();
  return out;
}

// ---------------------------------------------------------------------------
// C source: a file of functions over a project's own identifiers, with a
// licence block, includes, defines, structures, comments, nested blocks of
// four-space indentation and LF line ends, as a saver's sources or headers
// look.

Bytes MakeCSource(std::size_t size) {
  static constexpr std::string_view kTypes[] = {"int",    "unsigned", "char *", "const char *",
                                                "size_t", "DWORD",    "BOOL",   "HWND",
                                                "void *", "long"};
  static constexpr std::string_view kParts[] = {
      "fish",  "tank",   "bubble", "frame",  "width", "height", "count", "index", "buffer",
      "state", "colour", "speed",  "timer",  "brush", "window", "saver", "scale", "next",
      "first", "last",   "total",  "offset", "size",  "angle",  "depth", "light", "paint"};
  static constexpr std::string_view kCalls[] = {
      "memset", "memcpy",    "strlen", "InvalidateRect", "SetTimer",     "KillTimer",
      "GetDC",  "ReleaseDC", "printf", "assert",         "SelectObject", "LineTo"};
  static constexpr std::string_view kOps[] = {" + ", " - ", " * ", " / ", " & ", " | ", " << "};
  static constexpr std::string_view kCompare[] = {" < ", " > ", " == ", " != ", " <= ", " >= "};

  Random random(0xC5C5'0006);
  auto pick = [&](auto& list) -> std::string_view {
    return list[random.Below(static_cast<std::uint32_t>(std::size(list)))];
  };
  auto name = [&] {
    std::string word(pick(kParts));
    if (random.Chance(0.6)) (word += '_') += pick(kParts);
    return word;
  };
  auto number = [&] {
    if (!random.Chance(0.3)) return std::to_string(random.Below(random.Chance(0.7) ? 10 : 1000));
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", random.Below(0x10000));
    return std::string(hex);
  };
  auto operand = [&] { return random.Chance(0.6) ? name() : number(); };
  auto expression = [&] {
    std::string e = operand();
    for (std::uint32_t n = random.Below(3); n > 0; --n) (e += pick(kOps)) += operand();
    return e;
  };

  Bytes out;
  out.reserve(size + 4096);
  AppendText(out,
             "/*\n * aquarium.c - the fish tank screen saver.\n *\n * Copyright the authors.\n"
             " * Free to use, change and pass on, with this notice kept.\n */\n\n"
             "#include <windows.h>\n#include <scrnsave.h>\n#include <stdlib.h>\n"
             "#include <string.h>\n\n#include \"aquarium.h\"\n\n");
  std::function<void(int, int)> block = [&](int depth, int statements) {
    const std::string indent(static_cast<std::size_t>(4 * depth), ' ');
    for (int i = 0; i < statements; ++i) {
      const std::uint32_t kind = random.Below(100);
      if (kind < 30) {
        AppendText(out, indent + name() + " = " + expression() + ";\n");
      } else if (kind < 45) {
        std::string call = indent + std::string(pick(kCalls)) + "(" + operand();
        for (std::uint32_t n = random.Below(3); n > 0; --n) call += ", " + operand();
        AppendText(out, call + ");\n");
      } else if (kind < 55 && depth < 4) {
        AppendText(out,
                   indent + "if (" + name() + std::string(pick(kCompare)) + operand() + ") {\n");
        block(depth + 1, 1 + static_cast<int>(random.Below(3)));
        if (random.Chance(0.3)) {
          AppendText(out, indent + "} else {\n");
          block(depth + 1, 1 + static_cast<int>(random.Below(2)));
        }
        AppendText(out, indent + "}\n");
      } else if (kind < 62 && depth < 4) {
        const std::string i2 = random.Chance(0.7) ? "i" : "j";
        AppendText(out,
                   indent + "for (" + i2 + " = 0; " + i2 + " < " + name() + "; ++" + i2 + ") {\n");
        block(depth + 1, 1 + static_cast<int>(random.Below(3)));
        AppendText(out, indent + "}\n");
      } else if (kind < 70) {
        AppendText(out, indent + "/* " + name() + " follows the " + name() + ". */\n");
      } else if (kind < 80) {
        AppendText(out,
                   indent + std::string(pick(kTypes)) + " " + name() + " = " + operand() + ";\n");
      } else if (kind < 86) {
        AppendText(out, indent + name() + "->" + name() + " += " + operand() + ";\n");
      } else {
        AppendText(out, indent + "return " + expression() + ";\n");
      }
    }
  };
  while (out.size() < size) {
    const std::uint32_t kind = random.Below(10);
    if (kind < 2) {
      std::string upper = name();
      std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      });
      AppendText(out, "#define " + upper + " " + number() + "\n");
    } else if (kind < 3) {
      AppendText(out, "\ntypedef struct " + name() + " {\n");
      for (std::uint32_t n = 2 + random.Below(6); n > 0; --n) {
        AppendText(out, "    " + std::string(pick(kTypes)) + " " + name() + ";\n");
      }
      AppendText(out, "} " + name() + "_t;\n\n");
    } else {
      AppendText(out, "\n/* Moves the " + name() + " of every " + name() + ". */\n");
      std::string head = "static " + std::string(pick(kTypes)) + " " + name() + "(";
      for (std::uint32_t n = random.Below(4); n > 0; --n) {
        head += std::string(pick(kTypes)) + " " + name() + (n > 1 ? ", " : "");
      }
      AppendText(out, head + ")\n{\n");
      block(1, 3 + static_cast<int>(random.Below(12)));
      AppendText(out, "}\n");
    }
  }
  out.resize(size);
  return out;
}

// ---------------------------------------------------------------------------
// Decoding on the simulated machine.

constexpr const char* kInputPath = "C:\\BENCH\\IN.BIN";
constexpr const char* kOutputPath = "C:\\BENCH\\OUT.BIN";

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct DecodeRun {
  double seconds = 0;
  std::int64_t produced = 0;  // what the decoder returned; -1 when a stream would not open
};

using Decoder = std::int64_t (*)(std::FILE* input, std::FILE* output, std::int32_t decodedSize,
                                 std::uint32_t storedSize);

std::int64_t InstallerDecoder(std::FILE* input, std::FILE* output, std::int32_t decodedSize,
                              std::uint32_t storedSize) {
  return LzhufDecoder(input, output, decodedSize, storedSize);
}

// One decode of IN.BIN into OUT.BIN, timed from the resets to the closes.
DecodeRun DecodeOnce(Decoder decoder, std::size_t decodedSize, std::size_t storedSize) {
  sim::ClearStreamTransfers();
  const Clock::time_point start = Clock::now();
  ByteSource(nullptr, 0);
  ByteSink(nullptr, 0, 0);
  std::FILE* in = crt::fopen(kInputPath, "rb");
  std::FILE* out = crt::fopen(kOutputPath, "wb");
  if (in == nullptr || out == nullptr) {
    if (in != nullptr) crt::fclose(in);
    if (out != nullptr) crt::fclose(out);
    return {0, -1};
  }
  const std::int64_t produced = decoder(in, out, static_cast<std::int32_t>(decodedSize),
                                        static_cast<std::uint32_t>(storedSize));
  crt::fclose(out);
  crt::fclose(in);
  return {SecondsSince(start), produced};
}

struct Result {
  std::size_t original = 0;
  std::size_t compressed = 0;
  double encodeSeconds = 0;
  double decodeSeconds = 0;
  double plainDecodeSeconds = 0;
};

double MbPerSecond(std::size_t bytes, double seconds) {
  return seconds > 0 ? static_cast<double>(bytes) / kBytesPerMb / seconds : 0;
}

double Percent(std::size_t part, std::size_t whole) {
  return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0;
}

void PrintRow(const char* name, const Result& r) {
  std::printf("%-8s %12zu %12zu %8.2f %12.2f %12.2f %12.2f %8.2f\n", name, r.original, r.compressed,
              Percent(r.compressed, r.original), MbPerSecond(r.original, r.encodeSeconds),
              MbPerSecond(r.original, r.decodeSeconds),
              MbPerSecond(r.original, r.plainDecodeSeconds),
              r.decodeSeconds > 0 ? r.plainDecodeSeconds / r.decodeSeconds : 0);
}

// Decodes `compressed` once with `decoder` and holds the result against
// `data`: the time of the decode, or nothing, with the failure reported, when
// it is not exact.
std::optional<double> DecodeAndCheck(const char* name, std::span<const std::uint8_t> data,
                                     const Bytes& compressed, Decoder decoder = InstallerDecoder) {
  const char* decoderName = decoder == InstallerDecoder ? "installer decoder" : "plain decoder";
  const std::optional<std::filesystem::path> inputFile = sim::HostPath(kInputPath);
  const std::optional<std::filesystem::path> outputFile = sim::HostPath(kOutputPath);
  if (!inputFile || !outputFile || !WriteHostFile(*inputFile, compressed)) {
    std::fprintf(stderr, "%s: cannot write the compressed stream to the machine folder\n", name);
    return std::nullopt;
  }
  const DecodeRun run = DecodeOnce(decoder, data.size(), compressed.size());
  if (run.produced < 0) {
    std::fprintf(stderr, "%s: cannot open %s or %s on the simulated machine\n", name, kInputPath,
                 kOutputPath);
    return std::nullopt;
  }
  if (static_cast<std::size_t>(run.produced) < data.size()) {
    std::fprintf(stderr, "%s: %s produced %lld bytes, expected %zu\n", name, decoderName,
                 static_cast<long long>(run.produced), data.size());
    return std::nullopt;
  }
  const std::optional<Bytes> decoded = ReadHostFile(*outputFile);
  if (!decoded) {
    std::fprintf(stderr, "%s: cannot read back %s\n", name, kOutputPath);
    return std::nullopt;
  }
  if (!std::equal(decoded->begin(), decoded->end(), data.begin(), data.end())) {
    std::size_t at = 0;
    while (at < decoded->size() && at < data.size() && (*decoded)[at] == data[at]) ++at;
    std::fprintf(stderr,
                 "%s: round trip through the %s differs: decoded %zu bytes, original %zu, "
                 "first difference at offset %zu\n",
                 name, decoderName, decoded->size(), data.size(), at);
    return std::nullopt;
  }
  return run.seconds;
}

// Encodes, decodes and checks one file; reports the failure and returns
// nothing when the round trip is not exact.
std::optional<Result> Measure(const char* name, const Bytes& data, int repeat) {
  Result result;
  result.original = data.size();
  result.encodeSeconds = std::numeric_limits<double>::infinity();

  Bytes compressed;
  for (int i = 0; i < repeat; ++i) {
    const Clock::time_point start = Clock::now();
    compressed = pack::EncodeLzhuf(data);
    result.encodeSeconds = std::min(result.encodeSeconds, SecondsSince(start));
  }
  result.compressed = compressed.size();

  // The installer's decoder and the plain one in turn, so that a machine
  // whose speed drifts slows both alike.
  std::vector<double> seconds[2];
  for (int i = 0; i < 2 * repeat; ++i) {
    const std::optional<double> run = DecodeAndCheck(
        name, data, compressed, i % 2 == 0 ? InstallerDecoder : bench::PlainLzhufDecode);
    if (!run) return std::nullopt;
    seconds[i % 2].push_back(*run);
  }
  result.decodeSeconds = Median(seconds[0]);
  result.plainDecodeSeconds = Median(seconds[1]);
  return result;
}

// Times the installer's check of its own file on an installer that stores
// `files`; false when the check does not find it sound.
bool MeasureInstallerCheck(const std::vector<Bytes>& files, int repeat) {
  pack::InstallerLayout layout;
  layout.title = "Benchmark";
  for (const Bytes& file : files) {
    layout.entries.push_back({file, pack::InstallerEntry::Storage::Stored, "media.bin", '_'});
  }
  const Bytes installer = pack::WriteInstallerFile(layout);
  const std::optional<std::filesystem::path> program = sim::HostPath(kInputPath);
  if (!program || !WriteHostFile(*program, installer)) {
    std::fprintf(stderr, "installer check: cannot write the installer to the machine folder\n");
    return false;
  }
  sim::SetModuleFileName(kInputPath);
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < repeat; ++i) {
    const Clock::time_point start = Clock::now();
    const InstallerFileState state = ExamineInstallerFile();
    best = std::min(best, SecondsSince(start));
    if (state != InstallerSound) {
      std::fprintf(stderr, "installer check: a sound installer was found damaged (%d)\n", state);
      return false;
    }
  }
  std::printf("\nInstaller check of its own file, best of %d\n", repeat);
  std::printf("%.2f MB installer: %.1f ms (%.0f MB/s)\n",
              static_cast<double>(installer.size()) / kBytesPerMb, best * 1000,
              MbPerSecond(installer.size(), best));
  return true;
}

// The encoder's tables (encoder_figures.h), every stream checked by the
// installer's decoder.
template <typename Corpus, std::size_t N>
bool MeasureEncoders(const Corpus (&corpus)[N], const std::vector<Bytes>& files, int repeat) {
  std::vector<bench::CorpusFile> named;
  for (std::size_t i = 0; i < files.size(); ++i) named.push_back({corpus[i].name, files[i]});
  return bench::PrintEncoderFigures(
      named, repeat,
      [](const std::string& name, std::span<const std::uint8_t> data, const Bytes& stream) {
        return DecodeAndCheck(name.c_str(), data, stream).has_value();
      });
}

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: lzhuf_bench [--size MB] [--repeat N]\n"
               "  --size MB    size of each generated file in MB (default 4)\n"
               "  --repeat N   runs of each encode and of each decoder (default 3)\n");
}

struct Options {
  double sizeMb = 4;
  int repeat = 3;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      PrintUsage(stdout);
      std::exit(0);
    }
    if ((flag != "--size" && flag != "--repeat") || i + 1 >= argc) {
      std::fprintf(stderr, "lzhuf_bench: unknown option or missing value: %s\n", argv[i]);
      return std::nullopt;
    }
    const char* value = argv[++i];
    if (flag == "--size") {
      const std::optional<double> mb = bench::NumberOf(value);
      if (!mb || !(*mb > 0) || *mb > 1024) {
        std::fprintf(stderr, "lzhuf_bench: --size wants a number of MB above 0, up to 1024\n");
        return std::nullopt;
      }
      options.sizeMb = *mb;
    } else {
      const std::optional<long> repeat = bench::WholeNumberOf(value);
      if (!repeat || *repeat < 1 || *repeat > 1000) {
        std::fprintf(stderr, "lzhuf_bench: --repeat wants a whole number from 1 to 1000\n");
        return std::nullopt;
      }
      options.repeat = static_cast<int>(*repeat);
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    PrintUsage(stderr);
    return 2;
  }
  const std::size_t size = static_cast<std::size_t>(options->sizeMb * kBytesPerMb);

  std::string folderTemplate =
      (std::filesystem::temp_directory_path() / "lzhuf_bench.XXXXXX").string();
  if (mkdtemp(folderTemplate.data()) == nullptr) {
    std::fprintf(stderr, "lzhuf_bench: cannot create a temporary folder: %s\n",
                 std::strerror(errno));
    return 1;
  }
  const std::filesystem::path folder = folderTemplate;
  sim::ResetMachine(folder);
  std::error_code error;
  std::filesystem::create_directories(*sim::HostPath("C:\\BENCH"), error);

  struct Corpus {
    const char* name;
    Bytes (*make)(std::size_t);
  };
  static constexpr Corpus kCorpus[] = {
      {"text", MakeText}, {"x86", MakeMachineCode}, {"wav", MakeWav},
      {"bmp", MakeBmp},   {"random", MakeRandom},   {"c", MakeCSource},
  };

  std::printf("LZHUF round trips, %.2f MB a file, %d runs each (encode: best, decode: median)\n",
              options->sizeMb, options->repeat);
  std::printf("%-8s %12s %12s %8s %12s %12s %12s %8s\n", "file", "original", "compressed",
              "ratio %", "encode MB/s", "decode MB/s", "plain MB/s", "speedup");
  // The whole corpus, and the text and the WAV together: a mix of the
  // matches the decoder copies fastest and the literals it is slowest at.
  Result total;
  Result textAndWav;
  const auto add = [](Result& sum, const Result& result) {
    sum.original += result.original;
    sum.compressed += result.compressed;
    sum.encodeSeconds += result.encodeSeconds;
    sum.decodeSeconds += result.decodeSeconds;
    sum.plainDecodeSeconds += result.plainDecodeSeconds;
  };
  int status = 0;
  std::vector<Bytes> files;
  for (const Corpus& entry : kCorpus) {
    const Bytes& data = files.emplace_back(entry.make(size));
    const std::optional<Result> result = Measure(entry.name, data, options->repeat);
    if (!result) {
      status = 1;
      break;
    }
    PrintRow(entry.name, *result);
    add(total, *result);
    if (std::string_view(entry.name) == "text" || std::string_view(entry.name) == "wav") {
      add(textAndWav, *result);
    }
  }
  if (status == 0) {
    PrintRow("total", total);
    PrintRow("text+wav", textAndWav);
  }
  if (status == 0 && !MeasureEncoders(kCorpus, files, options->repeat)) status = 1;
  if (status == 0 && !MeasureInstallerCheck(files, options->repeat)) status = 1;

  sim::ResetMachine(folder);  // closes anything left open
  std::filesystem::remove_all(folder, error);
  return status;
}
