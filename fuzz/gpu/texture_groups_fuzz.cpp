// TGIN and FEDS payloads: the first 16 bytes give the TGIN and FEDS ranges; the rest of the
// input is the data image they point into. Every group read is looked up by name and every
// effect description made into its record, so what passed the checks is read whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/gpu/effects.h"
#include "engine/gpu/texture_groups.h"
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
  const uint32_t imageSize = static_cast<uint32_t>(image.size());
  if (TextureGroup_LoadChunk(image.data(), imageSize, ranges[0], ranges[1])) {
    for (int32_t i = 0; i < TextureGroup_Count(); ++i) {
      const TextureGroupRecord* g = TextureGroup_Get(i);
      int32_t found = -1;
      TextureGroup_FindByName(g->base.name, &found);
      (void)TextureGroup_GetStatus(i);
    }
  }
  if (Effects_LoadChunk(image.data(), imageSize, ranges[2], ranges[3])) (void)Effects_GetInfo("_filter_x");
  TextureGroup_FreeAll();
  Effects_Clear();
  return 0;
}
