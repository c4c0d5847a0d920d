// BGND payloads: the first 28 bytes give the TXTR, TPAG and BGND ranges and the new-format flag;
// the rest of the input is the data image they point into. Every loaded tileset's frame table
// is read through its tile look-up, so a record that passed the checks is read whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/draw/background.h"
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
  if (size < 28) return 0;
  uint32_t ranges[7];
  std::memcpy(ranges, data, 28);
  std::vector<uint8_t> image(data + 28, data + size);  // exactly the image: reads past it are caught
  const uint32_t imageSize = static_cast<uint32_t>(image.size());
  if (TexturePages_Load(image.data(), imageSize, ranges[0], ranges[1], ranges[2], ranges[3]) &&
      Background_LoadChunk(image.data(), imageSize, ranges[4], ranges[5], (ranges[6] & 1) != 0)) {
    uint64_t sum = 0;
    for (int32_t i = 0; i < Background_Count(); ++i) {
      const CBackground* b = Background_Get(i);
      if (!b) continue;
      (void)Background_GetName(i);
      for (int64_t t = -1; t <= b->tile_count && t < 4096; ++t)
        for (int64_t f = -1; f <= b->frame_count && f < 64; ++f) sum += b->FrameTile(t, f);
    }
    (void)sum;
  }
  Background_FreeAll();
  TexturePages_Forget();
  GR_Texture_FreeAll();
  return 0;
}
