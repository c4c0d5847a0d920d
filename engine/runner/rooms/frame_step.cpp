// The frame step, the update pass in its fixed order, and the room changes.
#include "engine/runner/builtins/system_builtins.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/runner/rooms/frame_step.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/compiled_game.h"
#include "engine/core/gc.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/runner_state.h"
#include "engine/core/rvalue.h"
#include "engine/platform/console.h"
#include "engine/platform/gamepad.h"
#include "engine/platform/gestures.h"
#include "engine/platform/virtual_keys.h"
#include "engine/io/async_requests.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/input/gesture_builtins.h"
#include "engine/runner/saves/game_save.h"
#include "engine/runner/saves/game_save_rooms.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/datafile/game_options.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/objects/profiler.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/collision_events.h"
#include "engine/runner/instances/collision_index.h"
#include "engine/runner/instances/collision_tree.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_camera_seam.h"
#include "engine/runner/rooms/room_effects_seam.h"
#include "engine/runner/rooms/room_layers.h"
#include "engine/runner/rooms/room_list.h"
#include "engine/runner/rooms/room_particle_seam.h"
#include "engine/runner/rooms/room_physics_seam.h"
#include "engine/runner/network_seam.h"
#include "engine/runner/debug/debugger.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/platform/runner_options.h"
#include "engine/runner/runner_services.h"
#include "engine/runner/objects/timeline.h"

