// JPEG files: libjpeg's fatal errors arrive as runtime errors once the library is left.
#include <vector>

#include "engine/core/error.h"
#include "engine/gpu/image_decode.h"
#include "fuzz/gpu/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImageFuzz_Quiet();
  std::vector<uint8_t> file(data, data + size);
  int32_t w = -1, h = -1;
  try {
    uint8_t* pixels = ReadJPEG(file.data(), file.size(), &w, &h);
    ImageFuzz_Check(pixels, w, h);
  } catch (const KXTSLException&) {
  }
  return 0;
}
