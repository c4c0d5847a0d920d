// Timelines, animations and the animation state with its tracks, mixing and events.
#include "engine/sprites/skeleton/kit_animation.h"

#include <algorithm>
#include <cmath>

namespace skel {

namespace {

float WrapAngle(float d) { return d - std::floor(d / 360.0f + 0.5f) * 360.0f; }

// The index of the last key at or before time; -1 before the first.
int32_t KeyAt(const std::vector<float>& times, float time) {
  auto it = std::upper_bound(times.begin(), times.end(), time);
  return static_cast<int32_t>(it - times.begin()) - 1;
}

float Wrap(float a, float b) { return b <= 0 ? a : std::fmod(std::fmod(a, b) + b, b); }

}  // namespace

float Curve::Apply(float p) const {
  if (kind == Stepped) return 0;
  if (kind == Linear) return p;
  // Solve x(t) = p by bisection, then y(t).
  float lo = 0, hi = 1, t = p;
  for (int i = 0; i < 24; ++i) {
    t = (lo + hi) * 0.5f;
    const float u = 1 - t;
    const float x = 3 * u * u * t * cx1 + 3 * u * t * t * cx2 + t * t * t;
    if (x < p) lo = t;
    else hi = t;
  }
  const float u = 1 - t;
  return 3 * u * u * t * cy1 + 3 * u * t * t * cy2 + t * t * t;
}

void CurveTimeline::AddKey(float time, const float* v, const Curve& curve) {
  times_.push_back(time);
  data_.insert(data_.end(), v, v + values_);
  curves_.push_back(curve);
}

bool CurveTimeline::Sample(float time, float* out, bool angles) const {
  const int32_t k = KeyAt(times_, time);
  if (k < 0) return false;
  const auto at = static_cast<size_t>(k);
  const float* a = &data_[at * static_cast<size_t>(values_)];
  if (at + 1 >= times_.size()) {
    std::copy(a, a + values_, out);
    return true;
  }
  const float* b = a + values_;
  const float span = times_[at + 1] - times_[at];
  const float p = curves_[at].Apply(span > 0 ? (time - times_[at]) / span : 0);
  for (int32_t i = 0; i < values_; ++i) out[i] = a[i] + (angles ? WrapAngle(b[i] - a[i]) : b[i] - a[i]) * p;
  return true;
}

void BoneTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const {
  Bone& bone = *skeleton.bones[static_cast<size_t>(bone_)];
  float v[2];
  if (!Sample(time, v, property_ == BoneProperty::Rotate)) return;
  const BoneData& s = *bone.data;
  switch (property_) {
    case BoneProperty::Rotate: {
      const float target = s.rotation + v[0];
      bone.rotation += WrapAngle(target - bone.rotation) * alpha;
      break;
    }
    case BoneProperty::Translate:
      bone.x += (s.x + v[0] - bone.x) * alpha;
      bone.y += (s.y + v[1] - bone.y) * alpha;
      break;
    case BoneProperty::Scale:
      bone.scaleX += (s.scaleX * v[0] - bone.scaleX) * alpha;
      bone.scaleY += (s.scaleY * v[1] - bone.scaleY) * alpha;
      break;
    case BoneProperty::Shear:
      bone.shearX += (s.shearX + v[0] - bone.shearX) * alpha;
      bone.shearY += (s.shearY + v[1] - bone.shearY) * alpha;
      break;
  }
}

void BoneTimeline::Reset(Skeleton& skeleton) const {
  Bone& bone = *skeleton.bones[static_cast<size_t>(bone_)];
  const BoneData& s = *bone.data;
  switch (property_) {
    case BoneProperty::Rotate: bone.rotation = s.rotation; break;
    case BoneProperty::Translate: bone.x = s.x; bone.y = s.y; break;
    case BoneProperty::Scale: bone.scaleX = s.scaleX; bone.scaleY = s.scaleY; break;
    case BoneProperty::Shear: bone.shearX = s.shearX; bone.shearY = s.shearY; break;
  }
}

void ColorTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const {
  Slot& slot = *skeleton.slots[static_cast<size_t>(slot_)];
  float v[7];
  if (!Sample(time, v, false)) return;
  slot.color.r += (v[0] - slot.color.r) * alpha;
  slot.color.g += (v[1] - slot.color.g) * alpha;
  slot.color.b += (v[2] - slot.color.b) * alpha;
  slot.color.a += (v[3] - slot.color.a) * alpha;
  if (twoColor_) {
    slot.hasDark = true;
    slot.darkColor.r += (v[4] - slot.darkColor.r) * alpha;
    slot.darkColor.g += (v[5] - slot.darkColor.g) * alpha;
    slot.darkColor.b += (v[6] - slot.darkColor.b) * alpha;
  }
}

void ColorTimeline::Reset(Skeleton& skeleton) const {
  Slot& slot = *skeleton.slots[static_cast<size_t>(slot_)];
  slot.color = slot.data->color;
  slot.hasDark = slot.data->hasDark;
  slot.darkColor = slot.data->darkColor;
}

void AttachmentTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float) const {
  int32_t k = -1;
  for (size_t i = 0; i < keys_.size() && keys_[i].first <= time; ++i) k = static_cast<int32_t>(i);
  if (k < 0) return;
  Slot& slot = *skeleton.slots[static_cast<size_t>(slot_)];
  const std::string& name = keys_[static_cast<size_t>(k)].second;
  slot.attachment = name.empty() ? nullptr : skeleton.GetAttachment(slot_, name);
}