namespace {

// Instance flag: carried into this room, so no create event runs for it.
constexpr uint32_t kFlagNoCreateEvent = 0x100;
constexpr uint32_t kFlagOutsideRoom = 0x2000;
constexpr uint32_t kCarriedMask = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_PERSISTENT |
                                  INSTANCE_FLAG_DESTROY_PENDING;

std::vector<CRoom*> s_Rooms;
int32_t s_CurrentRoomIndex = -1;
FrameCallbackFn s_FrameCallback = nullptr;
void* s_FrameCallbackRecord = nullptr;
int64_t s_RollbackThreshold = 0;
int64_t s_RollbackFrame = 0;
bool s_RollbackActive = false;

int32_t* CurrentRoomSpeed() {
  CRoom* room = Room_Current();
  return room ? &room->speed : nullptr;
}

void RemoveDestroyed() {
  if (CRoom* room = Room_Current()) room->RemoveDestroyedInstances();
}

bool Eligible(const CInstance* in, int64_t stamp) {
  return !(in->flags & INSTANCE_GONE_MASK) && in->passStamp <= stamp;
}

// The common pass: every eligible instance of every object listed for (type, subtype).
template <typename Filter>
void ListPassWithStamp(int32_t type, int32_t subtype, int64_t stamp, Filter filter) {
  const ObjectListsWalk walk;
  int32_t count = 0;
  const int32_t* objects = ObjectLists_Get(type, subtype, &count);
  for (int32_t i = 0; i < count; ++i) {
    CObjectDef* def = Object_FindByIndex(objects[i]);
    if (!def) continue;
    for (InstanceListNode* node = def->instances.first; node;) {
      InstanceListNode* following = node->next;
      auto* in = static_cast<CInstance*>(node->instance);
      if (Eligible(in, stamp) && filter(in)) Event_Perform(in, in, type, subtype);
      node = following;
    }
  }
}

template <typename Filter>
void ListPass(int32_t type, int32_t subtype, Filter filter) {
  int32_t count = 0;
  ObjectLists_Get(type, subtype, &count);
  if (count == 0) return;
  ListPassWithStamp(type, subtype, g_EventPassStamp++, filter);
}

void ListPass(int32_t type, int32_t subtype) {
  ListPass(type, subtype, [](CInstance*) { return true; });
}

bool HasSpriteOrMask(const CInstance* in) { return in->spriteIndex >= 0 || in->maskIndex >= 0; }

void FreshBBox(CInstance* in) {
  if (in->flags & INSTANCE_FLAG_BBOX_DIRTY) Compute_BoundingBox(in, true);
}

float MouseX = 0.0f, MouseY = 0.0f;

bool UnderMouse(CInstance* in) {
  return Instance_CollidePoint(in, MouseX, MouseY, true);
}

int8_t s_JoystickListeners = -1;  // -1 not yet decided
bool s_JoystickRescan = true;
uint8_t s_JoystickPresent = 0;

bool AnyObjectHas(int32_t type, int32_t first, int32_t last) {
  for (int32_t s = first; s <= last; ++s) {
    int32_t n = 0;
    ObjectLists_Get(type, s, &n);
    if (n > 0) return true;
  }
  return false;
}

// A view's area: its bounding rectangle, and its corners and edges when it is turned.
struct ViewShape {
  bool visible = false;
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  float cx[4] = {}, cy[4] = {};  // corners
  float ex[4] = {}, ey[4] = {};  // edge i runs from corner i to corner i + 1
  float marker = 0.0f;           // 0: the rectangle is exact; else test the quad
};

// The corners, edges and truncated bounding box of a quad.
void QuadShape(ViewShape* s, const float px[4], const float py[4]) {
  float l = px[0], r = px[0], t = py[0], b = py[0];
  for (int i = 0; i < 4; ++i) {
    s->cx[i] = px[i];
    s->cy[i] = py[i];
    l = std::min(l, px[i]);
    r = std::max(r, px[i]);
    t = std::min(t, py[i]);
    b = std::max(b, py[i]);
  }
  for (int i = 0; i < 4; ++i) {
    s->ex[i] = px[(i + 1) % 4] - px[i];
    s->ey[i] = py[(i + 1) % 4] - py[i];
  }
  s->left = std::trunc(l);
  s->top = std::trunc(t);
  s->right = std::trunc(r);
  s->bottom = std::trunc(b);
}

ViewShape ShapeOf(const RoomView& view) {
  ViewShape s;
  s.visible = view.visible;
  if (g_RunnerOptions.newFormat) {
    // The view's quad is the clip square taken back through the camera; without a camera the
    // area is empty at the origin.
    s.marker = -1.0f;
    float m[16];
    if (!g_RoomCameraSeam || !g_RoomCameraSeam->inverseViewProjection ||
        !g_RoomCameraSeam->inverseViewProjection(view.cameraId, m))
      return s;
    const float ax = m[0], ay = m[1], bx = m[4], by = m[5], cx = m[12], cy = m[13];
    const float px[4] = {cx - ax + bx, cx + ax + bx, cx + ax - bx, cx - ax - bx};
    const float py[4] = {cy - ay + by, cy + ay + by, cy + ay - by, cy - ay - by};
    QuadShape(&s, px, py);
    return s;
  }
  if (view.angle <= 0.0001f) {
    s.left = std::round(view.viewX);
    s.top = std::round(view.viewY);
    s.right = std::round(view.viewX + view.viewWidth);
    s.bottom = std::round(view.viewY + view.viewHeight);
    return s;
  }
  const float w = -view.angle * 0.017453292f;
  const float k = std::cos(w), sn = std::sin(w);
  const float hw = view.viewWidth / 2.0f, hh = view.viewHeight / 2.0f;
  const float mx = view.viewX + hw, my = view.viewY + hh;
  const float px[4] = {mx - hw * k + hh * sn, mx + hw * k + hh * sn, mx + hw * k - hh * sn, mx - hw * k - hh * sn};
  const float py[4] = {my + hw * sn + hh * k, my - hw * sn + hh * k, my - hw * sn - hh * k, my + hw * sn - hh * k};
  QuadShape(&s, px, py);
  s.marker = view.angle;
  return s;
}

// Non-negative: the point is on the outer side of edge i.
float Cross(const ViewShape& s, int i, float x, float y) {
  return (y - s.cy[i]) * s.ex[i] - (x - s.cx[i]) * s.ey[i];
}

bool BoxBeyond(const CInstance* in, const ViewShape& s) {
  return in->bboxRight < s.left || in->bboxLeft > s.right || in->bboxBottom < s.top || in->bboxTop > s.bottom;
}

bool OutsideView(CInstance* in, const ViewShape& s) {
  if (HasSpriteOrMask(in)) {
    FreshBBox(in);
    if (BoxBeyond(in, s)) return true;
    if (s.marker == 0.0f) return false;
    const float bx[4] = {in->bboxLeft, in->bboxRight, in->bboxRight, in->bboxLeft};
    const float by[4] = {in->bboxTop, in->bboxTop, in->bboxBottom, in->bboxBottom};
    for (int e = 0; e < 4; ++e) {
      bool all = true;
      for (int c = 0; c < 4 && all; ++c) all = Cross(s, e, bx[c], by[c]) >= 0.0f;
      if (all) return true;
    }
    return false;
  }
  if (in->x < s.left || in->x > s.right || in->y < s.top || in->y > s.bottom) return true;
  if (s.marker == 0.0f) return false;
  for (int e = 0; e < 4; ++e)
    if (Cross(s, e, in->x, in->y) >= 0.0f) return true;
  return false;
}

bool CrossesViewBoundary(CInstance* in, const ViewShape& s) {
  if (!HasSpriteOrMask(in)) return false;
  FreshBBox(in);
  if (BoxBeyond(in, s)) return false;
  if (s.marker == 0.0f)
    return !(in->bboxLeft > s.left && in->bboxRight < s.right && in->bboxTop > s.top && in->bboxBottom < s.bottom);
  const float bx[4] = {in->bboxLeft, in->bboxRight, in->bboxRight, in->bboxLeft};
  const float by[4] = {in->bboxTop, in->bboxTop, in->bboxBottom, in->bboxBottom};
  bool positive = false;
  for (int e = 0; e < 4; ++e) {
    bool allOuter = true;
    for (int c = 0; c < 4; ++c) {
      const float cross = Cross(s, e, bx[c], by[c]);
      if (cross < 0.0f) allOuter = false;
      if (cross > 0.0f) positive = true;
    }
    if (allOuter) return false;  // wholly outside
  }
  return positive;
}

void ViewEvents(CRoom* room) {
  ViewShape shapes[ROOM_VIEW_COUNT];
  for (int32_t v = 0; v < ROOM_VIEW_COUNT; ++v) shapes[v] = ShapeOf(room->views[v]);
  int64_t stamp = g_EventPassStamp++;
  for (int32_t v = 0; v < ROOM_VIEW_COUNT; ++v) {
    if (!shapes[v].visible) continue;
    const ViewShape& s = shapes[v];
    ListPassWithStamp(EVENT_OTHER, 40 + v, stamp, [&s](CInstance* in) { return OutsideView(in, s); });
  }
  stamp = g_EventPassStamp++;
  for (int32_t v = 0; v < ROOM_VIEW_COUNT; ++v) {
    if (!shapes[v].visible) continue;
    const ViewShape& s = shapes[v];
    ListPassWithStamp(EVENT_OTHER, 50 + v, stamp, [&s](CInstance* in) { return CrossesViewBoundary(in, s); });
  }
}

void Motion() {
  CRoom* room = Room_Current();
  if (!room) return;
  const int64_t stamp = g_EventPassStamp++;
  if (g_ProfilingActive) Profiler_BeginRegion(PROFILE_ENGINE, PROFILE_HANDLE_INSTANCE_MOVEMENT);
  for (CInstance* in = room->active.first; in;) {
    CInstance* following = in->roomNext;
    if (!(in->flags & INSTANCE_GONE_MASK)) {
      in->ApplyFrictionAndGravity();
      if (in->AdvanceOnPath() && in->passStamp <= stamp) Event_Perform(in, in, EVENT_OTHER, 8);
      if (in->hspeed != 0.0f || in->vspeed != 0.0f) in->SetPosition(in->x + in->hspeed, in->y + in->vspeed);
    }
    in = following;
  }
  if (g_ProfilingActive) Profiler_EndRegion();
}

// A room with a physics world steps it instead: its bodies move the instances (and follow
// paths) at the frame rate of the game speed, or of the room in old-format games.
void PhysicsMotion(CRoom* room) {
  bool paths = false;
  for (CInstance* in = room->active.first; in && !paths; in = in->roomNext)
    paths = in->pathTimeline && in->pathTimeline->pathIndex >= 0;
  const int32_t fps = Data_NewFormat() ? static_cast<int32_t>(GameSpeed_GetFPS()) : room->speed;
  if (g_ProfilingActive) Profiler_BeginRegion(PROFILE_ENGINE, PROFILE_PHYSICS_WORLD_UPDATE);
  g_RoomPhysicsSeam->update(room, fps, paths);
  if (g_ProfilingActive) Profiler_EndRegion();
}

// After every phase from the begin step on: apply the pending changes, stop on a room change.
bool PhaseDone() {
  UpdateActiveLists();
  return g_NewRoomCode != ROOM_CODE_NONE;
}

void RaiseAsync(int32_t subtype, void*) { Async_Dispatch(subtype); }

}  // namespace

