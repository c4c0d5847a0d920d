// Animation curves: the sample cache, evaluation and the curve table.
#include "engine/anim/anim_curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/anim/curve_properties.h"
#include "engine/core/gc.h"
#include "engine/platform/console.h"

namespace {

std::vector<CAnimCurve*> g_Curves;  // slots; null = empty
int32_t g_CurveCount = 0;
int32_t g_LoadedCurves = 0;

// Catmull-Rom padded point list, shared and never shrunk.
std::vector<CurveSample> g_Padded;

// Samples per segment that keep segments * perSegment + 1 within the cache limit.
int64_t ClampPerSegment(int64_t perSegment, size_t segments) {
  if (segments == 0) return perSegment;
  const int64_t most = (kCurveMaxSamples - 1) / static_cast<int64_t>(segments);
  return std::min(perSegment, most);
}

void BuildBezier(CAnimCurveChannel* c) {
  const std::vector<CCurvePoint*>& p = c->points;
  if (p.size() < 2) {
    g_DebugConsole->Output("Cannot evaluate bezier animation curve, a minimum of 2 points is required\n");
    return;
  }
  const int64_t wanted = 2 * static_cast<int64_t>(c->iterations);
  const int64_t n = ClampPerSegment(wanted, p.size() - 1);
  const float step = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
  for (size_t s = 0; s + 1 < p.size(); ++s) {
    const CCurvePoint& a = *p[s];
    const CCurvePoint& b = *p[s + 1];
    const float c1x = a.posx + a.outHandleX, c1y = a.value + a.outHandleY;
    const float c2x = b.posx + b.inHandleX, c2y = b.value + b.inHandleY;
    for (int64_t j = 0; j < n; ++j) {
      const float t = static_cast<float>(j) * step;
      const float u = 1.0f - t;
      const float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
      c->cache.push_back({w0 * a.posx + w1 * c1x + w2 * c2x + w3 * b.posx,
                          w0 * a.value + w1 * c1y + w2 * c2y + w3 * b.value});
    }
  }
  c->cache.push_back({p.back()->posx, p.back()->value});
}

float KnotInterval(const CurveSample& a, const CurveSample& b) {
  const double dx = static_cast<double>(b.x) - a.x;
  const double dy = static_cast<double>(b.y) - a.y;
  double d = dx * dx + dy * dy;
  if (d == 0.0) d = 0.0001;  // coincident points: no zero-length knot interval
  return static_cast<float>(std::pow(d, 0.25));
}

// ((tb - t) a + (t - ta) b) / (tb - ta), one step of the Barry-Goldman pyramid.
CurveSample Lerp(float ta, float tb, float t, const CurveSample& a, const CurveSample& b) {
  const float span = tb - ta;
  return {((tb - t) * a.x + (t - ta) * b.x) / span, ((tb - t) * a.y + (t - ta) * b.y) / span};
}

void BuildCatmullRom(CAnimCurveChannel* c) {
  const std::vector<CCurvePoint*>& p = c->points;
  if (p.size() < 2) {
    g_DebugConsole->Output("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
    return;
  }
  float lo = 3.4028235e38f, hi = 1.17549435e-38f;
  for (const CCurvePoint* q : p) {
    lo = std::min(lo, q->value);
    hi = std::max(hi, q->value);
  }
  float scale = hi - lo;
  if (!(scale > 1.0f)) scale = 1.0f;
  const size_t count = p.size();
  if (g_Padded.size() < count + 2) g_Padded.resize(count + 2);
  for (size_t i = 0; i < count; ++i) g_Padded[i + 1] = {p[i]->posx, (p[i]->value - lo) / scale};
  g_Padded[0] = g_Padded[1];
  g_Padded[count + 1] = g_Padded[count];

  const int64_t perSegment = ClampPerSegment(c->iterations, count - 1);
  for (size_t s = 0; s + 1 < count; ++s) {
    const CurveSample q0 = g_Padded[s], q1 = g_Padded[s + 1], q2 = g_Padded[s + 2], q3 = g_Padded[s + 3];
    const float t1 = KnotInterval(q0, q1);
    const float t2 = t1 + KnotInterval(q1, q2);
    const float t3 = t2 + KnotInterval(q2, q3);
    if (perSegment < 1) continue;
    float previousX = q1.x;
    for (int64_t j = 0; j < perSegment; ++j) {
      const float t = t1 + static_cast<float>(j) * (t2 - t1) / static_cast<float>(perSegment);
      const CurveSample a1 = Lerp(0.0f, t1, t, q0, q1);
      const CurveSample a2 = Lerp(t1, t2, t, q1, q2);
      const CurveSample a3 = Lerp(t2, t3, t, q2, q3);
      const CurveSample b1 = Lerp(0.0f, t2, t, a1, a2);
      const CurveSample b2 = Lerp(t1, t3, t, a2, a3);
      const CurveSample cc = Lerp(t1, t2, t, b1, b2);
      float x = cc.x;
      if (x < previousX) x = previousX;
      if (x > q2.x) x = q2.x;
      previousX = x;
      c->cache.push_back({x, cc.y * scale + lo});
    }
  }
  c->cache.push_back({p.back()->posx, p.back()->value});
}

// Rebuild by type, then take the newest stamp of the channel and its points.
void RebuildCache(CAnimCurveChannel* c) {
  c->cache.clear();
  switch (c->type) {
    case CURVE_TYPE_CATMULL_ROM: BuildCatmullRom(c); break;
    case CURVE_TYPE_BEZIER: BuildBezier(c); break;
    default: {
      const size_t n = std::min(c->points.size(), static_cast<size_t>(kCurveMaxSamples));
      for (size_t i = 0; i < n; ++i) c->cache.push_back({c->points[i]->posx, c->points[i]->value});
      break;
    }
  }
  for (const CCurvePoint* q : c->points) c->changeStamp = std::max(c->changeStamp, q->changeStamp);
}

}  // namespace

CCurvePoint::CCurvePoint() : CSequenceBaseClass(OBJECT_KIND_CURVE_POINT, "CurvePoint") {
  CurvePoint_InitScriptProperties(this);
}

CAnimCurveChannel::CAnimCurveChannel()
    : CSequenceBaseClass(OBJECT_KIND_ANIMCURVE_CHANNEL, "AnimationCurveChannel") {
  AnimCurveChannel_InitScriptProperties(this);
}

bool CAnimCurveChannel::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
  for (CCurvePoint* q : points) Sequence_QueueMark(q);
  return true;
}