void AttachmentTimeline::Reset(Skeleton& skeleton) const {
  skeleton.slots[static_cast<size_t>(slot_)]->SetToSetupPose();
}

void DrawOrderTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float) const {
  int32_t k = -1;
  for (size_t i = 0; i < keys_.size() && keys_[i].first <= time; ++i) k = static_cast<int32_t>(i);
  if (k < 0) return;
  const std::vector<int32_t>& order = keys_[static_cast<size_t>(k)].second;
  skeleton.drawOrder.clear();
  if (order.empty()) {
    for (auto& s : skeleton.slots) skeleton.drawOrder.push_back(s.get());
  } else {
    for (int32_t i : order) skeleton.drawOrder.push_back(skeleton.slots[static_cast<size_t>(i)].get());
  }
}

void EventTimeline::AddKey(std::unique_ptr<Event> e) {
  keys.push_back({e->time, e.get()});
  owned_.push_back(std::move(e));
}

// Keys in (lastTime, time]; a lastTime below 0 includes keys at 0.
void EventTimeline::Apply(Skeleton&, float lastTime, float time, std::vector<const Event*>* events, float) const {
  if (!events) return;
  for (const auto& k : keys)
    if (k.time > lastTime && k.time <= time) events->push_back(k.event);
}

const std::vector<Animation::EventKey>* Animation::EventKeys() const {
  for (const auto& t : timelines)
    if (auto* e = dynamic_cast<const EventTimeline*>(t.get())) return &e->keys;
  return nullptr;
}

void Animation::Apply(Skeleton& skeleton, float lastTime, float time, bool, std::vector<const Event*>* events,
                      float alpha) const {
  for (const auto& t : timelines) t->Apply(skeleton, lastTime, time, events, alpha);
}

const Animation* EmptyAnimation() {
  static const Animation empty = [] {
    Animation a;
    a.name = "<empty>";
    return a;
  }();
  return &empty;
}

// ---------------------------------------------------------------------------------------
// State data

void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration) {
  mixes[{from, to}] = duration;
}

bool AnimationStateData::SetMixByName(const std::string& from, const std::string& to, float duration) {
  const Animation* a = skeletonData->FindAnimation(from);
  const Animation* b = skeletonData->FindAnimation(to);
  if (!a || !b) return false;
  SetMix(a, b, duration);
  return true;
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
  auto it = mixes.find({from, to});
  return it == mixes.end() ? defaultMix : it->second;
}

// ---------------------------------------------------------------------------------------
// Animation state

float TrackEntry::AnimationTime() const {
  const float d = animation ? animation->duration : 0;
  if (loop && d > 0) return Wrap(trackTime, d);
  return std::clamp(trackTime, 0.0f, std::max(d, 0.0f));
}

namespace {

// Puts back what an animation keyed, when it stops showing.
void ResetKeyed(Skeleton& skeleton, const Animation* a) {
  if (!a) return;
  for (const auto& t : a->timelines) {
    if (auto* c = dynamic_cast<const CurveTimeline*>(t.get())) c->Reset(skeleton);
    else if (auto* at = dynamic_cast<const AttachmentTimeline*>(t.get())) at->Reset(skeleton);
    else if (dynamic_cast<const DrawOrderTimeline*>(t.get())) {
      skeleton.drawOrder.clear();
      for (auto& s : skeleton.slots) skeleton.drawOrder.push_back(s.get());
    }
  }
}

std::vector<const Animation*>& ResetQueue(AnimationState* s) { return s->resetQueue; }

}  // namespace

TrackEntry* AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop) {
  if (track < 0 || !animation) return nullptr;
  if (static_cast<size_t>(track) >= tracks.size()) tracks.resize(static_cast<size_t>(track) + 1);
  auto entry = std::make_unique<TrackEntry>();
  entry->animation = animation;
  entry->loop = loop;
  entry->trackIndex = track;
  std::unique_ptr<TrackEntry>& slot = tracks[static_cast<size_t>(track)];
  if (slot) {
    entry->mixDuration = data->GetMix(slot->animation, animation);
    if (entry->mixDuration > 0) {
      slot->mixingFrom.reset();  // a mix interrupted: what it mixed from is dropped
      entry->mixingFrom = std::move(slot);
    } else {
      ResetQueue(this).push_back(slot->animation);
      if (slot->mixingFrom) ResetQueue(this).push_back(slot->mixingFrom->animation);
    }
  }
  slot = std::move(entry);
  return slot.get();
}

