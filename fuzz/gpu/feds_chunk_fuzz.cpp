// FEDS payloads: the first 8 bytes give the chunk's offset and size; the rest of the input is
// the data image they point into. Every description that loads is read back with its defaults.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/gpu/effects.h"
#include "engine/platform/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    static DummyConsole sink;
    g_ErrorConsole = &sink;
    g_DebugConsole = &sink;
    return true;
  }();
  (void)quiet;
  if (size < 8) return 0;
  uint32_t range[2];
  std::memcpy(range, data, 8);
  std::vector<uint8_t> image(data + 8, data + size);  // exactly the image: reads past it are caught
  if (Effects_LoadChunk(image.data(), static_cast<uint32_t>(image.size()), range[0], range[1])) {
    for (const EffectInfo* info : Effects_All())
      for (const EffectParam& p : info->params) {
        double sum = 0;
        for (double d : p.defaults) sum += d;
        for (const std::string& t : p.samplerDefaults) sum += static_cast<double>(t.size());
        (void)sum;
      }
  }
  Effects_Clear();
  return 0;
}
