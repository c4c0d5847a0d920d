// The kit's timeline kinds, shared by the JSON reader and the animation state.
#pragma once
#include "engine/sprites/skeleton/kit.h"

namespace skel {

// How a key eases into the next: linear, stepped, or a cubic bezier (cx1, cy1, cx2, cy2).
struct Curve {
  enum Kind { Linear, Stepped, Bezier } kind = Linear;
  float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
  float Apply(float percent) const;
};

// Keys of n values each, sorted by time.
class CurveTimeline : public Timeline {
 public:
  explicit CurveTimeline(int32_t valueCount) : values_(valueCount) {}
  void AddKey(float time, const float* v, const Curve& curve);
  // False before the first key; else the values at time.
  bool Sample(float time, float* out, bool angles) const;
  // Puts the property back to the set-up pose.
  virtual void Reset(Skeleton& skeleton) const = 0;

 protected:
  int32_t values_;
  std::vector<float> times_;
  std::vector<float> data_;
  std::vector<Curve> curves_;
};

enum class BoneProperty { Rotate, Translate, Scale, Shear };

class BoneTimeline : public CurveTimeline {
 public:
  BoneTimeline(BoneProperty p, int32_t bone) : CurveTimeline(p == BoneProperty::Rotate ? 1 : 2), property_(p), bone_(bone) {}
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
             float alpha) const override;
  void Reset(Skeleton& skeleton) const override;

 private:
  BoneProperty property_;
  int32_t bone_;
};

// Colour (4 values) or two-colour (7: light rgba, dark rgb) keys of a slot.
class ColorTimeline : public CurveTimeline {
 public:
  ColorTimeline(int32_t slot, bool twoColor) : CurveTimeline(twoColor ? 7 : 4), slot_(slot), twoColor_(twoColor) {}
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
             float alpha) const override;
  void Reset(Skeleton& skeleton) const override;

 private:
  int32_t slot_;
  bool twoColor_;
};

class AttachmentTimeline : public Timeline {
 public:
  explicit AttachmentTimeline(int32_t slot) : slot_(slot) {}
  void AddKey(float time, std::string name) { keys_.emplace_back(time, std::move(name)); }
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
             float alpha) const override;
  void Reset(Skeleton& skeleton) const;

 private:
  int32_t slot_;
  std::vector<std::pair<float, std::string>> keys_;
};

class DrawOrderTimeline : public Timeline {
 public:
  // An empty order is the set-up order.
  void AddKey(float time, std::vector<int32_t> order) { keys_.emplace_back(time, std::move(order)); }
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
             float alpha) const override;

 private:
  std::vector<std::pair<float, std::vector<int32_t>>> keys_;
};

class EventTimeline : public Timeline {
 public:
  void AddKey(std::unique_ptr<Event> e);
  void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
             float alpha) const override;
  std::vector<Animation::EventKey> keys;

 private:
  std::vector<std::unique_ptr<Event>> owned_;
};

}  // namespace skel
