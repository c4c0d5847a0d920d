// PNG files: the header read and the full decode to RGBA.
#include <vector>

#include "engine/gpu/image_decode.h"
#include "fuzz/gpu/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImageFuzz_Quiet();
  std::vector<uint8_t> file(data, data + size);  // exactly the input: reads past it are caught
  int32_t w = -1, h = -1;
  ReadPNG_GetSize(file.data(), file.size(), &w, &h);
  PngDecoder d;
  d.data = file.data();
  d.size = file.size();
  if (ReadPNG(&d)) ImageFuzz_Check(d.pixels, d.width, d.height);
  return 0;
}
