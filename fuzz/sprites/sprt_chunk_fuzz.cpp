// SPRT records: the first 20 bytes give the SPRT and TPAG ranges and the format flag, the rest
// of the input is the data image they point into. Loaded sprites have every frame's mask read
// bit by bit, and their frame queries asked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/gpu/bitmap.h"
#include "engine/platform/console.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    static DummyConsole none;
    g_ErrorConsole = &none;
    g_ReleaseConsole = &none;
    g_DebugConsole = &none;
    return true;
  }();
  (void)quiet;
  if (size < 20 || size - 20 > 0xFFFFFFF0u) return 0;
  uint32_t head[5];
  std::memcpy(head, data, 20);
  // Exactly the image and the NUL the loader puts after it, so reads past it are caught.
  std::vector<uint8_t> image(data + 20, data + size);
  image.push_back(0);
  const auto imageSize = static_cast<uint32_t>(size - 20);
  if (Sprite_LoadChunk(image.data(), imageSize, head[0], head[1], head[2], head[3], (head[4] & 1) != 0)) {
    for (int32_t i = 0; i < Sprite_Count(); ++i) {
      CSprite* s = Sprite_Get(i);
      if (!s) continue;
      s->CollisionInfo();
      const int32_t frames = s->frameCount < 8 ? s->frameCount : 8;
      for (int32_t f = -1; f <= frames; ++f) {
        delete s->GetFrameBounds(f);
        s->GetFramePageEntry(f);
        const uint8_t* mask = s->GetMask(f);
        if (!mask || static_cast<int64_t>(s->width) * s->height > 65536) continue;
        int32_t set = 0;
        for (int32_t y = 0; y < s->height; ++y)
          for (int32_t x = 0; x < s->width; ++x) set += s->MaskBitSet(x, y, mask);
        (void)set;
      }
    }
    (void)Sprite_FindByName("spr");
  }
  Sprite_FreeAll();
  return 0;
}
