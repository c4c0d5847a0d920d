// PSEM and PSYS chunks: the first 16 bytes give the two chunk ranges, the rest of the input is
// the data image they point into. Loaded assets have their names and lookups asked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/platform/console.h"
#include "engine/sprites/particles/particles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    static DummyConsole none;
    g_ErrorConsole = &none;
    g_ReleaseConsole = &none;
    g_DebugConsole = &none;
    return true;
  }();
  (void)quiet;
  if (size < 16 || size - 16 > 0xFFFFFFF0u) return 0;
  uint32_t head[4];
  std::memcpy(head, data, 16);
  // Exactly the image and the NUL the loader puts after it, so reads past it are caught.
  std::vector<uint8_t> image(data + 16, data + size);
  image.push_back(0);
  const auto imageSize = static_cast<uint32_t>(size - 16);
  if (PSEM_Load(image.data(), imageSize, head[0], head[1]) && PSYS_Load(image.data(), imageSize, head[2], head[3])) {
    for (int32_t i = 0; i < ParticleSystemAsset_Count(); ++i) {
      const char* name = ParticleSystemAsset_Name(i);
      if (name && ParticleSystemAsset_Find(name) < 0) __builtin_trap();
    }
  }
  ParticleAssets_Free();
  ParticleType_DestroyAll();
  return 0;
}
