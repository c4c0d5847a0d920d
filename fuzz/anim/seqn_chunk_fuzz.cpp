// Fuzz target: SEQN payloads and sprite-embedded sequences from outside, read, walked and freed.
// Input: bytes 0-3 an offset into the image that follows (bytes 4 on). With the top bit clear
// it is where the SEQN payload starts (running to the end of the image); with it set, the rest
// is where a sprite's embedded sequence starts.
#include <cstdint>
#include <cstring>

#include "engine/anim/seqn_load.h"
#include "engine/anim/sequence.h"
#include "engine/core/gc.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Every list is well formed: back is reached from front, parents are right, depth is bounded.
int32_t Walk(const TrackList& list, CSequenceBaseTrack* parent, int32_t depth) {
  Check(depth <= kSequenceMaxTrackDepth);
  int32_t count = 0;
  CSequenceBaseTrack* last = nullptr;
  for (CSequenceBaseTrack* t = list.front; t; t = t->next) {
    Check(t->parent == parent);
    Check(t->previous == last);
    if (IKeyframeStore* store = SequenceTrack_GetKeyframeStore(t))
      for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) Check(store->KeyframeAt(i) != nullptr);
    count += 1 + Walk(t->children, t, depth + 1);
    last = t;
  }
  Check(list.back == last);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t word;
  std::memcpy(&word, data, 4);
  const bool embedded = (word & 0x80000000u) != 0;
  const uint32_t offset = word & 0x7fffffffu;
  const uint8_t* image = data + 4;
  const size_t imageSize = size - 4;
  if (offset > imageSize) return 0;
  GC_SetMultithreaded(false);
  if (embedded) {
    CSequence* s = SequenceManager_CreateSequence();
    const bool ok = Sequence_ReadEmbedded(s, image, imageSize, offset, imageSize);
    Check(ok || s->tracks.front == nullptr);
  } else {
    SEQN_Load(image + offset, imageSize - offset, image, imageSize);
  }
  for (int32_t i = 0;; ++i) {
    CSequence* s = SequenceManager_GetSequence(i);
    if (!s) break;
    Walk(s->tracks, nullptr, 0);
    for (int32_t k = 0; k < s->messageEventKeyframes->GetKeyframeCount(); ++k)
      Check(s->messageEventKeyframes->Get(k)->length == 0);
    for (auto& [event, fn] : s->eventScripts) Check(event >= 0 && event < 7);
    Sequence_GetObjects(s);
  }
  SequenceManager_ClearAll();
  GC_CollectAll();
  return 0;
}
