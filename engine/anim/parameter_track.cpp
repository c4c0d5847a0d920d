// Parameter tracks: per-channel sample caches from keys and curves, and sampling them at a head
// position; the image index of a sprite-frames track.
#include <algorithm>

#include "engine/anim/sequence.h"
#include "engine/platform/console.h"

namespace {

// Appends the curve channel's samples, spread over [keyStart, keyStart + keyLength].
void SampleCurveInto(CAnimCurveChannel* channel, std::vector<ChannelSample>* out, float keyStart, float keyLength,
                     float valueScale) {
  if (AnimCurveChannel_NeedsRebuild(channel)) {
    AnimCurveChannel_Rebuild(channel);
    AnimCurveChannel_StampRebuilt(channel);
  }
  for (const CurveSample& s : channel->cache) out->push_back({keyLength * s.x + keyStart, valueScale * s.y});
}

// The key of channel c, or the first key where the keyframe has none for c (a real track only
// when that key has a curve).
template <class T>
T* KeyFor(const Keyframe<T>* k, int32_t c, bool firstNeedsCurve) {
  if (T* key = k->Key(c)) return key;
  T* first = k->FirstKey();
  if (!first) return nullptr;
  if (firstNeedsCurve && !first->Curve() && first->curveIndex == -1) return nullptr;
  return first;
}

template <class T, class ValueOf>
void BuildCache(CSequenceParameterTrack* track, const CKeyFrameStore<T>* store, int32_t c, float length,
                bool firstNeedsCurve, float valueScale, ValueOf valueOf) {
  std::vector<ChannelSample>& out = track->ChannelCache(c);
  out.clear();
  track->cachedSampleCounts[static_cast<size_t>(c)] = 0;
  if (!store) return;
  const int32_t n = store->GetKeyframeCount();
  for (int32_t i = 0; i < n; ++i) {
    const Keyframe<T>* k = store->Get(i);
    T* key = KeyFor(k, c, firstNeedsCurve);
    if (!key) continue;
    const Keyframe<T>* next = store->Get(i + 1);
    CAnimCurve* curve = nullptr;
    if (key->embedded && key->embeddedCurve) {
      curve = key->embeddedCurve;
    } else if (key->curveIndex != -1) {
      curve = AnimCurveTable_Get(key->curveIndex);
      if (!curve) {
        g_DebugConsole->Output("Could not find anim curve.\n");
        continue;
      }
    }
    const float value = valueOf(key, c);
    if (curve) {
      float span = k->length;
      if (k->stretch) {
        if (next) {
          span = std::max(span, next->frame - k->frame);
        } else {
          if (length + 1 <= 0) continue;
          span = length + 1 - k->frame;
        }
      }
      if (curve->channels.empty()) continue;
      const size_t ch = std::min(static_cast<size_t>(c), curve->channels.size() - 1);
      if (CAnimCurveChannel* channel = curve->channels[ch]) SampleCurveInto(channel, &out, k->frame, span, valueScale);
      continue;
    }
    out.push_back({k->frame, value});
    if (k->stretch) {
      if (next) {
        if (next->frame - k->frame > 1) out.push_back({next->frame, value});
      } else if (length + 1 - k->frame > 1) {
        out.push_back({length + 1, value});
      }
    } else if (k->length > 1) {
      out.push_back({k->frame + k->length, value});
    }
  }
  track->cachedSampleCounts[static_cast<size_t>(c)] = static_cast<int32_t>(out.size());
}

// Byte c of a packed colour: 0 alpha, 1 red, 2 green, 3 blue.
float ColourByte(int32_t colour, int32_t c) {
  static constexpr int kShift[4] = {24, 0, 8, 16};
  const uint32_t bits = static_cast<uint32_t>(colour);
  return static_cast<float>((bits >> kShift[c & 3]) & 0xff) / 255.0f;
}

}  // namespace

bool CSequenceParameterTrack::IsStoreChangedSince(int32_t stamp) {
  IKeyframeStore* s = GetKeyframeStore();
  return s && s->IsChangedSince(stamp);
}

int32_t CSequenceParameterTrack::GetStoreChangeStamp() const {
  IKeyframeStore* s = GetKeyframeStore();
  return s ? s->changeStamp : -1;
}

std::vector<ChannelSample>& CSequenceParameterTrack::ChannelCache(int32_t c) {
  if (c >= cachedChannelCount) {
    cachedChannelCount = c + 1;
    cachedSampleCounts.resize(static_cast<size_t>(cachedChannelCount), -1);
    cachedSamples.resize(static_cast<size_t>(cachedChannelCount));
  }
  return cachedSamples[static_cast<size_t>(c)];
}

CSequenceRealTrack::CSequenceRealTrack()
    : CSequenceParameterTrack(TRACK_REAL, "SequenceRealTrack"), keyframeStore(new CKeyFrameStore<CRealTrackKey>()) {
  GC_WriteBarrier(this, keyframeStore);
}

void CSequenceRealTrack::BuildChannelCache(int32_t c, float length) {
  BuildCache(this, keyframeStore, c, length, true, 1.0f, [](const CRealTrackKey* k, int32_t) { return k->value; });
}

