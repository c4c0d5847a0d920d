// Gesture events as the runner delivers them, and the gesture settings' built-ins.
#include "engine/runner/input/gesture_builtins.h"

#include <algorithm>
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/instance_seam.h"
#include "engine/core/rvalue.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/gestures.h"
#include "engine/platform/virtual_keys.h"
#include "engine/platform/window_geometry.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/frame_tick.h"

namespace {

bool Eligible(const CInstance* in, int64_t stamp) {
  return !(in->flags & INSTANCE_GONE_MASK) && in->passStamp <= stamp;
}

void Collect(int32_t subtype, float x, float y, std::vector<int32_t>* list, bool append) {
  float rx = 0, ry = 0;
  Window_MapToRoom(x, y, &rx, &ry);
  const int64_t stamp = g_EventPassStamp++;
  const ObjectListsWalk walk;
  int32_t count = 0;
  const int32_t* objects = ObjectLists_Get(EVENT_GESTURE, subtype, &count);
  for (int32_t i = 0; i < count; ++i) {
    CObjectDef* def = Object_FindByIndex(objects[i]);
    if (!def) continue;
    for (InstanceListNode* node = def->instances.first; node; node = node->next) {
      auto* in = static_cast<CInstance*>(node->instance);
      if (!Eligible(in, stamp) || !Instance_CollidePoint(in, rx, ry, true)) continue;
      if (append && std::find(list->begin(), list->end(), in->id) != list->end()) continue;
      list->push_back(in->id);
    }
  }
}

void ToRoom(int32_t view, float x, float y, float* rx, float* ry) {
  if (view >= 0) View_WindowToRoom(view, x, y, rx, ry);
  else Window_MapToRoom(x, y, rx, ry);
  *rx = std::trunc(*rx);
  *ry = std::trunc(*ry);
}

struct Pairs {
  DsMapPair pairs[24];
  int32_t n = 0;
  void Add(const char* key, double v) { pairs[n++] = DsMapPair{key, v, nullptr}; }
};

// The touch's position in room, window and GUI coordinates under the keys' suffix.
void AddTouch(Pairs* p, const char* pos[6], int32_t view, int32_t x, int32_t y) {
  float rx = 0, ry = 0, gx = 0, gy = 0;
  ToRoom(view, static_cast<float>(x), static_cast<float>(y), &rx, &ry);
  Display_TransformToGui(static_cast<float>(x), static_cast<float>(y), &gx, &gy);
  p->Add(pos[0], rx);
  p->Add(pos[1], ry);
  p->Add(pos[2], x);
  p->Add(pos[3], y);
  p->Add(pos[4], gx);
  p->Add(pos[5], gy);
}

int32_t MakeMap(const GestureEventData& e) {
  Pairs p;
  p.Add("gesture", e.gesture);
  if (!e.twoFinger) {
    p.Add("touch", e.touch);
    const float fx = static_cast<float>(e.x), fy = static_cast<float>(e.y);
    const float fpx = static_cast<float>(e.previousX), fpy = static_cast<float>(e.previousY);
    const float fsx = static_cast<float>(e.startX), fsy = static_cast<float>(e.startY);
    float rx, ry, rpx, rpy, rsx, rsy, gx, gy, gpx, gpy, gsx, gsy;
    ToRoom(e.viewIndex, fx, fy, &rx, &ry);
    ToRoom(e.viewIndex, fpx, fpy, &rpx, &rpy);
    ToRoom(e.viewIndex, fsx, fsy, &rsx, &rsy);
    Display_TransformToGui(fx, fy, &gx, &gy);
    Display_TransformToGui(fpx, fpy, &gpx, &gpy);
    Display_TransformToGui(fsx, fsy, &gsx, &gsy);
    p.Add("posX", rx);
    p.Add("posY", ry);
    p.Add("rawposX", e.x);
    p.Add("rawposY", e.y);
    p.Add("guiposX", gx);
    p.Add("guiposY", gy);
    p.Add("diffX", rx - rpx);
    p.Add("diffY", ry - rpy);
    p.Add("rawdiffX", e.x - e.previousX);
    p.Add("rawdiffY", e.y - e.previousY);
    p.Add("guidiffX", gx - gpx);
    p.Add("guidiffY", gy - gpy);
    p.Add("rawstartposX", e.startX);
    p.Add("rawstartposY", e.startY);
    p.Add("guistartposX", gsx);
    p.Add("guistartposY", gsy);
    p.Add("viewstartposX", rsx);
    p.Add("viewstartposY", rsy);
    const int32_t map = DsMap_CreateFromPairList(p.pairs, p.n);
    // A map that could not be made is left without the extra key.
    if (e.hasTapCount) DsMap_AddRealChecked(map, "tapcount", e.tapCount);
    if (e.hasFlick) DsMap_AddRealChecked(map, "isflick", e.isFlick);
    return map;
  }
  const bool pinch = e.kind <= GESTURE_PINCH_END;
  p.Add("touch1", e.touch1);
  p.Add("touch2", e.touch2);
  const char* first[6] = {"posX1", "posY1", "rawposX1", "rawposY1", "guiposX1", "guiposY1"};
  const char* second[6] = {"posX2", "posY2", "rawposX2", "rawposY2", "guiposX2", "guiposY2"};
  AddTouch(&p, first, e.viewIndex, e.x1, e.y1);
  AddTouch(&p, second, e.viewIndex, e.x2, e.y2);
  float rx = 0, ry = 0, gx = 0, gy = 0;
  ToRoom(e.viewIndex, e.centreX, e.centreY, &rx, &ry);
  Display_TransformToGui(e.centreX, e.centreY, &gx, &gy);
  p.Add(pinch ? "midpointX" : "pivotX", rx);
  p.Add(pinch ? "midpointY" : "pivotY", ry);
  p.Add(pinch ? "rawmidpointX" : "rawpivotX", e.centreX);
  p.Add(pinch ? "rawmidpointY" : "rawpivotY", e.centreY);
  p.Add(pinch ? "guimidpointX" : "guipivotX", gx);
  p.Add(pinch ? "guimidpointY" : "guipivotY", gy);
  p.Add(pinch ? "relativescale" : "relativeangle", e.relative);
  p.Add(pinch ? "absolutescale" : "absoluteangle", e.absolute);
  return DsMap_CreateFromPairList(p.pairs, p.n);
}

void DestroyMap(int32_t map) {
  if (DsMap_Get(map)) DsMap_DestroyIndex(map);
}

void Deliver(int32_t kind, int32_t map, const std::vector<int32_t>& instances) {
  const int64_t stamp = g_EventPassStamp++;
  g_EventData = map;
  for (int32_t id : instances) {
    CInstance* in = InstanceIdTable_Find(id);
    if (!in || !Eligible(in, stamp) || !Object_HasEvent(in->objectDef, EVENT_GESTURE, kind)) continue;
    Event_Perform(in, in, EVENT_GESTURE, kind);
  }
  {
    const ObjectListsWalk walk;
    int32_t count = 0;
    const int32_t* objects = ObjectLists_Get(EVENT_GESTURE, GESTURE_GLOBAL_BASE + kind, &count);
    for (int32_t i = 0; i < count; ++i) {
      CObjectDef* def = Object_FindByIndex(objects[i]);
      if (!def) continue;
      for (InstanceListNode* node = def->instances.first; node;) {
        InstanceListNode* following = node->next;
        auto* in = static_cast<CInstance*>(node->instance);
        if (Eligible(in, stamp)) Event_Perform(in, in, EVENT_GESTURE, GESTURE_GLOBAL_BASE + kind);
        node = following;
      }
    }
  }
  g_EventData = -1;
}

const GestureHost kHost{Collect, MakeMap, DestroyMap, Deliver};

bool AnyGestureEvent() {
  for (int32_t base : {0, GESTURE_GLOBAL_BASE})
    for (int32_t k = 0; k < GESTURE_EVENT_KINDS; ++k) {
      int32_t n = 0;
      ObjectLists_Get(EVENT_GESTURE, base + k, &n);
      if (n > 0) return true;
    }
  return false;
}

// ---- built-ins ----

#define GESTURE_BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, KXObjectBase*, KXObjectBase*, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

int64_t Microseconds(double seconds) {
  const double us = seconds * 1000000.0;
  if (!(us == us)) return 0;
  return static_cast<int64_t>(std::fmax(-9.2e18, std::fmin(9.2e18, us)));  // truncated
}

#define SETTING_FLOAT(setter, getter, field)                                                        \
  GESTURE_BUILTIN(setter) {                                                                         \
    if (Builtin_HasArgs(argc, 1)) g_GestureSettings.field = Arg_GetFloat(args, 0);                  \
  }                                                                                                 \
  GESTURE_BUILTIN(getter) { RValueAssignReal(&result, g_GestureSettings.field); }
#define SETTING_TIME(setter, getter, field)                                                         \
  GESTURE_BUILTIN(setter) {                                                                         \
    if (Builtin_HasArgs(argc, 1)) g_GestureSettings.field = Microseconds(Arg_GetReal(args, 0));     \
  }                                                                                                 \
  GESTURE_BUILTIN(getter) {                                                                         \
    RValueAssignReal(&result, static_cast<double>(g_GestureSettings.field) / 1000000.0);            \
  }

SETTING_TIME(F_DragTime, F_GetDragTime, dragTime)
SETTING_FLOAT(F_DragDistance, F_GetDragDistance, dragDistance)
SETTING_FLOAT(F_FlickSpeed, F_GetFlickSpeed, flickSpeed)
SETTING_TIME(F_DoubleTapTime, F_GetDoubleTapTime, doubleTapTime)
SETTING_FLOAT(F_DoubleTapDistance, F_GetDoubleTapDistance, doubleTapDistance)
SETTING_FLOAT(F_PinchDistance, F_GetPinchDistance, pinchDistance)
SETTING_FLOAT(F_PinchAngleTowards, F_GetPinchAngleTowards, pinchAngleTowards)
SETTING_FLOAT(F_PinchAngleAway, F_GetPinchAngleAway, pinchAngleAway)
SETTING_TIME(F_RotateTime, F_GetRotateTime, rotateTime)
SETTING_FLOAT(F_RotateAngle, F_GetRotateAngle, rotateAngle)
GESTURE_BUILTIN(F_TapCount) {
  if (Builtin_HasArgs(argc, 1)) g_GestureSettings.tapCount = Arg_GetBool(args, 0);
}
GESTURE_BUILTIN(F_GetTapCount) { RValueAssignReal(&result, g_GestureSettings.tapCount ? 1 : 0); }

struct Entry {
  const char* name;
  TSLBuiltinFn fn;
  int32_t args;
};
const Entry kEntries[] = {
    {"gesture_drag_time", F_DragTime, 1},
    {"gesture_drag_distance", F_DragDistance, 1},
    {"gesture_flick_speed", F_FlickSpeed, 1},
    {"gesture_double_tap_time", F_DoubleTapTime, 1},
    {"gesture_double_tap_distance", F_DoubleTapDistance, 1},
    {"gesture_pinch_distance", F_PinchDistance, 1},
    {"gesture_pinch_angle_towards", F_PinchAngleTowards, 1},
    {"gesture_pinch_angle_away", F_PinchAngleAway, 1},
    {"gesture_rotate_time", F_RotateTime, 1},
    {"gesture_rotate_angle", F_RotateAngle, 1},
    {"gesture_tap_count", F_TapCount, 1},
    {"gesture_get_drag_time", F_GetDragTime, 0},
    {"gesture_get_drag_distance", F_GetDragDistance, 0},
    {"gesture_get_flick_speed", F_GetFlickSpeed, 0},
    {"gesture_get_double_tap_time", F_GetDoubleTapTime, 0},
    {"gesture_get_double_tap_distance", F_GetDoubleTapDistance, 0},
    {"gesture_get_pinch_distance", F_GetPinchDistance, 0},
    {"gesture_get_pinch_angle_towards", F_GetPinchAngleTowards, 0},
    {"gesture_get_pinch_angle_away", F_GetPinchAngleAway, 0},
    {"gesture_get_rotate_time", F_GetRotateTime, 0},
    {"gesture_get_rotate_angle", F_GetRotateAngle, 0},
    {"gesture_get_tap_count", F_GetTapCount, 0},
};

}  // namespace

void Gesture_StepPass() {
  if (!AnyGestureEvent()) return;
  Gesture_InstallHost();
  Gestures_StepPass(FrameClock_Now());
}

void RegisterGestureFunctions() {
  for (const Entry& e : kEntries) Function_Add(e.name, e.fn, e.args);
  g_GestureSettings = GestureSettings{};
  Gesture_InstallHost();
}

void Gesture_InstallHost() { Gesture_SetHost(&kHost); }
