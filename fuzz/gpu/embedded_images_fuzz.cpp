// EMBI payloads over TPAG entries: the first 16 bytes give the TPAG and EMBI ranges; the rest of
// the input is the data image they point into. Every image read is looked up by its name and the
// fallback's page read, so what passed the checks is read whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/gpu/embedded_images.h"
#include "engine/gpu/texture_table.h"
#include "engine/platform/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    static DummyConsole sink;
    g_ErrorConsole = &sink;
    g_DebugConsole = &sink;
    return true;
  }();
  (void)quiet;
  if (size < 16) return 0;
  uint32_t ranges[4];
  std::memcpy(ranges, data, 16);
  std::vector<uint8_t> image(data + 16, data + size);  // exactly the image: reads past it are caught
  const auto imageSize = static_cast<uint32_t>(image.size());
  if (TexturePages_Load(image.data(), imageSize, 0, 0, ranges[0], ranges[1]) &&
      EmbeddedImage_LoadChunk(image.data(), imageSize, ranges[2], ranges[3])) {
    for (int32_t i = 0; i < EmbeddedImage_Count(); ++i) (void)EmbeddedImage_Find(EmbeddedImage_Get(i)->name, false);
    EmbeddedImage_FindFallback();
    (void)EmbeddedImage_FallbackTexture();
  }
  GR_Texture_FreeAll();
  return 0;
}
