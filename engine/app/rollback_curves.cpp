// The rollback state's view of animation curves, which sit beside the networking layer.
#include "engine/anim/anim_curve.h"
#include "engine/app/app_services.h"
#include "engine/net/rollback_state.h"

namespace {

CAnimCurve* Curve(KXObjectBase* o) { return static_cast<CAnimCurve*>(o); }
CAnimCurveChannel* Channel(KXObjectBase* o) { return static_cast<CAnimCurveChannel*>(o); }
CCurvePoint* Point(KXObjectBase* o) { return static_cast<CCurvePoint*>(o); }

const RollbackCurveSeam kCurves = {
    [](KXObjectBase* c) -> const char* { return Curve(c)->name.c_str(); },
    [](KXObjectBase* c) { return Curve(c)->fromDataFile; },
    [](KXObjectBase* c) { return static_cast<int32_t>(Curve(c)->channels.size()); },
    [](KXObjectBase* c, int32_t i) -> KXObjectBase* { return Curve(c)->channels[static_cast<size_t>(i)]; },
    [](KXObjectBase* c) -> const char* { return Channel(c)->name.c_str(); },
    [](KXObjectBase* c) { return Channel(c)->type; },
    [](KXObjectBase* c) { return Channel(c)->iterations; },
    [](KXObjectBase* c) { return static_cast<int32_t>(Channel(c)->points.size()); },
    [](KXObjectBase* c, int32_t i) -> KXObjectBase* { return Channel(c)->points[static_cast<size_t>(i)]; },
    [](KXObjectBase* p, float out[6]) {
      const CCurvePoint* q = Point(p);
      const float values[6] = {q->posx, q->value, q->inHandleX, q->inHandleY, q->outHandleX, q->outHandleY};
      for (int i = 0; i < 6; ++i) out[i] = values[i];
    },
    []() -> KXObjectBase* { return AnimCurveTable_Create(); },
    []() -> KXObjectBase* { return new CAnimCurveChannel(); },
    []() -> KXObjectBase* { return new CCurvePoint(); },
    [](KXObjectBase* c, const char* name, bool fromDataFile) {
      Curve(c)->name = name ? name : "";
      Curve(c)->fromDataFile = fromDataFile;
    },
    [](KXObjectBase* c, const char* name, int32_t type, int32_t iterations) {
      Channel(c)->name = name ? name : "";
      Channel(c)->SetType(type);
      Channel(c)->SetIterations(iterations);
    },
    [](KXObjectBase* p, const float v[6]) {
      CCurvePoint* q = Point(p);
      q->posx = v[0];
      q->value = v[1];
      q->inHandleX = v[2];
      q->inHandleY = v[3];
      q->outHandleX = v[4];
      q->outHandleY = v[5];
    },
    [](KXObjectBase* c, KXObjectBase* channel) { Curve(c)->channels.push_back(Channel(channel)); },
    [](KXObjectBase* c, KXObjectBase* point) {
      Channel(c)->points.push_back(Point(point));
      Channel(c)->cache.clear();
    },
};

}  // namespace

void App_InstallRollbackCurves() { g_RollbackCurveSeam = &kCurves; }