// --- Frame callback and room array ------------------------------------------------------------

void Run_SetFrameCallback(FrameCallbackFn callback, void* record) {
  s_FrameCallback = callback;
  s_FrameCallbackRecord = record;
}
void* Run_GetFrameCallbackArg() { return s_FrameCallbackRecord; }
void Run_SetRollbackFrame(int64_t threshold, int64_t frame) {
  s_RollbackThreshold = threshold;
  s_RollbackFrame = frame;
}
int64_t Run_GetRollbackThreshold() { return s_RollbackThreshold; }
int64_t Run_GetRollbackFrame(bool plusOne) { return s_RollbackFrame + (plusOne ? 1 : 0); }
void Run_SetRollbackActive(bool active) { s_RollbackActive = active; }
bool Run_GetRollbackActive() { return s_RollbackActive; }

int32_t RoomArray_Length() { return static_cast<int32_t>(s_Rooms.size()); }

void RoomArray_Free() {
  for (CRoom*& room : s_Rooms) {
    if (room == Room_Current()) Room_SetCurrent(nullptr);
    delete room;
    room = nullptr;
  }
  s_Rooms.clear();
  s_CurrentRoomIndex = -1;
}

// --- Pending changes and image animation ------------------------------------------------------

void UpdateActiveLists() {
  if (g_ProfilingActive) Profiler_BeginRegion(PROFILE_ENGINE, PROFILE_UPDATE_ACTIVE_LISTS);
  if (InstancePending_Count(INSTANCE_PENDING_ACTIVATIONS) != 0) {
    if (CRoom* room = Room_Current()) room->UpdateInstanceLists();
    InstancePending_Clear(INSTANCE_PENDING_ACTIVATIONS);
  }
  for (int32_t i = 0; i < InstancePending_Count(INSTANCE_PENDING_OBJECT_CHANGES); ++i) {
    CInstance* in = InstancePending_At(INSTANCE_PENDING_OBJECT_CHANGES, i);
    if (in->flags & INSTANCE_FLAG_ON_INACTIVE_LIST) in->previousObject = nullptr;  // on no object list
    else in->ApplyObjectChange();
    in->flags &= ~INSTANCE_FLAG_CHANGE_PENDING;
  }
  InstancePending_Clear(INSTANCE_PENDING_OBJECT_CHANGES);
  // Depth changes: each instance follows its depth to a layer. Applying one fires no events, so
  // the list does not grow under the walk.
  CRoom* room = Room_Current();
  for (int32_t i = 0; i < InstancePending_Count(INSTANCE_PENDING_DEPTH_CHANGES); ++i) {
    CInstance* in = InstancePending_At(INSTANCE_PENDING_DEPTH_CHANGES, i);
    if (room && in) ROOM_LAYERS(applyChange, room, in);
  }
  InstancePending_Clear(INSTANCE_PENDING_DEPTH_CHANGES);
  ROOM_PARTICLES(applyPendingDepths);
  RUNNER_SERVICE(applyAudioChanges);
  if (g_ProfilingActive) Profiler_EndRegion();
}

bool (*g_SpritePlayback)(int32_t sprite, float* speed, int32_t* type) = nullptr;
const RunnerNetworkSeam* g_RunnerNetworkSeam = nullptr;
void (*g_SequenceRoomUpdate)(CRoom* room) = nullptr;
void (*g_SequenceRoomEvent)(CRoom* room, int32_t type, int32_t subtype) = nullptr;
void (*g_SpriteMessageDispatch)(CRoom* room) = nullptr;

void UpdateImageIndex(CInstance* in) {
  // Sprites animated by sequences arrive with the sequence layer.
  const float number = in->GetImageNumber();
  float speed;
  int32_t type;
  if (g_RunnerOptions.newFormat && g_SpritePlayback && g_SpritePlayback(in->spriteIndex, &speed, &type)) {
    if (type == 1) {
      in->imageIndex += in->imageSpeed * speed;
    } else {
      const double fps = GameSpeed_GetFPS();
      if (fps != 0.0) in->imageIndex += static_cast<float>(speed / fps * in->imageSpeed);
    }
  } else {
    in->imageIndex += in->imageSpeed;
  }
  if (in->imageIndex >= number) {
    in->imageIndex -= number;
  } else if (in->imageIndex < 0.0f) {
    in->imageIndex += number;
  } else {
    return;
  }
  Event_Perform(in, in, EVENT_OTHER, 7);  // Animation End
}

// --- Event passes -----------------------------------------------------------------------------

void HandleStep(int32_t subtype) {
  if (g_ProfilingActive) Profiler_BeginRegion(PROFILE_ENGINE, PROFILE_HANDLE_STEP);
  if (g_SequenceRoomEvent) g_SequenceRoomEvent(Room_Current(), EVENT_STEP, subtype);
  ListPass(EVENT_STEP, subtype);
  if (g_ProfilingActive) Profiler_EndRegion();
}

void HandleAlarm() {
  if (g_ProfilingActive) Profiler_BeginRegion(PROFILE_ENGINE, PROFILE_HANDLE_ALARM);
  const int64_t stamp = g_EventPassStamp++;
  for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
    // Each eligible instance's alarm counts down; its event runs as it reaches 0.
    ListPassWithStamp(EVENT_ALARM, alarm, stamp, [alarm](CInstance* in) {
      if (in->alarms[alarm] >= 0) --in->alarms[alarm];
      return in->alarms[alarm] == 0;
    });
  }
  if (g_ProfilingActive) Profiler_EndRegion();
}

