// Keyframe stores: keyframes sorted by frame, each with a length, a stretch and a disabled flag
// and a map from channel number to key; insertion in order, lookup at a head position and the
// ranges a moving head crossed.
#pragma once
#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/anim/anim_curve.h"
#include "engine/anim/track_keys.h"
#include "engine/core/gc.h"

// The span of the last stretched keyframe: it has no end.
constexpr float kKeyframeEndless = 3.4028235e38f;

constexpr int32_t PLAYBACK_ONCE = 0;
constexpr int32_t PLAYBACK_LOOP = 1;
constexpr int32_t PLAYBACK_PINGPONG = 2;

class KeyframeBase : public CSequenceBaseClass {
 public:
  KeyframeBase();  // with the keyframe's script properties
  // The keys by ascending channel number.
  virtual std::vector<CTrackKeyBase*> Keys() const = 0;
  // Only keys of this keyframe's own class may enter its channel map: evaluation reads them
  // as that class.
  virtual bool AcceptsKey(const CTrackKeyBase* key) const = 0;
  // The channel map cleared, then each key entered under its own channel (a later one wins).
  virtual void ReplaceKeys(const std::vector<CTrackKeyBase*>& keys) = 0;
  float frame = 0;
  float length = 0;
  bool stretch = false;
  bool disabled = false;
};

template <class T>
using KeyChannelMap = std::map<int32_t, T*>;

template <class T>
class Keyframe : public KeyframeBase {
 public:
  bool Mark(uint32_t* bitmap, int32_t bitCount) override {
    if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
    for (auto& [ch, key] : channels) Sequence_QueueMark(key);
    return true;
  }
  void RefreshCache() override {
    const int32_t start = changeStamp;
    for (auto& [ch, key] : channels)
      if (key && key->IsChangedSince(start) && key->changeStamp > changeStamp) changeStamp = key->changeStamp;
    if constexpr (std::is_same_v<T, CRealTrackKey>) {
      // Curves of the table named by the keys; embedded curves are not asked.
      for (auto& [ch, key] : channels) {
        CAnimCurve* curve = key ? AnimCurveTable_Get(key->curveIndex) : nullptr;
        if (curve && curve->IsChangedSince(start) && curve->changeStamp > changeStamp)
          changeStamp = curve->changeStamp;
      }
    }
  }
  std::vector<CTrackKeyBase*> Keys() const override {
    std::vector<CTrackKeyBase*> out;
    for (auto& [ch, key] : channels)
      if (key) out.push_back(key);
    return out;
  }
  bool AcceptsKey(const CTrackKeyBase* key) const override { return dynamic_cast<const T*>(key) != nullptr; }
  void ReplaceKeys(const std::vector<CTrackKeyBase*>& keys) override {
    channels.clear();
    for (CTrackKeyBase* key : keys) {
      channels[key->channel] = static_cast<T*>(key);
      GC_WriteBarrier(this, key);
    }
    MarkChanged();
  }
  T* Key(int32_t channel) const {
    auto it = channels.find(channel);
    return it == channels.end() ? nullptr : it->second;
  }
  T* FirstKey() const {
    for (auto& [ch, key] : channels)
      if (key) return key;
    return nullptr;
  }

  KeyChannelMap<T> channels;
};

class IKeyframeStore : public CSequenceBaseClass {
 public:
  IKeyframeStore();
  virtual int32_t GetKeyframeCount() const = 0;
  virtual KeyframeBase* KeyframeAt(int32_t i) const = 0;
  // Only keyframes of this store's own key class may enter it.
  virtual bool AcceptsKeyframe(const KeyframeBase* keyframe) const = 0;
  // The store then holds exactly these keyframes, in this order.
  virtual void ReplaceKeyframes(const std::vector<KeyframeBase*>& keyframes) = 0;

  // The span of keyframe i (stretched: to the next frame, or endless when last).
  float Span(int32_t i) const;
  // 0 outside the store; the length; for a stretched one the next frame (or end) - frame - 1.
  float KeyframeLength(int32_t i, float end) const;
  // The index of the keyframe spanning p, the last one also at p == end; else -1.
  int32_t FindKeyframeAt(float p, float end) const;
  // As FindKeyframeAt without the end rule.
  int32_t FindSpanning(float p) const;
  bool FindKeyRange(float from, float to, float direction, bool includeEnd, float end, int32_t* first,
                    int32_t* last) const;
  // Up to two index ranges a head move crossed, by playback mode; every output -1 first.
  bool FindCrossedKeyframes(int32_t mode, float rate, float length, float from, float to, float direction,
                            int32_t firsts[2], int32_t lasts[2], bool includeEnd, bool wrapped) const;

 private:
  // The binary search shared by both lookups; *lastMid is where it stopped (-1 when empty).
  int32_t SearchSpanning(float p, int32_t* lastMid) const;
};

template <class T>
class CKeyFrameStore : public IKeyframeStore {
 public:
  int32_t GetKeyframeCount() const override { return static_cast<int32_t>(keyframes.size()); }
  KeyframeBase* KeyframeAt(int32_t i) const override {
    return i >= 0 && i < GetKeyframeCount() ? keyframes[static_cast<size_t>(i)] : nullptr;
  }
  bool AcceptsKeyframe(const KeyframeBase* keyframe) const override {
    return dynamic_cast<const Keyframe<T>*>(keyframe) != nullptr;
  }
  void ReplaceKeyframes(const std::vector<KeyframeBase*>& list) override {
    keyframes.clear();
    for (KeyframeBase* k : list) {
      keyframes.push_back(static_cast<Keyframe<T>*>(k));
      GC_WriteBarrier(this, k);
    }
    MarkChanged();
  }
  bool Mark(uint32_t* bitmap, int32_t bitCount) override {
    if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
    for (Keyframe<T>* k : keyframes) Sequence_QueueMark(k);
    return true;
  }
  void RefreshCache() override {
    const int32_t start = changeStamp;
    for (Keyframe<T>* k : keyframes)
      if (k->IsChangedSince(start) && k->changeStamp > changeStamp) changeStamp = k->changeStamp;
  }

  // Refused (false, channels left with the caller) when a keyframe has exactly this frame.
  bool AddKeyframe(float frame, float length, bool stretch, bool disabled, KeyChannelMap<T>&& channels) {
    size_t at = keyframes.size();
    for (size_t i = 0; i < keyframes.size(); ++i) {
      if (keyframes[i]->frame == frame) return false;
      if (at == keyframes.size() && keyframes[i]->frame > frame) at = i;
    }
    auto* k = new Keyframe<T>();
    k->frame = frame;
    k->length = length;
    k->stretch = stretch;
    k->disabled = disabled;
    k->channels = std::move(channels);
    for (auto& [ch, key] : k->channels) GC_WriteBarrier(k, key);
    keyframes.insert(keyframes.begin() + static_cast<std::ptrdiff_t>(at), k);
    GC_WriteBarrier(this, k);
    k->MarkChanged();
    MarkChanged();
    return true;
  }
  Keyframe<T>* Get(int32_t i) const { return static_cast<Keyframe<T>*>(KeyframeAt(i)); }

  std::vector<Keyframe<T>*> keyframes;
};