void CAnimCurveChannel::RefreshCache() {
  for (CCurvePoint* q : points) {
    if (q && q->IsChangedSince(changeStamp)) {
      RebuildCache(this);
      return;
    }
  }
}

void CAnimCurveChannel::SetType(int32_t t) {
  type = t;
  cache.clear();
  MarkChanged();
}

void CAnimCurveChannel::SetIterations(int32_t n) {
  iterations = n;
  cache.clear();
  MarkChanged();
}

void CAnimCurveChannel::SetPoints(std::vector<CCurvePoint*> newPoints) {
  for (CCurvePoint* q : newPoints) GC_WriteBarrier(this, q);
  points = std::move(newPoints);
  cache.clear();
  MarkChanged();
}

CAnimCurve::CAnimCurve() : CSequenceBaseClass(OBJECT_KIND_ANIMCURVE, "AnimationCurve") {
  AnimCurve_InitScriptProperties(this);
}

bool CAnimCurve::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
  for (CAnimCurveChannel* c : channels) Sequence_QueueMark(c);
  return true;
}

void CAnimCurve::RefreshCache() {
  const int32_t start = changeStamp;
  for (CAnimCurveChannel* c : channels)
    if (c && c->IsChangedSince(start)) changeStamp = std::max(changeStamp, c->changeStamp);
}

void CAnimCurve::PreFree() {
  AnimCurveTable_Destroy(this);
  CSequenceBaseClass::PreFree();
}