void Timelines_Step() {
  CRoom* room = Room_Current();
  if (!room) return;
  const int64_t stamp = g_EventPassStamp++;
  for (CInstance* in = room->active.first; in;) {
    CInstance* following = in->roomNext;
    CPathAndTimeline* r = in->pathTimeline;
    CTimeLine* tl = r && r->timelineIndex >= 0 ? TimeLine_Find(r->timelineIndex) : nullptr;
    if (Eligible(in, stamp) && (in->flags & INSTANCE_FLAG_TIMELINE_RUNNING) && tl && tl->Count() > 0) {
      const int32_t index = r->timelineIndex;
      const float position = r->timelinePosition;
      const float speed = r->timelineSpeed;
      if (speed > 0.0f) {
        for (int32_t m = tl->FirstMomentAtOrAfter(position); m >= 0 && m < tl->Count() &&
                                                             tl->GetTime(m) < position + speed;
             ++m)
          Event_PerformTimelineMoment(in, in, index, m);
      } else if (speed == 0.0f) {
        for (int32_t m = tl->FirstMomentAtOrAfter(r->timelinePrevPosition);
             m >= 0 && m < tl->Count() && tl->GetTime(m) < position; ++m)
          Event_PerformTimelineMoment(in, in, index, m);
      } else {
        for (int32_t m = tl->LastMomentAtOrBefore(position); m >= 0 && tl->GetTime(m) > position + speed; --m)
          Event_PerformTimelineMoment(in, in, index, m);
      }
      // The moments may have moved or replaced the record.
      if ((r = in->pathTimeline) != nullptr) {
        if (r->timelinePosition == position) r->timelinePosition = position + r->timelineSpeed;
        r->timelinePrevPosition = position;
        CTimeLine* now = TimeLine_Find(r->timelineIndex);
        if ((in->flags & INSTANCE_FLAG_TIMELINE_LOOP) && now && now->Count() > 0) {
          const float last = static_cast<float>(now->GetTime(now->Count() - 1));
          if (r->timelineSpeed >= 0.0f) {
            if (r->timelinePosition > last) r->timelinePosition = 0.0f;
          } else if (r->timelinePosition < 0.0f) {
            r->timelinePosition = last;
          }
        }
      }
    }
    in = following;
  }
}

void TimeSources_Step() { RUNNER_SERVICE(stepTimeSources, g_FrameTiming.stepInterval); }

void HandleKeyboard() {
  const InputServices* input = g_InputServices;
  if (!input) return;
  auto ask = [](bool (*fn)(int32_t), int32_t key) { return fn && fn(key); };
  auto askAll = [](bool (*fn)()) { return fn && fn(); };
  bool anyDown = askAll(input->anyKeyHeld) || askAll(input->anyKeyPressed);
  bool anyPressed = askAll(input->anyKeyPressed);
  bool anyReleased = askAll(input->anyKeyReleased);
  for (int32_t key = 8; key <= 255; ++key) {
    const bool pressed = ask(input->keyPressed, key);
    if (ask(input->keyHeld, key) || pressed) {
      ListPass(EVENT_KEYBOARD, key);
      anyDown = true;
    }
    if (pressed) {
      ListPass(EVENT_KEYPRESS, key);
      anyPressed = true;
    }
    if (ask(input->keyReleased, key)) {
      ListPass(EVENT_KEYRELEASE, key);
      anyReleased = true;
    }
  }
  ListPass(EVENT_KEYBOARD, anyDown ? 1 : 0);
  ListPass(EVENT_KEYPRESS, anyPressed ? 1 : 0);
  ListPass(EVENT_KEYRELEASE, anyReleased ? 1 : 0);
}

void HandleMouse() {
  const InputServices* input = g_InputServices;
  if (g_RunnerServices && g_RunnerServices->mainWindowVisible && !g_RunnerServices->mainWindowVisible()) return;
  if (g_ProfilingActive) Profiler_BeginRegion(PROFILE_ENGINE, PROFILE_HANDLE_MOUSE);
  if (input && input->mouseRoomPosition) input->mouseRoomPosition(&MouseX, &MouseY);
  Gesture_StepPass();
  auto button = [](bool (*fn)(int32_t), int32_t b) { return fn && fn(b); };
  auto held = [&]() {
    bool any = false;
    for (int32_t b = 1; b <= 3; ++b) {
      if (input && (button(input->mouseHeld, b) || button(input->mousePressed, b))) {
        ListPass(EVENT_MOUSE, b - 1, UnderMouse);
        ListPass(EVENT_MOUSE, b + 49);
        any = true;
      }
    }
    if (!any) ListPass(EVENT_MOUSE, 3, UnderMouse);
  };
  if (!g_RunnerOptions.newFormat) held();
  for (int32_t b = 1; b <= 3; ++b) {
    if (input && button(input->mousePressed, b)) {
      ListPass(EVENT_MOUSE, b + 3, UnderMouse);
      ListPass(EVENT_MOUSE, 12);
      ListPass(EVENT_MOUSE, b + 52);
    }
  }
  if (g_RunnerOptions.newFormat) held();
  for (int32_t b = 1; b <= 3; ++b) {
    if (input && button(input->mouseReleased, b)) {
      ListPass(EVENT_MOUSE, b + 6, UnderMouse);
      ListPass(EVENT_MOUSE, 13);
      ListPass(EVENT_MOUSE, b + 55);
    }
  }
  // Enter and leave: every listed instance is evaluated once, then the two events.
  const int64_t stamp = g_EventPassStamp++;
  const ObjectListsWalk walk;
  for (int32_t sub = 10; sub <= 11; ++sub) {
    int32_t count = 0;
    const int32_t* objects = ObjectLists_Get(EVENT_MOUSE, sub, &count);
    for (int32_t i = 0; i < count; ++i) {
      CObjectDef* def = Object_FindByIndex(objects[i]);
      if (!def) continue;
      for (InstanceListNode* node = def->instances.first; node; node = node->next) {
        auto* in = static_cast<CInstance*>(node->instance);
        if (!Eligible(in, stamp) || in->passStamp == stamp) continue;
        const int cur = UnderMouse(in) ? 1 : 2;
        in->mouseState = static_cast<uint16_t>(((in->mouseState & 3) ^ cur) * 4 + cur);
        in->passStamp = stamp;  // visited
      }
    }
  }
  ListPass(EVENT_MOUSE, 10, [](CInstance* in) { return (in->mouseState & 5) == 5; });
  ListPass(EVENT_MOUSE, 11, [](CInstance* in) { return (in->mouseState & 10) == 10; });
  if (input && input->wheelUp && input->wheelUp()) ListPass(EVENT_MOUSE, 60);
  if (input && input->wheelDown && input->wheelDown()) ListPass(EVENT_MOUSE, 61);
  if (g_ProfilingActive) Profiler_EndRegion();
}

