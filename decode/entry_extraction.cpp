// The extraction of one compressed entry: fresh streams, the program file
// opened by its own path, the decoder, both files closed, and what could not
// be written whole removed.
#include "decode/entry_extraction.h"

#include "decode/byte_streams.h"
#include "decode/lzhuf_decoder.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/program_file.h"

namespace {

// The decoder counts in a signed 32-bit number.
constexpr DWORD LargestDecodedSize = 0x7FFFFFFF;

}  // namespace

int DecodeEntryToFile(HINSTANCE instance, DWORD dataOffset, DWORD decodedSize, DWORD storedSize,
                      const char* targetPath) {
  ByteSource(nullptr, 0);
  ByteSink(nullptr, 0, 0);
  if (decodedSize > LargestDecodedSize || dataOffset > 0x7FFFFFFF) return 0;

  std::FILE* input = OpenProgramStream(instance);
  if (input == nullptr) return 0;
  if (crt::fseek(input, static_cast<long>(dataOffset), SEEK_SET) != 0) {
    crt::fclose(input);
    return 0;
  }
  std::FILE* output = crt::fopen(targetPath, "wb");
  if (output == nullptr) {
    crt::fclose(input);
    return 0;
  }
  const int produced = LzhufDecoder(input, output, static_cast<int>(decodedSize), storedSize);
  const bool whole = produced >= static_cast<int>(decodedSize) && !ByteStreamsFailed();
  // The close writes what the stream still buffers: it can fail too.
  const bool closed = crt::fclose(output) == 0;
  crt::fclose(input);
  if (whole && closed) return 1;
  DeleteFileA(targetPath);
  return 0;
}