bool CSequenceRealTrack::EvaluateCurve(int32_t channel, float head, float length, double* out) {
  if (!SequenceTrack_IsEnabled(this) || !keyframeStore || keyframeStore->GetKeyframeCount() == 0) return false;
  float v;
  if (!SampleChannel(this, channel, head, length, &v)) return false;
  *out = v;
  return true;
}

CSequenceColorTrack::CSequenceColorTrack()
    : CSequenceParameterTrack(TRACK_COLOUR, "SequenceColourTrack"),
      keyframeStore(new CKeyFrameStore<CColorTrackKey>()) {
  GC_WriteBarrier(this, keyframeStore);
}

void CSequenceColorTrack::BuildChannelCache(int32_t c, float length) {
  BuildCache(this, keyframeStore, c, length, false, 1.0f / 255.0f,
             [](const CColorTrackKey* k, int32_t ch) { return ColourByte(k->colour, ch); });
}

bool CSequenceColorTrack::EvaluateColour(float head, float length, uint32_t* colour) {
  if (!SequenceTrack_IsEnabled(this) || !keyframeStore || keyframeStore->GetKeyframeCount() == 0) return false;
  uint32_t bytes[4];
  for (int32_t c = 0; c < 4; ++c) {
    float v;
    if (!SampleChannel(this, c, head, length, &v)) return false;
    // A negative result wraps to a large unsigned value and so also saturates.
    const auto b = static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f));
    bytes[c] = b < 255 ? b : 255;
  }
  *colour = bytes[0] << 24 | bytes[3] << 16 | bytes[2] << 8 | bytes[1];
  return true;
}

bool CSequenceColorTrack::EvaluateCurve(int32_t /*channel*/, float head, float length, double* out) {
  uint32_t colour;
  if (!EvaluateColour(head, length, &colour)) return false;
  *out = colour;
  return true;
}

bool SampleChannel(CSequenceParameterTrack* track, int32_t c, float p, float length, float* out) {
  if (!out || c < 0) return false;
  bool rebuild = c >= track->cachedChannelCount || track->cachedSampleCounts[static_cast<size_t>(c)] == 0;
  if (!rebuild && track->refreshStamp < SequenceChange_Counter()) {
    rebuild = track->IsStoreChangedSince(track->changeStamp);
    track->refreshStamp = SequenceChange_Counter();
  }
  if (rebuild) {
    for (int32_t i = 0; i < std::max(track->cachedChannelCount, c + 1); ++i) {
      if (i < track->cachedChannelCount && track->cachedSampleCounts[static_cast<size_t>(i)] == -1) continue;
      track->BuildChannelCache(i, length);
    }
    track->changeStamp = std::max(track->changeStamp, track->GetStoreChangeStamp());
  }
  // A slot made for a lower channel but never filled is built when first asked for.
  if (track->cachedSampleCounts[static_cast<size_t>(c)] == -1) track->BuildChannelCache(c, length);
  const std::vector<ChannelSample>& s = track->cachedSamples[static_cast<size_t>(c)];
  const int32_t n = static_cast<int32_t>(s.size());
  if (n == 0) return false;
  if (p < s[0].time) {
    *out = s[0].value;
    return true;
  }
  if (p > s[static_cast<size_t>(n - 1)].time) {
    *out = s[static_cast<size_t>(n - 1)].value;
    return true;
  }
  int32_t lo = 0, hi = n, mid = n / 2;
  while (mid != lo) {
    if (s[static_cast<size_t>(mid)].time <= p) lo = mid;
    else hi = mid;
    mid = (lo + hi) / 2;
  }
  (void)hi;
  const ChannelSample& a = s[static_cast<size_t>(mid)];
  if (track->interpolation && mid != n - 1) {
    const ChannelSample& b = s[static_cast<size_t>(mid + 1)];
    const float g = b.time - a.time > 0 ? (p - a.time) / (b.time - a.time) : 0.0f;
    *out = (1 - g) * a.value + g * b.value;
  } else {
    *out = a.value;
  }
  return true;
}

float SpriteFramesTrack_GetFrameAt(const CSequenceSpriteFramesTrack* track, float p) {
  const CKeyFrameStore<CSpriteFramesTrackKey>* store = track->keyframeStore;
  const int32_t i = store->FindSpanning(p);
  if (i < 0) return -1;
  const Keyframe<CSpriteFramesTrackKey>* k = store->Get(i);
  const Keyframe<CSpriteFramesTrackKey>* next = store->Get(i + 1);
  const CSpriteFramesTrackKey* kk = k->FirstKey();
  const CSpriteFramesTrackKey* nk = next ? next->FirstKey() : nullptr;
  if (kk && nk) {
    const auto i0 = static_cast<float>(kk->imageIndex), i1 = static_cast<float>(nk->imageIndex);
    return i0 + (p - k->frame) / (next->frame - k->frame) * (i1 - i0);
  }
  if (kk) {
    float end = k->frame + k->length;
    if (k->length == 0) end += 1;
    return static_cast<float>(kk->imageIndex) + (p - k->frame) / (end - k->frame);
  }
  return nk ? static_cast<float>(nk->imageIndex) : -1.0f;
}