bool AnimCurveChannel_NeedsRebuild(CAnimCurveChannel* c) {
  if (c->cache.empty()) return true;
  if (c->refreshStamp >= SequenceChange_Counter()) return false;
  c->refreshStamp = SequenceChange_Counter();
  for (CCurvePoint* q : c->points)
    if (q && q->IsChangedSince(c->changeStamp)) return true;
  return false;
}

void AnimCurveChannel_Rebuild(CAnimCurveChannel* c) { RebuildCache(c); }

void AnimCurveChannel_StampRebuilt(CAnimCurveChannel* c) {
  // The newest stamp handed out, not the counter itself: the next MarkChanged of a point takes
  // the counter's value, and must still read as newer than this rebuild.
  c->changeStamp = std::max(c->changeStamp, SequenceChange_Counter() - 1);
}

float AnimCurveChannel_Evaluate(CAnimCurveChannel* c, float x) {
  if (AnimCurveChannel_NeedsRebuild(c)) {
    RebuildCache(c);
    AnimCurveChannel_StampRebuilt(c);
  }
  const std::vector<CurveSample>& s = c->cache;
  const int32_t n = static_cast<int32_t>(s.size());
  if (n == 0) return 0.0f;
  if (n == 1) return s[0].y;  // no segment to interpolate along
  x = std::clamp(x, 0.0f, 1.0f);
  int32_t hi = n - 1, lo = 0, mid = hi >> 1;
  while (mid != lo) {
    if (s[mid].x <= x) lo = mid;
    else hi = mid;
    mid = (lo + hi) >> 1;
  }
  const CurveSample& a = s[mid];
  const CurveSample& b = s[mid + 1];
  if (a.x == b.x) return a.y;
  return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
}

CAnimCurve* AnimCurveTable_Create() {
  auto* curve = new CAnimCurve();
  size_t slot = 0;
  while (slot < g_Curves.size() && g_Curves[slot]) ++slot;
  if (slot == g_Curves.size()) g_Curves.resize(g_Curves.empty() ? 1 : g_Curves.size() * 2, nullptr);
  g_Curves[slot] = curve;
  curve->index = static_cast<int32_t>(slot);
  ++g_CurveCount;
  GC_AddRootObject(curve);
  return curve;
}

void AnimCurveTable_Destroy(CAnimCurve* curve) {
  if (!curve) return;
  for (CAnimCurve*& slot : g_Curves) {
    if (slot == curve) {
      slot = nullptr;
      --g_CurveCount;
      GC_RemoveRootObject(curve);
      return;
    }
  }
}

CAnimCurve* AnimCurveTable_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_Curves.size()) return nullptr;
  return g_Curves[static_cast<size_t>(index)];
}

bool AnimCurveTable_Exists(int32_t index) { return AnimCurveTable_Get(index) != nullptr; }

int32_t AnimCurveTable_FindIndex(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_Curves.size(); ++i)
    if (g_Curves[i] && g_Curves[i]->name == name) return static_cast<int32_t>(i);
  return -1;
}

const char* AnimCurveTable_GetName(int32_t index) {
  CAnimCurve* c = AnimCurveTable_Get(index);
  return c ? c->name.c_str() : nullptr;
}

bool AnimCurveTable_Contains(const KXObjectBase* object) {
  return object && std::find(g_Curves.begin(), g_Curves.end(), object) != g_Curves.end();
}

int32_t AnimCurveTable_Count() { return g_CurveCount; }
int32_t AnimCurveTable_LoadedCount() { return g_LoadedCurves; }
void AnimCurveTable_SetLoadedCount(int32_t count) { g_LoadedCurves = count; }

void AnimCurveTable_ClearAll() {
  for (CAnimCurve*& slot : g_Curves) {
    if (!slot) continue;
    CAnimCurve* c = slot;
    slot = nullptr;
    GC_RemoveRootObject(c);
  }
  g_Curves.clear();
  g_Curves.shrink_to_fit();
  g_CurveCount = 0;
  g_LoadedCurves = 0;
}
