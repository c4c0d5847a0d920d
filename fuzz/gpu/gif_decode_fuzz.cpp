// GIF files: the first frame through its colour map.
#include <vector>

#include "engine/gpu/image_decode.h"
#include "fuzz/gpu/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImageFuzz_Quiet();
  std::vector<uint8_t> file(data, data + size);
  int32_t w = -1, h = -1;
  uint8_t* pixels = ReadGIF(file.data(), file.size(), &w, &h);
  ImageFuzz_Check(pixels, w, h);
  return 0;
}