TrackEntry* AnimationState::SetEmptyAnimation(int32_t track, float mixDuration) {
  const float saved = data->defaultMix;
  TrackEntry* e = nullptr;
  if (track >= 0 && static_cast<size_t>(track) < tracks.size() && tracks[static_cast<size_t>(track)]) {
    auto entry = std::make_unique<TrackEntry>();
    entry->animation = EmptyAnimation();
    entry->trackIndex = track;
    entry->mixDuration = mixDuration;
    std::unique_ptr<TrackEntry>& slot = tracks[static_cast<size_t>(track)];
    if (mixDuration > 0) {
      slot->mixingFrom.reset();
      entry->mixingFrom = std::move(slot);
    } else {
      ResetQueue(this).push_back(slot->animation);
      if (slot->mixingFrom) ResetQueue(this).push_back(slot->mixingFrom->animation);
    }
    slot = std::move(entry);
    e = slot.get();
  } else {
    e = SetAnimation(track, EmptyAnimation(), false);
    if (e) e->mixDuration = mixDuration;
  }
  data->defaultMix = saved;
  return e;
}

void AnimationState::ClearTrack(int32_t track) {
  if (track < 0 || static_cast<size_t>(track) >= tracks.size()) return;
  tracks[static_cast<size_t>(track)].reset();
}

TrackEntry* AnimationState::GetCurrent(int32_t track) const {
  if (track < 0 || static_cast<size_t>(track) >= tracks.size()) return nullptr;
  return tracks[static_cast<size_t>(track)].get();
}

void AnimationState::Update(float delta) {
  for (auto& t : tracks) {
    if (!t) continue;
    t->trackTime += delta;
    if (t->mixingFrom) {
      t->mixingFrom->trackTime += delta;
      t->mixTime += std::fabs(delta);
    }
  }
}

namespace {

// Events passed between two track times, in play order; only forward play fires them.
void CollectEvents(const TrackEntry& e, float fromTrack, float toTrack, bool first, std::vector<const Event*>* out) {
  const Animation* a = e.animation;
  const auto* keys = a ? a->EventKeys() : nullptr;
  if (!keys || keys->empty() || (!first && toTrack <= fromTrack)) return;
  const float d = a->duration;
  auto fire = [&](float lo, float hi) {  // (lo, hi]
    for (const auto& k : *keys)
      if (k.time > lo && k.time <= hi) out->push_back(k.event);
  };
  if (!e.loop || d <= 0) {
    fire(first ? -1.0f : std::min(fromTrack, d), std::min(toTrack, d));
    return;
  }
  const float loopFrom = std::floor(fromTrack / d), loopTo = std::floor(toTrack / d);
  const float lo = first ? -1.0f : Wrap(fromTrack, d);
  if (loopFrom == loopTo || first) {
    if (first && loopFrom != loopTo) {
      fire(-1.0f, d);
      fire(-1.0f, Wrap(toTrack, d));
    } else {
      fire(lo, Wrap(toTrack, d));
    }
    return;
  }
  fire(lo, d);
  fire(-1.0f, Wrap(toTrack, d));
}

}  // namespace

void AnimationState::Apply(Skeleton& skeleton) {
  std::vector<const Animation*>& queue = ResetQueue(this);
  for (const Animation* a : queue) ResetKeyed(skeleton, a);
  queue.clear();
  std::vector<std::pair<TrackEntry*, const Event*>> fired;
  for (auto& t : tracks) {
    if (!t) continue;
    float alpha = 1;
    if (t->mixingFrom) {
      if (t->mixTime >= t->mixDuration) {
        ResetKeyed(skeleton, t->mixingFrom->animation);
        t->mixingFrom.reset();
      } else {
        TrackEntry& from = *t->mixingFrom;
        from.animation->Apply(skeleton, 0, from.AnimationTime(), from.loop, nullptr, 1);
        alpha = t->mixDuration > 0 ? t->mixTime / t->mixDuration : 1;
      }
    }
    std::vector<const Event*> events;
    const bool first = !t->applied;
    CollectEvents(*t, t->lastTrackTime, t->trackTime, first, &events);
    t->applied = true;
    t->lastTrackTime = t->trackTime;
    t->animation->Apply(skeleton, 0, t->AnimationTime(), t->loop, nullptr, alpha);
    for (const Event* e : events) fired.emplace_back(t.get(), e);
  }
  if (listener)
    for (const auto& [entry, event] : fired) listener(this, EventType::Event, entry, event);
}

}  // namespace skel
