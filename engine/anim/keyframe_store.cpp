// Keyframe store lookups: spans, the keyframe at a head position and the crossed ranges.
#include "engine/anim/keyframe_store.h"

#include "engine/anim/track_properties.h"
#include "engine/core/struct_object.h"

namespace {

// The largest index whose frame is <= x (inclusive) or < x, or -1.
int32_t LastIndexBefore(const IKeyframeStore& s, float x, bool inclusive) {
  int32_t lo = 0, hi = s.GetKeyframeCount();  // answer in [lo - 1, hi - 1]
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const float f = s.KeyframeAt(mid)->frame;
    if (inclusive ? f <= x : f < x) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

}  // namespace

KeyframeBase::KeyframeBase() : CSequenceBaseClass(OBJECT_KIND_KEYFRAME, "SequenceKeyframe") {
  Keyframe_InitScriptProperties(this);
}

IKeyframeStore::IKeyframeStore() : CSequenceBaseClass(OBJECT_KIND_KEYFRAME_STORE, "SequenceKeyframeStore") {
  // A plain struct: accepts members, with the shared object prototype.
  Struct_InitAsObject(this);
  className = "SequenceKeyframeStore";
  KeyframeStore_InitScriptProperties(this);
}

float IKeyframeStore::Span(int32_t i) const {
  const KeyframeBase* k = KeyframeAt(i);
  if (!k) return 0;
  if (!k->stretch) return k->length;
  const KeyframeBase* next = KeyframeAt(i + 1);
  return next ? next->frame - k->frame : kKeyframeEndless;
}

float IKeyframeStore::KeyframeLength(int32_t i, float end) const {
  const KeyframeBase* k = KeyframeAt(i);
  if (!k) return 0;
  if (!k->stretch) return k->length;
  const KeyframeBase* next = KeyframeAt(i + 1);
  return (next ? next->frame : end) - k->frame - 1.0f;
}

int32_t IKeyframeStore::SearchSpanning(float p, int32_t* lastMid) const {
  const int32_t n = GetKeyframeCount();
  *lastMid = -1;
  if (n == 0) return -1;
  auto spans = [&](int32_t i) {
    const float f = KeyframeAt(i)->frame;
    return f <= p && p < f + Span(i);
  };
  int32_t lo = 0, hi = n, mid = n / 2;
  while (mid != 0 && mid != lo) {
    if (spans(mid)) return mid;
    if (KeyframeAt(mid)->frame <= p) lo = mid;
    else hi = mid;
    mid = (lo + hi) / 2;
  }
  *lastMid = mid;
  return spans(mid) ? mid : -1;
}

int32_t IKeyframeStore::FindSpanning(float p) const {
  int32_t mid;
  return SearchSpanning(p, &mid);
}

int32_t IKeyframeStore::FindKeyframeAt(float p, float end) const {
  int32_t mid;
  const int32_t found = SearchSpanning(p, &mid);
  if (found >= 0 || mid < 0) return found;
  const KeyframeBase* k = KeyframeAt(mid);
  // The last keyframe also holds the sequence's end.
  if (mid == GetKeyframeCount() - 1 && p == end && k->frame + Span(mid) == end) return mid;
  return -1;
}

bool IKeyframeStore::FindKeyRange(float from, float to, float direction, bool includeEnd, float end,
                                  int32_t* first, int32_t* last) const {
  const int32_t n = GetKeyframeCount();
  if (n == 0) return false;
  const float lo = from < to ? from : to;
  const float hi = from < to ? to : from;
  bool loInclusive, hiInclusive;
  if (direction > 0) {
    loInclusive = true;
    hiInclusive = includeEnd && hi == end;
  } else {
    hiInclusive = true;
    loInclusive = includeEnd && lo == 0;
  }
  const float firstFrame = KeyframeAt(0)->frame;
  if (hiInclusive ? firstFrame > hi : firstFrame >= hi) return false;
  const KeyframeBase* lastKey = KeyframeAt(n - 1);
  if (!lastKey->stretch) {
    const float e = lastKey->frame + lastKey->length;
    if (e < lo || (e == lo && !loInclusive)) return false;
  }
  int32_t a = LastIndexBefore(*this, lo, true);
  if (a < 0) a = 0;
  const KeyframeBase* k = KeyframeAt(a);
  const float e = k->frame + k->length;
  if (e < lo || (e == lo && !loInclusive)) ++a;
  const int32_t b = LastIndexBefore(*this, hi, hiInclusive);
  if (b < a) return false;
  if (from <= to) {
    *first = a;
    *last = b;
  } else {
    *first = b;
    *last = a;
  }
  return true;
}

bool IKeyframeStore::FindCrossedKeyframes(int32_t mode, float rate, float length, float from, float to,
                                          float direction, int32_t firsts[2], int32_t lasts[2],
                                          bool includeEnd, bool wrapped) const {
  firsts[0] = firsts[1] = lasts[0] = lasts[1] = -1;
  bool any = false;
  auto range = [&](float a, float b, int32_t slot, float d, bool flag, float e) {
    if (FindKeyRange(a, b, d, flag, e, &firsts[slot], &lasts[slot])) any = true;
  };
  switch (mode) {
    case PLAYBACK_ONCE:
      range(from, to, 0, direction, includeEnd, length);
      break;
    case PLAYBACK_LOOP:
      if (direction > 0) {
        if (!wrapped && from <= to) {
          range(from, to, 0, direction, includeEnd, length);
        } else {
          if (!(includeEnd && from == length)) range(from, length, 0, direction, includeEnd, length);
          range(0, to, 1, direction, includeEnd, length);
        }
      } else {
        if (!wrapped && to <= from) {
          range(from, to, 0, direction, includeEnd, length);
        } else {
          if (!(includeEnd && from == 0)) range(from, 0, 0, direction, includeEnd, length);
          range(length, to, 1, direction, includeEnd, length);
        }
      }
      break;
    case PLAYBACK_PINGPONG: {
      const float step = rate > 0 ? 1.0f / rate : 0.0f;
      if (direction > 0) {
        if (!wrapped && from <= to && to - from >= 0.99f * step) {
          range(from, to, 0, direction, false, -1);
        } else {  // bounced at 0 during the update
          if (!(includeEnd && from <= 0)) range(from, 0, 0, -direction, false, -1);
          range(0, to, 1, direction, includeEnd, length);
        }
      } else {
        if (!wrapped && to <= from && from - to >= 0.99f * step) {
          range(from, to, 0, direction, false, -1);
        } else {  // bounced at the end
          if (!(includeEnd && length <= from)) range(from, length, 0, -direction, false, -1);
          range(length, to, 1, direction, includeEnd, length);
        }
      }
      break;
    }
    default:
      return false;
  }
  return any;
}
