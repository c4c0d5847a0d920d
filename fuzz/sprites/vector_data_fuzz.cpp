// The vector data reader: the first byte gives the number of page entries the sprite holds
// (0-3) and the anti-aliasing switch, the rest is the vector block. A block that reads is
// drawn frame by frame (without a device the batch only fills its staging memory), tiled, and
// has its bounds and masks asked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/draw/draw_state.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/console.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/vector_sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    static DummyConsole none;
    g_ErrorConsole = &none;
    g_ReleaseConsole = &none;
    g_DebugConsole = &none;
    return true;
  }();
  (void)quiet;
  if (size < 1) return 0;
  static TPageEntry entries[3] = {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, -1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1},
                                  {2, 2, 8, 8, 0, 0, 8, 8, 8, 8, 7}};
  CSprite s;
  const int32_t pages = data[0] & 3;
  if (pages > 0) {
    s.pageEntries = static_cast<TPageEntry**>(VN_ALLOC_CLEAR(sizeof(TPageEntry*) * 3));
    for (int32_t i = 0; i < pages; ++i) s.pageEntries[i] = &entries[i];
    s.pageEntryArrayCount = pages;
  }
  s.vectorFromRecord = (data[0] & 8) != 0;
  // Exactly the block, so reads past it are caught.
  std::vector<uint8_t> block(data + 1, data + size);
  if (s.LoadVectorData(block.data(), block.size(), 3, 4, nullptr)) {
    s.kind = SPRITE_KIND_VECTOR;
    g_DrawSwitches.swfAntialias = (data[0] & 4) != 0;
    const int32_t frames = s.frameCount < 8 ? s.frameCount : 8;
    for (int32_t f = -1; f <= frames; ++f) {
      delete s.GetFrameBounds(f);
      s.GetMask(f);
      s.DrawVectorFrame(f, s.originX, s.originY, 10, 20, 1.5f, -2, 30, 0xFFFFFF, 0.5f);
    }
    s.DrawVectorTiled(0, 0, 0, 1, 1, true, true, 0, 0, 16, 16, 0xFFFFFF, 1);
    VertexBuilder_Flush();
  }
  s.Clear();
  GR_Texture_FreeAll();
  return 0;
}
