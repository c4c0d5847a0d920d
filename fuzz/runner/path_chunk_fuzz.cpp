// Fuzz target: PATH payloads from outside, read, sampled, edited and freed.
// Input: bytes 0-3 the payload offset in the image that follows (bytes 4 on); the payload runs
// to the end of the image.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/runner/paths/path.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Every segment yields at most 255 points, plus the two ends.
void CheckBounded(const CPath* p) {
  const int64_t limit = (static_cast<int64_t>(p->GetCount()) + 2) * 256 + 2;
  Check(p->ComputedCount() <= limit);
  Check(p->GetPrecision() >= 0 && p->GetPrecision() <= PATH_PRECISION_MAX);
}

void Exercise(CPath* p) {
  CheckBounded(p);
  for (float t : {0.0f, 0.1f, 0.5f, 0.99f, 1.0f, -1.0f, 2.0f, NAN}) {
    float x, y, s;
    p->GetPosition(t, &x, &y, &s);
    if (p->ComputedCount() == 0) Check(x == 0.0f && y == 0.0f && s == 100.0f);
  }
  p->SetKind(PATH_KIND_SMOOTH);
  p->SetPrecision(PATH_PRECISION_MAX);
  CheckBounded(p);
  p->Reverse();
  p->Rotate(33.0f);
  p->InsertPoint(p->GetCount() / 2, 1.0f, 2.0f, 100.0f);
  p->DeletePoint(0);
  p->Append(p);
  CheckBounded(p);
  p->GetSpeed(0.3f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1 << 14)) return 0;
  uint32_t offset;
  std::memcpy(&offset, data, 4);
  const uint8_t* image = data + 4;
  const auto imageSize = static_cast<uint32_t>(size - 4);
  const uint32_t payloadSize = offset <= imageSize ? imageSize - offset : 0;
  const bool ok = Path_LoadChunk(image, imageSize, offset, payloadSize);
  if (!ok) Check(Path_TableLength() == 0);
  const int32_t n = Path_TableLength();
  for (int32_t i = 0; i < n && i < 16; ++i) {
    if (CPath* p = Path_Find(i)) {
      Check(Path_GetName(i) != nullptr);
      Exercise(p);
    }
  }
  const int32_t copy = Path_Duplicate(0);
  if (copy >= 0) Check(Path_Find(copy)->GetCount() == Path_Find(0)->GetCount());
  Path_FreeAll();
  return 0;
}
