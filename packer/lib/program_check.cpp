// The check of a screen saver or an uninstaller given to build: its headers
// where pe_reader finds them, then the fields that make it a 32-bit Windows
// GUI program, each refusal naming what the file is instead.
#include "packer/lib/program_check.h"

#include <cstdint>

#include "packer/lib/pe_reader.h"
#include "payload/pe_format.h"

namespace pack {

std::string ProgramProblem(const Bytes& file) {
  const PeHeaderPlaces places = FindPeHeaders(file);
  if (places.start == PeStart::NoMzHeader) return "not a program (it does not begin with MZ)";
  if (places.start == PeStart::NoPeSignature) {
    return "an MS-DOS program, not a Windows one (it has no PE signature)";
  }
  const std::uint64_t fileHeader = places.fileHeader;
  const std::uint64_t optionalHeader = places.optionalHeader;
  if (optionalHeader + pe::SubsystemField + 2 > file.size()) {
    return "a program cut short inside its headers";
  }
  const std::uint16_t magic = U16(file, optionalHeader + pe::MagicField);
  if (magic == pe::Pe32PlusMagic) return "a 64-bit program";
  const std::uint16_t machine = U16(file, fileHeader + pe::MachineField);
  if (machine != pe::MachineI386) {
    return "a program for another processor (machine " + Hex(machine) + ")";
  }
  if (magic != pe::Pe32Magic)
    return "not a PE32 program (optional header magic " + Hex(magic) + ")";
  const std::uint16_t characteristics = U16(file, fileHeader + pe::FileCharacteristicsField);
  if ((characteristics & pe::DllImage) != 0) return "a DLL, not a program";
  if ((characteristics & pe::ExecutableImage) == 0) {
    return "not a finished program (its file header does not mark it executable)";
  }
  const std::uint16_t subsystem = U16(file, optionalHeader + pe::SubsystemField);
  if (subsystem == pe::SubsystemWindowsCui) return "a console program";
  if (subsystem != pe::SubsystemWindowsGui) {
    return "a program of subsystem " + std::to_string(subsystem) + ", not a Windows GUI program";
  }
  return "";
}

}  // namespace pack