void HandleJoystick() {
  if (g_RunnerOptions.noDirectInput) return;
  if (s_JoystickListeners < 0)
    s_JoystickListeners = AnyObjectHas(EVENT_MOUSE, 16, 19) || AnyObjectHas(EVENT_MOUSE, 21, 28) ||
                                  AnyObjectHas(EVENT_MOUSE, 31, 34) || AnyObjectHas(EVENT_MOUSE, 36, 43)
                              ? 1
                              : 0;
  const InputServices* input = g_InputServices;
  if (!s_JoystickListeners || !input || !input->joystick) return;
  JoystickState state{};
  if (s_JoystickRescan) {
    s_JoystickRescan = false;
    s_JoystickPresent = 0;
    for (int32_t n = 0; n < 2; ++n)
      if (input->joystick(n, &state)) s_JoystickPresent |= static_cast<uint8_t>(1u << n);
  }
  for (int32_t n = 0; n < 2; ++n) {
    if (!(s_JoystickPresent & (1u << n)) || !input->joystick(n, &state)) continue;
    const int32_t base = n == 0 ? 16 : 31;
    if (state.x < 20000) ListPass(EVENT_MOUSE, base);
    if (state.x > 44000) ListPass(EVENT_MOUSE, base + 1);
    if (state.y < 20000) ListPass(EVENT_MOUSE, base + 2);
    if (state.y > 44000) ListPass(EVENT_MOUSE, base + 3);
    for (int32_t k = 1; k <= 8; ++k)
      if (state.buttons & (1u << (k - 1))) ListPass(EVENT_MOUSE, base + 4 + k);
  }
}

void HandleOther() {
  CRoom* room = Room_Current();
  if (!room) return;
  if (g_ProfilingActive) Profiler_BeginRegion(PROFILE_ENGINE, PROFILE_HANDLE_OTHER);
  const float w = static_cast<float>(room->width), h = static_cast<float>(room->height);
  ListPass(EVENT_OTHER, 0, [w, h](CInstance* in) {
    bool inside;
    if (HasSpriteOrMask(in)) {
      FreshBBox(in);
      inside = in->bboxRight >= 0.0f && in->bboxLeft <= w && in->bboxBottom >= 0.0f && in->bboxTop <= h;
    } else {
      inside = in->x >= 0.0f && in->x <= w && in->y >= 0.0f && in->y <= h;
    }
    if (inside) {
      in->flags &= ~kFlagOutsideRoom;
      return false;
    }
    const bool fire = !(in->flags & kFlagOutsideRoom);
    in->flags |= kFlagOutsideRoom;  // once per exit
    return fire;
  });
  ListPass(EVENT_OTHER, 1, [w, h](CInstance* in) {
    if (HasSpriteOrMask(in)) {
      FreshBBox(in);
      return in->bboxLeft < 0.0f || in->bboxRight > w || in->bboxTop < 0.0f || in->bboxBottom > h;
    }
    return in->x < 0.0f || in->x > w || in->y < 0.0f || in->y > h;
  });
  if (room->viewsEnabled) ViewEvents(room);
  if (g_ProfilingActive) Profiler_EndRegion();
}

void Async_Dispatch(int32_t subtype) {
  if (subtype < 60 || subtype > 75 || subtype == 65) return;
  // The sequences' method for it runs before the objects' handlers.
  if (g_SequenceRoomEvent) g_SequenceRoomEvent(Room_Current(), EVENT_OTHER, subtype);
  int32_t count = 0;
  const int32_t* objects = ObjectLists_Get(EVENT_OTHER, subtype, &count);
  if (count == 0) return;
  const int64_t stamp = g_EventPassStamp++;
  const ObjectListsWalk walk;
  for (int32_t i = 0; i < count; ++i) {
    CObjectDef* def = Object_FindByIndex(objects[i]);
    if (!def) continue;
    for (InstanceListNode* node = def->instances.first; node;) {
      InstanceListNode* following = node->next;
      auto* in = static_cast<CInstance*>(node->instance);
      if (Eligible(in, stamp)) Event_PerformForObject(in, in, in->objectIndex, EVENT_OTHER, subtype);
      node = following;
    }
  }
}

void HandleAsync() {
  const AsyncEventDispatcher dispatcher{RaiseAsync, nullptr};
  HttpRequests_Process(&dispatcher);
}

void Joystick_UpdatePresence() { s_JoystickRescan = true; }

void EventPasses_Reset() {
  s_JoystickListeners = -1;
  s_JoystickRescan = true;
  s_JoystickPresent = 0;
}

// --- Update and draw passes ---------------------------------------------------------------------

