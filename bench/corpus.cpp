// The corpus generators. Each has a Random of its own, seeded with a
// constant, so that a change to one leaves the others' bytes alone.
#include "bench/corpus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <numbers>
#include <string>
#include <string_view>

#include "bench/bench_support.h"
#include "packer/lib/bytes.h"

namespace bench {

using pack::AppendText;
using pack::AppendU16;
using pack::AppendU32;
using pack::Bytes;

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

Bytes MakeRandom(std::size_t size) {
  Random random(0x5EED'0005);
  Bytes out(size);
  for (std::uint8_t& byte : out) byte = random.Byte();
  return out;
}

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

}  // namespace bench
