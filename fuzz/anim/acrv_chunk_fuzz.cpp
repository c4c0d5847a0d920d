// Fuzz target: ACRV payloads from outside, read, evaluated on every channel and freed.
// Input: bytes 0-3 the payload offset in the image that follows (bytes 4 on); the payload runs
// to the end of the image.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/anim/anim_curve.h"
#include "engine/anim/sequence.h"
#include "engine/core/gc.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t offset;
  std::memcpy(&offset, data, 4);
  const uint8_t* image = data + 4;
  const size_t imageSize = size - 4;
  if (offset > imageSize) return 0;
  GC_SetMultithreaded(false);
  ACRV_Load(image + offset, imageSize - offset, image, imageSize);
  Check(AnimCurveTable_Count() <= AnimCurveTable_LoadedCount());
  for (int32_t i = 0; i < AnimCurveTable_LoadedCount() + 1; ++i) {
    CAnimCurve* curve = AnimCurveTable_Get(i);
    if (!curve) continue;
    for (CAnimCurveChannel* c : curve->channels) {
      for (float x : {0.0f, 0.25f, 1.0f, -1.0f, NAN}) AnimCurveChannel_Evaluate(c, x);
      Check(c->cache.size() <= static_cast<size_t>(kCurveMaxSamples));
      c->SetType((c->type + 1) % 3);
      AnimCurveChannel_Evaluate(c, 0.5f);
      Check(c->cache.size() <= static_cast<size_t>(kCurveMaxSamples));
    }
  }
  SequenceManager_ClearAll();
  GC_CollectAll();
  return 0;
}