void UpdatePass() {
  CRoom* room = Room_Current();
  if (!room) return;
  bool timelines = false;
  for (CInstance* in = room->active.first; in;) {
    CInstance* following = in->roomNext;
    in->xprevious = in->x;
    in->yprevious = in->y;
    if (in->pathTimeline) in->pathTimeline->pathPositionPrevious = in->pathTimeline->pathPosition;
    UpdateImageIndex(in);
    if (in->flags & INSTANCE_FLAG_TIMELINE_RUNNING) timelines = true;
    in = following;
  }
  ROOM_LAYERS(animate, room);
  if (g_SequenceRoomUpdate) g_SequenceRoomUpdate(room);
  HandleStep(1);
  if (PhaseDone()) return;
  if (g_RunnerNetworkSeam && g_RunnerNetworkSeam->update) g_RunnerNetworkSeam->update();
  if (timelines) {
    Timelines_Step();
    if (PhaseDone()) return;
  }
  TimeSources_Step();
  if (PhaseDone()) return;
  HandleAlarm();
  if (PhaseDone()) return;
  HandleKeyboard();
  if (PhaseDone()) return;
  HandleJoystick();
  if (PhaseDone()) return;
  HandleMouse();
  if (PhaseDone()) return;
  if (g_RoomEffectsSeam && g_RoomEffectsSeam->step) g_RoomEffectsSeam->step(room);
  HandleStep(0);
  if (PhaseDone()) return;
  if (g_SpriteMessageDispatch) {
    g_SpriteMessageDispatch(room);
    if (PhaseDone()) return;
  }
  if (room->physicsWorld && g_RoomPhysicsSeam && g_RoomPhysicsSeam->update) PhysicsMotion(room);
  else Motion();
  if (PhaseDone()) return;
  HandleOther();
  if (PhaseDone()) return;
  HandleAsync();
  if (PhaseDone()) return;
  if (!room->physicsEnabled) {
    Collision_HandleEvents();
    if (PhaseDone()) return;
  }
  HandleStep(2);
  if (PhaseDone()) return;
  ROOM_PARTICLES(updateAll);
  PhaseDone();
}

void DrawPass() {
  RemoveDestroyed();
  if (g_RunValues.drawEnabled) {
    RUNNER_SERVICE(drawRoom);
    UpdateActiveLists();
  }
  VirtualKey_Draw();
  if (CRoom* room = Room_Current()) room->ScrollBackgrounds();
  UpdateActiveLists();
  ++g_RunValues.drawnFrames;
}

const FrameStepTimingSeam* g_FrameStepTimingSeam = nullptr;

namespace {

// One phase of the step under its overlay marker, closed however the phase ends.
struct PhaseMarker {
  PhaseMarker(uint32_t colour, const char* name) {
    if (g_FrameStepTimingSeam && g_FrameStepTimingSeam->begin) g_FrameStepTimingSeam->begin(colour, name);
  }
  ~PhaseMarker() {
    if (g_FrameStepTimingSeam && g_FrameStepTimingSeam->end) g_FrameStepTimingSeam->end();
  }
  PhaseMarker(const PhaseMarker&) = delete;
  PhaseMarker& operator=(const PhaseMarker&) = delete;
};

}  // namespace

void DoFrameStep() {
  if (s_FrameCallback) {
    s_FrameCallback(s_FrameCallbackRecord);
    return;
  }
  const int64_t now = FrameClock_Now();
  g_FrameTiming.stepInterval = g_FrameTiming.lastStepTime ? now - g_FrameTiming.lastStepTime : 0;
  g_FrameTiming.lastStepTime = now;
  GameLoad_Perform();
  {
    const PhaseMarker marker(0xFF808000u, "Input");
    RUNNER_SERVICE(updateInput);
  }
  PauseEvent_Update();
  if (Options_Has(OPTION_FREEZE_INACTIVE) && g_RunnerServices && g_RunnerServices->mainWindowActive &&
      !g_RunnerServices->mainWindowActive())
    return;
  {
    const PhaseMarker marker(0xFF00C000u, "Update");
    UpdatePass();
  }
  if (g_NewRoomCode != ROOM_CODE_NONE) return;
  {
    const PhaseMarker marker(0xFFC00000u, "Draw");
    DrawPass();
  }
  if (g_NewRoomCode != ROOM_CODE_NONE) return;
  const PhaseMarker marker(0xFF00C0C0u, "GC");
  GC_Collect(-1);
}

// --- Room changes ---------------------------------------------------------------------------

bool HandleNewRoomCode() {
  const int32_t code = g_NewRoomCode;
  if (code == ROOM_CODE_NONE) return false;
  if (code == ROOM_CODE_END_GAME || code == ROOM_CODE_ABORT) {
    g_RunnerRunning = false;
    return true;
  }
  if (code == ROOM_CODE_LOAD_GAME) {
    g_NewRoomCode = ROOM_CODE_NONE;
    RUNNER_SERVICE(clearInput);
    GameLoad_Perform();
    return false;
  }
  if (code == ROOM_CODE_RESTART_GAME) {
    EndGame();
    Gamepad_ReportAllConnected();  // the new game hears of the pads still plugged in
    StartGame();
    return false;
  }
  if (code >= 0) SwitchRoom(code);
  return false;
}

void SwitchRoom(int32_t index) {
  Debug_AddMessage(2, "Room switch from %s to %s", Room_GetName(s_CurrentRoomIndex), Room_GetName(index));
  EndRoom(false);
  StartRoom(index, false);
}

