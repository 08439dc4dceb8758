// What the packer takes for the screen saver and the uninstaller: a PE32 GUI
// program for i386, and what it says of every other file.
#include "packer/lib/program_check.h"

#include <gtest/gtest.h>

#include <string>

#include "packer/lib/pe_image_writer.h"
#include "support/machine_fixture.h"

namespace {

using pack::Bytes;

Bytes Program() {
  pack::PeLayout layout;
  layout.sectionsBefore.push_back({".text", Bytes(64, 0xC3)});
  return pack::WritePeImage(layout);
}

constexpr std::size_t kFileHeader = pack::kPeImageNtHeadersOffset + pe::SignatureSize;
constexpr std::size_t kOptionalHeader = kFileHeader + pe::FileHeaderSize;

TEST(ProgramCheckTest, TellsWhatAFileIsInstead) {
  const struct {
    const char* why;
    std::size_t at;  // a u16 field to set, or 0 to leave the program as it is
    std::uint16_t value;
    const char* problem;
  } cases[] = {
      {"a GUI program", 0, 0, ""},
      {"a console program", kOptionalHeader + pe::SubsystemField, pe::SubsystemWindowsCui,
       "a console program"},
      {"a native program", kOptionalHeader + pe::SubsystemField, 1, "a program of subsystem 1"},
      {"a 64-bit program", kOptionalHeader + pe::MagicField, pe::Pe32PlusMagic, "a 64-bit program"},
      {"for another processor", kFileHeader + pe::MachineField, 0x01C4,
       "a program for another processor (machine 0x1C4)"},
      {"a DLL", kFileHeader + pe::FileCharacteristicsField,
       pe::ExecutableImage | pe::Machine32Bit | pe::DllImage, "a DLL, not a program"},
      {"an object file", kFileHeader + pe::FileCharacteristicsField, pe::Machine32Bit,
       "not a finished program"},
      {"no PE signature", pack::kPeImageNtHeadersOffset, 0x454E, "an MS-DOS program"},
  };
  for (const auto& c : cases) {
    Bytes file = Program();
    if (c.at != 0) pack::PutU16(file, c.at, c.value);
    EXPECT_EQ(pack::ProgramProblem(file).find(c.problem), 0u)
        << c.why << ": " << pack::ProgramProblem(file);
    if (c.at == 0) {
      EXPECT_EQ(pack::ProgramProblem(file), "") << c.why;
    }
  }
}

TEST(ProgramCheckTest, FilesThatAreNoProgramsOrCutShort) {
  Bytes cut = Program();
  cut.resize(kOptionalHeader + pe::SubsystemField);
  Bytes farSignature = Program();
  pack::PutU32(farSignature, pe::LfanewField, 0xFFFFFFF0);
  const struct {
    const char* why;
    Bytes file;
    const char* problem;
  } cases[] = {
      {"a text", test::BytesOf("Aquarium, a screen saver of fish.\r\n"), "not a program"},
      {"empty", {}, "not a program"},
      {"two bytes of MZ", test::BytesOf("MZ"), "not a program"},
      {"cut inside the optional header", cut, "a program cut short inside its headers"},
      {"signature past the end", farSignature, "an MS-DOS program"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pack::ProgramProblem(c.file).find(c.problem), 0u)
        << c.why << ": " << pack::ProgramProblem(c.file);
  }
}

}  // namespace
