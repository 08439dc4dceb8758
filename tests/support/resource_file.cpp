// A .res file is a run of entries, each 4-aligned: the data size, the header
// size, the type and the name (each 0xFFFF and a number, or a UTF-16 text),
// a data version, flags, the language, a version and characteristics; then
// the data.
#include "support/resource_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "packer/lib/bytes.h"
#include "packer/lib/pe_reader.h"
#include "runner/program_resources.h"

namespace test {

namespace {

// A type or name field at `at`; moves `at` past it.
pack::ResourceId Identifier(const pack::Bytes& bytes, std::size_t& at) {
  if (pack::U16(bytes, at) == 0xFFFF) {
    const std::uint16_t number = pack::U16(bytes, at + 2);
    at += 4;
    return number;
  }
  std::u16string units;
  for (; pack::U16(bytes, at) != 0; at += 2) units += static_cast<char16_t>(pack::U16(bytes, at));
  at = static_cast<std::size_t>(pack::AlignUp(at + 2, 4));
  return pack::Utf8FromUtf16(units, "a .res name");
}

}  // namespace

std::vector<pack::Resource> ReadResourceFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const pack::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.empty()) throw std::runtime_error("cannot read " + path.string());
  std::vector<pack::Resource> resources;
  std::size_t at = 0;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t dataSize = pack::U32(bytes, at);
    const std::uint32_t headerSize = pack::U32(bytes, at + 4);
    std::size_t field = at + 8;
    pack::Resource resource;
    resource.type = Identifier(bytes, field);
    resource.name = Identifier(bytes, field);
    resource.language = pack::U16(bytes, field + 6);
    const std::size_t data = at + headerSize;
    if (data + dataSize > bytes.size()) {
      throw std::runtime_error(path.string() + ": an entry at " + std::to_string(at) +
                               " runs past the end");
    }
    resource.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(data),
                         bytes.begin() + static_cast<std::ptrdiff_t>(data + dataSize));
    if (resource.type != pack::ResourceId{std::uint16_t{0}}) resources.push_back(resource);
    at = static_cast<std::size_t>(pack::AlignUp(data + dataSize, 4));
  }
  return resources;
}

std::vector<pack::Resource> InstallerResources() {
  return ReadResourceFile(INSTALLER_RES_PATH);
}

void LoadInstallerResources() {
  run::LoadProgramResources(InstallerResources());
}

}  // namespace test