void StartGame() {
  Variable_BuiltIn_ResetGameState();
  if (g_RoomEffectsSeam && g_RoomEffectsSeam->init) g_RoomEffectsSeam->init();
  g_ReleaseConsole->Output("Done g_EffectsManager.Init()\n");
  g_ReleaseConsole->Output("Done RenderStateManager\n");
  ObjectLists_Build();
  g_ReleaseConsole->Output("Done ObjectLists\n");
  g_CurrentRoomSpeed = CurrentRoomSpeed;
  GameSave_UseRunner(&s_Rooms, &s_CurrentRoomIndex);
  if (g_RunnerServices && g_RunnerServices->initExtensions && !g_RunnerServices->initExtensions()) return;
  g_ReleaseConsole->Output("Done Extension_Initialize\n");
  EventPasses_Reset();
  if (s_Rooms.size() < static_cast<size_t>(Room_GetCount())) s_Rooms.resize(static_cast<size_t>(Room_GetCount()));
  if (!Room_PersistentCarry().empty()) {
    g_ReleaseConsole->Output("Doing Persistent Instances\n");
    Room_PersistentCarry().clear();  // they stay with the game that ended
    g_ReleaseConsole->Output("Done Persistent Instances\n");
  }
  if (!g_WaitingForDebugger) {
    int32_t code = g_NewRoomCode;
    if (code == ROOM_CODE_END_GAME || code == ROOM_CODE_ABORT) {
      g_ErrorConsole->Output("Game ended before loading first room\n");
      g_RunnerRunning = false;
      return;
    }
    if (code < 0) code = RoomOrder_First();
    if (code < 0 || !Room_Exists(code)) {
      g_ErrorConsole->Output("Game ended before loading first room\n");
      g_RunnerRunning = false;
      return;
    }
    g_ReleaseConsole->Output("About to startroom\n");
    StartRoom(code, true);
    if (g_NewRoomCode >= 0) SwitchRoom(g_NewRoomCode);
  }
  MemoryManager_GetStats(nullptr, nullptr, false);
}

void StartRoom(int32_t index, bool first) {
  g_NewRoomCode = ROOM_CODE_NONE;
  Debug_OnRoomChange();
  if (first) RUNNER_SERVICE(clearInput);
  if (index < 0) return;
  if (s_Rooms.size() <= static_cast<size_t>(index)) s_Rooms.resize(static_cast<size_t>(index) + 1);
  s_CurrentRoomIndex = index;
  CRoom* room = s_Rooms[static_cast<size_t>(index)];
  const bool entered = room != nullptr;
  if (entered) {
    // A persistent room again: its instances rejoin their objects and the lookups.
    Room_SetCurrent(room);
    for (CInstance* in = room->active.first; in; in = in->roomNext) {
      if (in->objectDef) Object_AddInstance(in->objectDef, in);
      InstanceIdTable_Add(in);
      in->flags &= ~INSTANCE_FLAG_IN_TREE;
      in->MarkBBoxDirty();
    }
    for (CInstance* in = room->inactive.first; in; in = in->roomNext) {
      if (!InstanceIdTable_Find(in->id)) InstanceIdTable_Add(in);
      in->flags &= ~INSTANCE_FLAG_IN_TREE;
    }
    // The index still holds the room just left: this room's instances replace them.
    CollisionTree_Rebuild(true);
    g_CollisionAllInTree = false;
  } else {
    room = new CRoom();
    s_Rooms[static_cast<size_t>(index)] = room;
    Room_SetCurrent(room);
    room->CopyFromTemplate(Room_Find(index), true, true);
  }
  if (g_RunnerOptions.newFormat && g_RoomCameraSeam && g_RoomCameraSeam->roomStart) g_RoomCameraSeam->roomStart();
  ROOM_LAYERS(setUp, room);
  RUNNER_SERVICE(setRenderSizeForRoom);
  ROOM_PARTICLES(roomStart);

  // Carried persistent instances, in their order.
  std::vector<CInstance*>& carry = Room_PersistentCarry();
  std::vector<std::string>& carryLayers = Room_PersistentCarryLayers();
  carryLayers.resize(carry.size());
  for (size_t c = 0; c < carry.size(); ++c) {
    CInstance* in = carry[c];
    // The layer of the name it carries, made at its depth when this room has none.
    int32_t layerId = -1;
    const std::string& layerName = carryLayers[c];
    if (!layerName.empty() && g_RoomLayerSeam && g_RoomLayerSeam->findByName && g_RoomLayerSeam->create) {
      layerId = g_RoomLayerSeam->findByName(room, layerName.c_str());
      if (layerId == -1)
        layerId = g_RoomLayerSeam->create(room, static_cast<int32_t>(std::trunc(in->depth)), layerName.c_str());
    }
    CInstance* copy = nullptr;
    for (CInstance* a = room->active.first; a; a = a->roomNext)
      if (a != in && a->id == in->id) copy = a;
    if (copy) {
      ROOM_LAYERS(removeInstance, room, copy);
      copy->CopyFrom(in, true);
      copy->flags = (copy->flags & ~INSTANCE_FLAG_ON_LAYER & ~INSTANCE_FLAG_IN_TREE) | kFlagNoCreateEvent;
      copy->layerId = layerId;
      ROOM_LAYERS(addInstanceToRoom, room, copy);
    } else {
      // Taking it out of the old room took it off its object's lists: it rejoins them here.
      if (!in->objectDef) {
        in->objectDef = Object_FindByIndex(in->objectIndex);
        if (in->objectDef) Object_AddInstance(in->objectDef, in);
      }
      ROOM_LAYERS(dropInstanceElement, room, in->id);
      in->flags &= ~INSTANCE_FLAG_ON_LAYER;
      in->layerId = layerId;
      room->AddInstance(in);
      in->MarkBBoxDirty();
      in->flags = (in->flags & ~INSTANCE_FLAG_IN_TREE) | kFlagNoCreateEvent;
    }
  }
  carry.clear();
  carryLayers.clear();

  if (!entered) {
    const std::vector<int32_t> order = room->templateInstanceIds;
    for (int32_t id : order) {
      CInstance* in = InstanceIdTable_Find(id);
      if (!in) continue;
      if (in->flags & kFlagNoCreateEvent) {
        in->flags &= ~kFlagNoCreateEvent;
        continue;
      }
      if (in->flags & INSTANCE_DEAD_MASK) continue;
      Event_Perform(in, in, EVENT_PRECREATE, 0);
      RValue result;
      if (in->preCreateCode) {
        result.flags = 0;
        RValueInitUnset(&result);
        Code_Execute(in, in, in->preCreateCode, &result, 0);
        RValueDestroy(&result);
      }
      Event_Perform(in, in, EVENT_CREATE, 0);
      if (in->creationCode) {
        result.flags = 0;
        RValueInitUnset(&result);
        Code_Execute(in, in, in->creationCode, &result, 0);
        RValueDestroy(&result);
      }
      in->flags |= INSTANCE_FLAG_CREATED;
    }
    room->templateInstanceIds.clear();
  }
  UpdateActiveLists();
  RemoveDestroyed();

  if (first) {
    Event_PerformAll(EVENT_OTHER, 2);  // Game Start
    UpdateActiveLists();
    RemoveDestroyed();
  }
  if (!entered && room->creationCode) {
    const int32_t savedType = g_EventType, savedNumber = g_EventNumber, savedObject = g_EventObject;
    g_EventType = -2;
    g_EventNumber = -1;
    g_EventObject = -1;
    KXObjectBase* scope = KXObjectBase_Alloc(CompiledGame_StructSlotCount(), RVK_UNSET, OBJECT_KIND_STRUCT, false);
    RValue result;
    result.flags = 0;
        RValueInitUnset(&result);
    if (scope) GC_AddRootObject(scope);
    Code_Execute(scope, scope, room->creationCode, &result, 0);
    RValueDestroy(&result);
    if (scope) GC_RemoveRootObject(scope);
    g_EventType = savedType;
    g_EventNumber = savedNumber;
    g_EventObject = savedObject;
  }
  Event_PerformAll(EVENT_OTHER, 4);  // Room Start
  if (g_RoomEffectsSeam && g_RoomEffectsSeam->broadcast) g_RoomEffectsSeam->broadcast("room_start", room, false);
  UpdateActiveLists();
  RemoveDestroyed();
}

