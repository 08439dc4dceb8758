// The extraction of one compressed entry: fresh streams, the program file
// opened by its own path, the decoder, both files closed.
#include "decode/entry_extraction.h"

#include "decode/byte_streams.h"
#include "decode/lzhuf_decoder.h"
#include "platform/crt.h"
#include "platform/program_file.h"

int DecodeEntryToFile(HINSTANCE instance, DWORD dataOffset, DWORD decodedSize, DWORD storedSize,
                      const char* targetPath) {
  ByteSource(nullptr, 0);
  ByteSink(nullptr, 0, 0);

  std::FILE* input = OpenProgramStream(instance);
  if (input == nullptr) return 0;
  // The offset is absolute; one past what a long can hold reads nothing.
  if (dataOffset > 0x7FFFFFFF || crt::fseek(input, static_cast<long>(dataOffset), SEEK_SET) != 0) {
    crt::fseek(input, 0, SEEK_END);
  }
  std::FILE* output = crt::fopen(targetPath, "wb");
  if (output == nullptr) {
    crt::fclose(input);
    return 0;
  }
  // Sizes of 2^31 and more are negative here, and the decoder produces nothing.
  LzhufDecoder(input, output, static_cast<int>(decodedSize), storedSize);
  crt::fclose(output);
  crt::fclose(input);
  return 1;
}
