// Fuzz target: compressed sounds decoded whole, which must give either nothing or whole frames
// of mono or stereo within the decode cap, never more than the stream's length promised.
#include <cstdint>

#include "engine/audio/ogg/ogg_decode.h"
#include "engine/core/memory_manager.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OggPcm pcm;
  if (!Ogg_DecodeWhole(data, size, "fuzz", &pcm)) {
    Check(pcm.data == nullptr);
    return 0;
  }
  Check(pcm.data != nullptr);
  Check(pcm.channels == 1 || pcm.channels == 2);
  Check(pcm.rate > 0);
  Check(pcm.bytes >= 0 && pcm.bytes <= pcm.expected && pcm.expected <= kOggMaxDecodedBytes);
  Check(pcm.bytes % (2 * pcm.channels) == 0);
  MemoryManager_Free(pcm.data);
  return 0;
}