void EndRoom(bool gameEnd) {
  CRoom* room = Room_Current();
  if (!room) return;
  if (g_RoomCameraSeam) {
    if (g_RoomCameraSeam->setKeep && room->views)
      for (int32_t v = 0; v < ROOM_VIEW_COUNT; ++v)
        if (room->views[v].cameraId >= 0) g_RoomCameraSeam->setKeep(room->views[v].cameraId, room->persistent);
    if (g_RunnerOptions.newFormat && g_RoomCameraSeam->roomEnd) g_RoomCameraSeam->roomEnd();
  }
  UpdateActiveLists();
  RemoveDestroyed();
  const int32_t saved = g_NewRoomCode;
  g_NewRoomCode = ROOM_CODE_NONE;
  if (g_RoomEffectsSeam && g_RoomEffectsSeam->broadcast) g_RoomEffectsSeam->broadcast("room_end", room, false);
  Event_PerformAll(EVENT_OTHER, 5);  // Room End
  UpdateActiveLists();
  RemoveDestroyed();
  ROOM_PARTICLES(roomEnd);
  if (gameEnd) {
    Event_PerformAll(EVENT_OTHER, 3);  // Game End
    UpdateActiveLists();
    RemoveDestroyed();
    // Deleting the rooms cleans up every other instance.
    for (CRoom* r : s_Rooms)
      if (r) r->CleanUpPersistent();
    if (std::find(s_Rooms.begin(), s_Rooms.end(), room) == s_Rooms.end()) room->CleanUpPersistent();
  }
  g_NewRoomCode = saved;
  RUNNER_SERVICE(clearInput);
  VirtualKey_DeleteAll();
  room->UpdateInstanceLists();
  InstancePending_Clear(INSTANCE_PENDING_ACTIVATIONS);
  // No body outlives its room, persistent instances' included.
  if (room->physicsWorld && g_RoomPhysicsSeam && g_RoomPhysicsSeam->releaseBodies) g_RoomPhysicsSeam->releaseBodies(room);

  std::vector<CInstance*>& carry = Room_PersistentCarry();
  std::vector<std::string>& carryLayers = Room_PersistentCarryLayers();
  carry.clear();
  carryLayers.clear();
  if (!gameEnd) {
    for (CInstance* in = room->active.first; in; in = in->roomNext)
      if ((in->flags & (kCarriedMask | INSTANCE_FLAG_DEACTIVATED)) == INSTANCE_FLAG_PERSISTENT) {
        carry.push_back(in);
        // A layer the runner made for a depth gives no name: the next room finds its own.
        const char* name = (in->flags & INSTANCE_FLAG_ON_LAYER) && g_RoomLayerSeam && g_RoomLayerSeam->carryName
                               ? g_RoomLayerSeam->carryName(room, in->layerId)
                               : nullptr;
        carryLayers.emplace_back(name ? name : "");
      }
  }
  if (room->persistent)
    for (CInstance* in : carry) room->DetachInstance(in);
  UpdateActiveLists();
  RemoveDestroyed();

  const size_t index = static_cast<size_t>(s_CurrentRoomIndex);
  if (room->persistent && !gameEnd) {
    for (CInstance* in = room->active.first; in; in = in->roomNext) {
      if (in->flags & kCarriedMask) continue;
      if (in->objectDef) Object_RemoveInstance(in->objectDef, in);
      InstanceIdTable_Remove(in);
    }
    // The room keeps its instances but not its place in the index: the next room's are
    // compared against a fresh one.
    CollisionTree_Reset();
    g_CollisionAllInTree = false;
    ROOM_LAYERS(suspend, room, true);
    Room_SetCurrent(nullptr);
  } else {
    ROOM_LAYERS(suspend, room, false);
    Room_SetCurrent(nullptr);
    if (index < s_Rooms.size()) s_Rooms[index] = nullptr;
    delete room;
  }
  InstancePending_Clear(INSTANCE_PENDING_ACTIVATIONS);
}

void EndGame() {
  GameLoad_Clear();
  EndRoom(true);
  Gestures_Shutdown();
  RoomArray_Free();
  Room_SetCurrent(nullptr);
  if (g_RunnerServices && g_RunnerServices->finalizeExtensions && !g_RunnerServices->finalizeExtensions()) return;
  RUNNER_SERVICE(stopAllAudio);
  RUNNER_SERVICE(resetDrawState);
  RUNNER_SERVICE(resetRenderStates);
  CollisionTree_Reset();
  delete g_CollisionTree;
  g_CollisionTree = nullptr;
  if (g_RoomEffectsSeam && g_RoomEffectsSeam->clear) g_RoomEffectsSeam->clear();
  GC_CollectAll();
}
