// Animation curves: named assets of channels, each a list of points joined linearly, by a
// centripetal Catmull-Rom spline or by cubic Bezier segments, evaluated through a sample cache
// that is rebuilt only when a point, the channel or its settings changed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/sequence_base.h"

constexpr int32_t CURVE_TYPE_LINEAR = 0;
constexpr int32_t CURVE_TYPE_CATMULL_ROM = 1;
constexpr int32_t CURVE_TYPE_BEZIER = 2;

// The most samples one channel's cache holds: a larger `iterations` is clamped to fit.
constexpr int32_t kCurveMaxSamples = 1 << 16;

struct CurveSample {
  float x;
  float y;
};

class CCurvePoint : public CSequenceBaseClass {
 public:
  CCurvePoint();
  float posx = 0, value = 0, inHandleX = 0, inHandleY = 0, outHandleX = 0, outHandleY = 0;
};

class CAnimCurveChannel : public CSequenceBaseClass {
 public:
  CAnimCurveChannel();
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void RefreshCache() override;

  // Settings changes empty the cache; the next evaluation rebuilds it.
  void SetType(int32_t t);
  void SetIterations(int32_t n);
  void SetPoints(std::vector<CCurvePoint*> newPoints);  // shares the points

  std::string name;
  int32_t type = CURVE_TYPE_LINEAR;
  int32_t iterations = 16;
  std::vector<CCurvePoint*> points;  // stored order, never sorted
  std::vector<CurveSample> cache;
};

class CAnimCurve : public CSequenceBaseClass {
 public:
  CAnimCurve();
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void RefreshCache() override;
  void PreFree() override;  // leaves the curve table

  int32_t index = -1;
  std::string name;
  std::vector<CAnimCurveChannel*> channels;
  bool fromDataFile = false;
};

// Channel cache and evaluation.
bool AnimCurveChannel_NeedsRebuild(CAnimCurveChannel* channel);
void AnimCurveChannel_Rebuild(CAnimCurveChannel* channel);
// After a rebuild: the channel reads as changed now to those holding older stamps.
void AnimCurveChannel_StampRebuilt(CAnimCurveChannel* channel);
// The value at x (clamped to 0..1); one cached sample gives its value, none gives 0.
float AnimCurveChannel_Evaluate(CAnimCurveChannel* channel, float x);

// The curve table: slots of curves, each a collector root while it stands there.
CAnimCurve* AnimCurveTable_Create();
void AnimCurveTable_Destroy(CAnimCurve* curve);
CAnimCurve* AnimCurveTable_Get(int32_t index);
bool AnimCurveTable_Exists(int32_t index);
int32_t AnimCurveTable_FindIndex(const char* name);  // lowest slot, case-sensitive; else -1
const char* AnimCurveTable_GetName(int32_t index);   // null when none
bool AnimCurveTable_Contains(const KXObjectBase* object);
int32_t AnimCurveTable_Count();
int32_t AnimCurveTable_LoadedCount();
void AnimCurveTable_SetLoadedCount(int32_t count);
// Every curve leaves the table and the roots; the storage is released.
void AnimCurveTable_ClearAll();

// Reads an ACRV chunk payload; offsets inside it count from the start of the data-file image
// (base, baseSize bytes). A record that does not fit is reported and loading stops there;
// the curves read before it stay. Returns false when anything was cut short.
bool ACRV_Load(const uint8_t* payload, size_t size, const uint8_t* base, size_t baseSize);
