// The room draw pass: the frame's picture through the application surface, the views and the
// GUI events, and the draw event passes over the room's layers.
#include "engine/draw/room_draw.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/instance_seam.h"
#include "engine/core/rvalue.h"
#include "engine/core/script.h"
#include "engine/core/vm_call.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/font_seams.h"
#include "engine/draw/shapes.h"
#include "engine/draw/surface.h"
#include "engine/gpu/device.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/state_layer.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/input_state.h"
#include "engine/platform/runner_options.h"
#include "engine/platform/window_geometry.h"
#include "engine/runner/datafile/game_options.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/objects/profiler.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/run_state.h"

RoomDrawState g_RoomDraw;
const RoomDrawLayerSeam* g_RoomDrawLayers = nullptr;
const RoomDrawSpriteSeam* g_RoomDrawSprites = nullptr;
const RoomDrawCameraSeam* g_RoomDrawCameras = nullptr;
const RoomDrawWindowSeam* g_RoomDrawWindow = nullptr;

namespace {

constexpr uint32_t kDrawableMask = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_VISIBLE |
                                   INSTANCE_FLAG_DESTROY_PENDING;
constexpr uint32_t kGoneMask = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DESTROY_PENDING;
constexpr float kGuiUnset = 2147483648.0f;

int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool UseCameras() { return g_RunnerOptions.newFormat && g_RoomDrawCameras; }
int32_t DisplayWidth() { return g_GpuDisplay.displayBufferWidth; }
int32_t DisplayHeight() { return g_GpuDisplay.displayBufferHeight; }

// The application size: the application surface's, else the display buffer's.
int32_t AppWidth() { return g_RunValues.appSurfaceWidth > 0 ? g_RunValues.appSurfaceWidth : DisplayWidth(); }
int32_t AppHeight() { return g_RunValues.appSurfaceHeight > 0 ? g_RunValues.appSurfaceHeight : DisplayHeight(); }

void SetArea(float x, float y, float w, float h, float angle) {
  if (UseCameras() && g_RoomDrawCameras->setDefaultViewArea) g_RoomDrawCameras->setDefaultViewArea(x, y, w, h, angle);
  else GR_SetViewArea(x, y, w, h, angle);
}

void ClearWithWindowColour() { GR_Draw_Clear(g_GameOptions.windowColour | 0xFF000000u); }

// The cull rectangle of an area (x, y, w, h).
void CullOf(float x, float y, float w, float h, float out[4]) {
  out[0] = x;
  out[1] = y;
  out[2] = x + w;
  out[3] = y + h;
}

void CurrentCull(float out[4]) {
  const float* b = g_GpuView.viewBounds;
  CullOf(b[0], b[1], b[2], b[3], out);
}

void SetDepthForLayer(const DrawLayer& layer) {
  float forced = 0.0f;
  if (g_RoomDrawLayers && g_RoomDrawLayers->forcedDepth && g_RoomDrawLayers->forcedDepth(&forced))
    g_DrawState.depth = forced;
  else
    GR_SetDrawDepth(static_cast<float>(layer.depth));
}

void EffectHook(const DrawLayer& layer, const char* name, int32_t type, int32_t subtype) {
  if (!layer.effect || !g_RoomDrawLayers || !g_RoomDrawLayers->callEffectHook) return;
  const int32_t o = g_EventObject, t = g_EventType, n = g_EventNumber;
  g_EventObject = layer.id;
  g_EventType = type;
  g_EventNumber = subtype;
  g_RoomDrawLayers->callEffectHook(layer, name);
  g_EventObject = o;
  g_EventType = t;
  g_EventNumber = n;
}

void ResetShader(int32_t shader) {
  if (shader != -1 && g_FontShaderSeam.apply) g_FontShaderSeam.apply(-1);
}

bool HasEvent(CInstance* in, int32_t type, int32_t subtype) {
  return in->objectDef && Object_HasEvent(in->objectDef, type, subtype);
}

bool Drawable(const CInstance* in) { return (in->flags & kDrawableMask) == INSTANCE_FLAG_VISIBLE; }

// The fast path: one object with one live instance has the event. 0 nothing runs, 1 done,
// -1 take the layer walk.
int32_t FastPass(const float cull[4], int32_t type, int32_t subtype, bool withClear, bool clearFirst, bool* cleared) {
  int32_t n = 0;
  const int32_t* objects = ObjectLists_Get(type, subtype, &n);
  if (n <= 0 || !objects) return 0;
  CInstance* candidate = nullptr;
  bool found = false;
  for (int32_t i = 0; i < n; ++i) {
    CObjectDef* def = Object_FindByIndex(objects[i]);
    if (!def || !def->instances.first) continue;
    auto* in = static_cast<CInstance*>(def->instances.first->instance);
    if (!in || (in->flags & kGoneMask)) continue;
    if (found || n != 1 || def->instances.count != 1) return -1;
    found = true;
    candidate = in;
  }
  if (!candidate) return 0;
  DrawLayer layer;
  if (!g_RoomDrawLayers || !g_RoomDrawLayers->findLayer ||
      !g_RoomDrawLayers->findLayer(Room_Current(), candidate->layerId, &layer) || !layer.visible)
    return 1;
  std::memcpy(g_RoomDraw.cull, cull, sizeof g_RoomDraw.cull);
  EffectHook(layer, "layer_begin", type, subtype);
  Layer_SetShader(layer.shader);
  Layer_RunScript(layer.id, layer.beginScript, type, subtype);
  if (Drawable(candidate) && HasEvent(candidate, type, subtype)) {
    if (!withClear) SetDepthForLayer(layer);
    else if (clearFirst && !*cleared) {
      ClearWithWindowColour();
      *cleared = true;
    }
    Event_Perform(candidate, candidate, type, subtype);
  }
  // The event may have changed or deleted the layer: its end script and effect are read again,
  // and a layer that is gone has none; a shader it set is reset all the same.
  const int32_t shader = layer.shader;
  const bool stands = RoomDraw_ReadLayer(Room_Current(), &layer);
  if (stands) Layer_RunScript(layer.id, layer.endScript, type, subtype);
  ResetShader(shader);
  if (stands) EffectHook(layer, "layer_end", type, subtype);
  return 1;
}

// The instances at the head of one layer for one event.
void RunLayerInstances(CRoom* room, const DrawLayer& layer, int32_t type, int32_t subtype, bool withClear,
                       bool clearFirst, bool* cleared) {
  const RoomDrawLayerSeam* s = g_RoomDrawLayers;
  DrawElement e;
  if (!s->firstElement || !s->firstElement(room, layer, &e)) return;
  for (;;) {
    if (e.kind != 2) return;
    CInstance* in = e.instance;
    if (in && (in->flags & INSTANCE_FLAG_DEACTIVATED)) return;
    DrawElement next;
    const bool hasNext = s->elementAfter && s->elementAfter(room, layer, e, &next);
    if (in && Drawable(in) && HasEvent(in, type, subtype)) {
      if (withClear && clearFirst && !*cleared) {
        ClearWithWindowColour();
        *cleared = true;
      }
      Event_Perform(in, in, type, subtype);
    }
    if (!RoomDraw_NextElement(room, layer, e, hasNext, next, &e)) return;
  }
}

bool EventPass(const float cull[4], int32_t type, int32_t subtype, bool withClear, bool clearFirst) {
  std::memcpy(g_RoomDraw.cull, cull, sizeof g_RoomDraw.cull);
  bool cleared = false;
  CRoom* room = Room_Current();
  if (!room) return false;
  if (!g_RoomDraw.layerScriptInstance) {
    ObjectListsWalk walk;
    if (FastPass(cull, type, subtype, withClear, clearFirst, &cleared) >= 0) return cleared;
  }
  const RoomDrawLayerSeam* s = g_RoomDrawLayers;
  if (!s || !s->lastLayer) return cleared;
  DrawLayer layer;
  if (!s->lastLayer(room, &layer)) return cleared;
  for (;;) {
    DrawLayer before;
    const bool hasBefore = s->layerBefore && s->layerBefore(room, layer, &before);
    if (layer.visible) {
      EffectHook(layer, "layer_begin", type, subtype);
      Layer_SetShader(layer.shader);
      Layer_RunScript(layer.id, layer.beginScript, type, subtype);
      if (!withClear) SetDepthForLayer(layer);
      const int32_t shader = layer.shader;
      if (RoomDraw_ReadLayer(room, &layer)) RunLayerInstances(room, layer, type, subtype, withClear, clearFirst, &cleared);
      const bool stands = RoomDraw_ReadLayer(room, &layer);
      if (stands) Layer_RunScript(layer.id, layer.endScript, type, subtype);
      ResetShader(shader);
      if (stands) EffectHook(layer, "layer_end", type, subtype);
    }
    if (!RoomDraw_NextLayer(room, layer, hasBefore, before, &layer)) break;
  }
  return cleared;
}

// Algorithms of legacy view following, both axes.
void FollowView(CRoom* room, RoomView& v) {
  const int32_t f = v.follow;
  if (f < 0) return;
  CInstance* target = nullptr;
  if (f > 99999) {
    CInstance* in = InstanceIdTable_Find(f);
    if (in && !(in->flags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DESTROY_PENDING)))
      target = in;
  } else if (CObjectDef* def = Object_FindByIndex(f)) {
    for (InstanceListNode* n = def->instancesWithDescendants.first; n; n = n->next) {
      auto* in = static_cast<CInstance*>(n->instance);
      if (in && !(in->flags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DESTROY_PENDING))) {
        target = in;
        break;
      }
    }
  }
  if (!target) return;
  if (target->flags & INSTANCE_FLAG_BBOX_DIRTY) Compute_BoundingBox(target, true);
  v.viewX = RoomDraw_FollowAxis(std::floor(target->x), v.viewX, v.viewWidth, static_cast<float>(v.borderX),
                                static_cast<float>(v.speedX), static_cast<float>(room->width), true);
  v.viewY = RoomDraw_FollowAxis(std::floor(target->y), v.viewY, v.viewHeight, static_cast<float>(v.borderY),
                                static_cast<float>(v.speedY), static_cast<float>(room->height), true);
}

void ClearTarget(uint32_t colour, uint32_t flags) {
  const int64_t start = NowMicros();
  GR_D3D_ClearTargets(static_cast<int32_t>(colour), 1.0f, flags | 6);
  g_RoomDraw.clearPresentMicros += NowMicros() - start;
}

// GUI space: viewport, projection and view over the display buffer, and its cull rectangle.
void SetGuiSpace() {
  const int32_t w = DisplayWidth(), h = DisplayHeight();
  GR_SetViewport(0, 0, w, h);
  Matrix4 projection;
  Matrix_BuildOrtho(&projection, static_cast<float>(w),
                    -static_cast<float>(g_GpuView.projectionYSign) * static_cast<float>(h), 1.0f, 32000.0f);
  GR_SetMatrix(MATRIX_PROJECTION, projection);
  GR_ApplyGUIView();
}

void DrawCursor() {
  const int32_t sprite = g_RunValues.cursorSprite;
  if (!g_RoomDrawSprites || !g_RoomDrawSprites->exists || !g_RoomDrawSprites->draw ||
      !g_RoomDrawSprites->exists(sprite))
    return;
  const float w = static_cast<float>(DisplayWidth()), h = static_cast<float>(DisplayHeight());
  Matrix4 view;
  Matrix_Identity(&view);
  view.m[12] = -w / 2;
  view.m[13] = -h / 2;
  view.m[14] = 16000.0f;
  GR_SetMatrix(MATRIX_VIEW, view);
  float mx = static_cast<float>(IO_DeviceX(0)), my = static_cast<float>(IO_DeviceY(0));
  if (g_RoomDrawWindow && g_RoomDrawWindow->mousePosition) g_RoomDrawWindow->mousePosition(&mx, &my);
  const bool bypass = g_DrawCullingBypass;
  g_DrawCullingBypass = true;
  // The frame counts the frames drawn so far, which the frame step keeps.
  g_RoomDrawSprites->draw(sprite, static_cast<float>(g_RunValues.drawnFrames), mx, my, 1.0f, 1.0f, 0.0f, 0xFFFFFF,
                          1.0f);
  g_DrawCullingBypass = bypass;
}

// Algorithms 1, step 2.
void KeepApplicationSurface() {
  if (g_WindowState.appSurfaceEnabled) {
    if (!g_RoomDraw.appSurfaceWasEnabled && g_RoomDraw.restoreWidth > 0 && g_RoomDraw.restoreHeight > 0) {
      g_RunValues.appSurfaceWidth = g_RoomDraw.restoreWidth;
      g_RunValues.appSurfaceHeight = g_RoomDraw.restoreHeight;
    }
    const int32_t id = g_RunValues.appSurfaceId;
    // Without a device (headless) there is nothing to draw into: no application surface.
    if ((id < 0 || !GR_Surface_Exists(id)) && GR_HasDevice()) {
      const int32_t w = AppWidth(), h = AppHeight();
      const int32_t made = w > 0 && h > 0 ? GR_Surface_Create(w, h, -1, SURFACE_FORMAT_RGBA8) : -1;
      g_RunValues.appSurfaceId = made;
      if (made >= 0) {
        g_RunValues.appSurfaceWidth = w;
        g_RunValues.appSurfaceHeight = h;
        Window_SetStoredSize(w, h);
      }
    }
    if (g_AppSurface.resizePending && g_RunValues.appSurfaceId >= 0) {
      g_AppSurface.resizePending = false;
      const int32_t w = g_AppSurface.requestedWidth, h = g_AppSurface.requestedHeight;
      if (w > 0 && h > 0 && GR_Surface_Resize(g_RunValues.appSurfaceId, w, h)) {
        g_RunValues.appSurfaceWidth = w;
        g_RunValues.appSurfaceHeight = h;
      }
    }
  } else {
    g_RunValues.appSurfaceWidth = DisplayWidth();
    g_RunValues.appSurfaceHeight = DisplayHeight();
    if (g_RunValues.appSurfaceId >= 0 && GR_Surface_Exists(g_RunValues.appSurfaceId))
      GR_Surface_Free(g_RunValues.appSurfaceId, true);
    g_RunValues.appSurfaceId = SURFACE_NO_APPLICATION;
  }
  g_RoomDraw.appSurfaceWasEnabled = g_WindowState.appSurfaceEnabled;
  // The window maps the mouse back through the picture as it is drawn: the same aspect rule.
  if (GR_HasDevice()) g_WindowState.keepAspect = g_GpuDisplay.keepAspectRatio;
  g_WindowState.appSurfaceWidth = AppWidth();
  g_WindowState.appSurfaceHeight = AppHeight();
}

// The window maps its points into port units with the port scale of this frame's views; a room
// without visible views has none (1).
void KeepPortScaleForWindow() {
  const float sx = g_RoomDraw.portScaleX, sy = g_RoomDraw.portScaleY;
  g_WindowState.scaleX = std::isfinite(sx) && sx > 0.0f ? sx : 1.0f;
  g_WindowState.scaleY = std::isfinite(sy) && sy > 0.0f ? sy : 1.0f;
}

void DrawViews(CRoom* room) {
  const bool cameras = UseCameras();
  if (!room->viewsEnabled) {
    g_RunValues.viewCurrent = 0;
    VertexBuilder_Flush();
    GR_SetViewport(0, 0, AppWidth(), AppHeight());
    SetArea(0, 0, static_cast<float>(room->width), static_cast<float>(room->height), 0);
    float cull[4];
    CurrentCull(cull);
    DrawTheRoom(cull);
    return;
  }
  if (room->clearViewBackgrounds) ClearWithWindowColour();
  const float sx = g_RoomDraw.portScaleX, sy = g_RoomDraw.portScaleY;
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
    g_RoomDraw.portScaleX = sx;
    g_RoomDraw.portScaleY = sy;
    g_RunValues.viewCurrent = i;
    RoomView& v = room->views[i];
    if (!v.visible) continue;
    g_RoomDraw.viewSurfaceTexture = -1;
    int32_t vp[4];
    if (v.surface == -1 || !GR_Surface_Exists(v.surface)) {
      vp[0] = static_cast<int32_t>(static_cast<float>(v.portX) * sx);
      vp[1] = static_cast<int32_t>(static_cast<float>(v.portY) * sy);
      vp[2] = static_cast<int32_t>(static_cast<float>(v.portWidth) * sx);
      vp[3] = static_cast<int32_t>(static_cast<float>(v.portHeight) * sy);
    } else {
      VertexBuilder_Flush();
      if (cameras && g_RoomDrawCameras->setActive) g_RoomDrawCameras->setActive(v.cameraId);
      if (GR_Surface_SetTargetExt(0, v.surface)) g_RoomDraw.viewSurfaceTexture = GR_Surface_GetTexture(v.surface);
      vp[0] = vp[1] = 0;
      vp[2] = GR_Surface_GetWidth(v.surface);
      vp[3] = GR_Surface_GetHeight(v.surface);
    }
    GR_SetViewport(vp[0], vp[1], vp[2], vp[3]);
    const bool camera = cameras && g_RoomDrawCameras->exists && g_RoomDrawCameras->exists(v.cameraId);
    if (!cameras) {
      GR_SetViewArea(v.viewX, v.viewY, v.viewWidth, v.viewHeight, v.angle);
    } else {
      if (g_RoomDrawCameras->setActive) g_RoomDrawCameras->setActive(v.cameraId);
      if (camera) {
        if (g_RoomDrawCameras->runBeginScript) g_RoomDrawCameras->runBeginScript(v.cameraId);
        if (g_RoomDrawCameras->apply) g_RoomDrawCameras->apply(v.cameraId);
      }
    }
    float cull[4];
    CurrentCull(cull);
    DrawTheRoom(cull);
    if (cameras) {
      if (g_RoomDrawCameras->setActive) g_RoomDrawCameras->setActive(v.cameraId);
      if (camera && g_RoomDrawCameras->runEndScript) g_RoomDrawCameras->runEndScript(v.cameraId);
      if (g_RoomDrawCameras->setActive) g_RoomDrawCameras->setActive(-1);
    }
    if (g_RoomDraw.viewSurfaceTexture >= 0) {
      g_RoomDraw.viewSurfaceTexture = -1;
      GR_Surface_ResetTarget();
    }
  }
  g_RoomDraw.portScaleX = sx;
  g_RoomDraw.portScaleY = sy;
  g_RunValues.viewCurrent = 0;  // non-zero only inside the view loop
  VertexBuilder_Flush();
}

// The surface stack hooks: whether the GUI pass runs and its restore.
bool DrawingGui() { return g_RoomDraw.drawingGUI; }

}  // namespace

// --- Walking layers and elements ------------------------------------------------------------------

bool RoomDraw_ReadLayer(CRoom* room, DrawLayer* layer) {
  const RoomDrawLayerSeam* s = g_RoomDrawLayers;
  if (!s || !s->readLayer) return true;
  DrawLayer now;
  if (!s->readLayer(room, *layer, &now)) return false;
  *layer = now;
  return true;
}

bool RoomDraw_NextLayer(CRoom* room, const DrawLayer& current, bool hadBefore, const DrawLayer& before,
                        DrawLayer* out) {
  const RoomDrawLayerSeam* s = g_RoomDrawLayers;
  if (!hadBefore) return false;
  if (!s->readLayer) {
    *out = before;
    return true;
  }
  if (s->readLayer(room, before, out)) return true;
  DrawLayer again;
  return s->readLayer(room, current, &again) && s->layerBefore && s->layerBefore(room, again, out);
}

bool RoomDraw_NextElement(CRoom* room, const DrawLayer& layer, const DrawElement& current, bool hadNext,
                          const DrawElement& next, DrawElement* out) {
  const RoomDrawLayerSeam* s = g_RoomDrawLayers;
  if (!hadNext) return false;
  if (!s->readElement) {
    *out = next;
    return true;
  }
  if (s->readElement(room, layer, next, out)) return true;
  DrawElement again;
  return s->readElement(room, layer, current, &again) && s->elementAfter && s->elementAfter(room, layer, again, out);
}

// --- Depth ------------------------------------------------------------------------------------------

float GR_ClampDepth(float depth) {
  if (depth > 16000.0f) return 16000.0f;
  if (depth < -16000.0f) return -16000.0f;
  return depth;
}

// --- Event passes --------------------------------------------------------------------------------

void DrawEventPass(const float cull[4], int32_t type, int32_t subtype) { EventPass(cull, type, subtype, false, false); }

bool DrawEventPassWithClear(const float cull[4], int32_t type, int32_t subtype, bool clearFirst) {
  return EventPass(cull, type, subtype, true, clearFirst);
}

void Layer_SetShader(int32_t shader) {
  if (shader != -1 && g_FontShaderSeam.apply) g_FontShaderSeam.apply(shader);
}

void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t subtype) {
  if (!script) return;
  const uint32_t kind = RValueKindOf(script);
  if (kind == RVK_UNDEFINED) return;
  const int32_t o = g_EventObject, t = g_EventType, n = g_EventNumber;
  g_EventObject = layerId;
  g_EventType = type;
  g_EventNumber = subtype;
  if (!g_RoomDraw.layerScriptInstance) {
    auto* in = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
    GC_AddRootObject(in);
    g_RoomDraw.layerScriptInstance = in;
  }
  CInstance* self = g_RoomDraw.layerScriptInstance;
  RValue result;
  result.flags = 0;
  RValueInitUnset(&result);
  if (kind == RVK_STRUCT && script->pObj && script->pObj->objectKind == OBJECT_KIND_METHOD) {
    Method_CallIfMethodOnSelf(self, &result, script, 0, nullptr);
  } else {
    const int64_t index = RValueToInt64(script);
    if (index != -1) {
      self->flags |= INSTANCE_FLAG_ON_LAYER;
      self->layerId = layerId;
      Script_Perform(static_cast<int32_t>(index), self, self, 0, &result, nullptr);
      self->flags &= ~INSTANCE_FLAG_ON_LAYER;
      self->layerId = -1;
    }
  }
  RValueFree(&result);
  g_EventObject = o;
  g_EventType = t;
  g_EventNumber = n;
}

// --- Views -------------------------------------------------------------------------------------------

float RoomDraw_FollowAxis(float position, float view, float size, float border, float speed, float roomSize,
                          bool hasRoom) {
  float next;
  if (size <= 2 * border) next = position - size / 2;
  else if (view > position - border) next = position - border;
  else if (position + border > view + size) next = position + border - size;
  else next = view;
  if (next < 0) next = 0;
  if (hasRoom && next + size > roomSize) next = roomSize - size;
  if (speed >= 0) {
    if (next < view && view - next > speed) next = view - speed;
    else if (next > view && next - view > speed) next = view + speed;
  }
  return next;
}

void UpdateViews() {
  CRoom* room = Room_Current();
  if (!room) return;
  const RoomDrawWindowSeam* w = g_RoomDrawWindow;
  if (!room->viewsEnabled) {
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i)
      if (w && w->unregisterView) w->unregisterView(i);
    return;
  }
  const bool cameras = UseCameras();
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
    RoomView& v = room->views[i];
    if (!v.visible) continue;
    if (cameras) {
      g_RunValues.viewCurrent = i;
      if (v.cameraId != -1 && g_RoomDrawCameras->exists && g_RoomDrawCameras->exists(v.cameraId) &&
          g_RoomDrawCameras->update)
        g_RoomDrawCameras->update(v.cameraId);
      g_RunValues.viewCurrent = 0;
    } else {
      FollowView(room, v);
    }
  }
  float minX = 999999, minY = 999999, maxX = -999999, maxY = -999999;
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
    const RoomView& v = room->views[i];
    if (w && w->unregisterView) w->unregisterView(i);
    if (!v.visible) continue;
    const float port[4] = {static_cast<float>(v.portX), static_cast<float>(v.portY), static_cast<float>(v.portWidth),
                           static_cast<float>(v.portHeight)};
    const float area[4] = {v.viewX, v.viewY, v.viewWidth, v.viewHeight};
    if (w && w->registerView) w->registerView(i, port, area, v.angle, v.surface, v.cameraId);
    minX = std::fmin(minX, port[0]);
    minY = std::fmin(minY, port[1]);
    maxX = std::fmax(maxX, port[0] + port[2]);
    maxY = std::fmax(maxY, port[1] + port[3]);
  }
  g_RoomDraw.portScaleX = static_cast<float>(AppWidth()) / (maxX - minX);
  g_RoomDraw.portScaleY = static_cast<float>(AppHeight()) / (maxY - minY);
}

// --- The pass ----------------------------------------------------------------------------------------

void DrawTheRoom(const float cull[4]) {
  ProfilerScope region(PROFILE_ENGINE, PROFILE_DRAW_THE_ROOM);
  std::memcpy(g_RoomDraw.cull, cull, sizeof g_RoomDraw.cull);
  CRoom* room = Room_Current();
  if (!room) return;
  uint32_t flags = 0, colour = 0;
  if (room->clearDisplayBuffer) flags |= 2;
  if (room->showColour) {
    flags |= 1;
    colour = room->colour | 0xFF000000u;
  }
  if (flags) ClearTarget(colour, flags);
  DrawEventPass(cull, 8, 72);
  DrawLayers(cull);
  DrawEventPass(cull, 8, 73);
}

void DrawRoom() {
  ProfilerScope region(PROFILE_ENGINE, PROFILE_DRAW_ROOM);
  CRoom* room = Room_Current();
  KeepApplicationSurface();
  const bool appOn = g_WindowState.appSurfaceEnabled && g_RunValues.appSurfaceId >= 0;
  const int32_t dw = DisplayWidth(), dh = DisplayHeight();
  const float fw = static_cast<float>(dw), fh = static_cast<float>(dh);
  GR_SetViewport(0, 0, dw, dh);
  SetArea(0, 0, fw, fh, 0);
  g_RoomDraw.portScaleX = g_RoomDraw.portScaleY = 1.0f;
  const float window[4] = {0, 0, fw, fh};
  const bool clearDisplay = room && room->clearDisplayBuffer;
  bool clearLater = false;
  if (!DrawEventPassWithClear(window, 8, 76, clearDisplay) && clearDisplay) {
    if (!appOn) ClearWithWindowColour();
    else clearLater = true;
  }
  // The copy and the reset below need the surface bound: a target that could not be set
  // (no device) leaves the frame drawn straight into the window's target.
  const bool appBound = appOn && GR_Surface_SetTargetExt(0, g_RunValues.appSurfaceId);
  UpdateViews();
  KeepPortScaleForWindow();
  g_RoomDraw.viewSurfaceTexture = -1;
  if (room) DrawViews(room);
  if (appBound) {
    const int64_t start = NowMicros();
    GR_Surface_ResetTarget();
    g_RoomDraw.clearPresentMicros += NowMicros() - start;
  }
  GR_SetViewport(0, 0, dw, dh);
  GR_SetViewArea(0, 0, fw, fh, 0);
  const float sx = g_RoomDraw.portScaleX, sy = g_RoomDraw.portScaleY;
  g_RoomDraw.portScaleX = g_RoomDraw.portScaleY = 1.0f;
  if (clearLater) ClearWithWindowColour();
  DrawEventPass(window, 8, 77);
  if (GR_Surface_StackDepth() != 0) {
    g_RunValues.viewCurrent = 0;
    Error_Raise("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    return;
  }
  g_RoomDraw.portScaleX = sx;
  g_RoomDraw.portScaleY = sy;
  if (g_RunnerOptions.newFormat) GR_SetDrawDepth(0);
  if (g_RunValues.appSurfaceDraw && appOn)
    DrawApplicationSurface(g_RunValues.appSurfaceId, 0, 0, fw, fh, g_GpuDisplay.keepAspectRatio, true);
  g_RoomDraw.drawingGUI = true;
  SetGuiSpace();
  float gui[4];
  std::memcpy(gui, g_RoomDraw.cull, sizeof gui);
  // GUI space is not the room's view: sprites drawn there skip the test against it.
  const bool bypass = g_DrawCullingBypass;
  g_DrawCullingBypass = true;
  DrawEventPass(gui, 8, 74);
  DrawEventPass(gui, 8, 64);
  DrawEventPass(gui, 8, 75);
  g_DrawCullingBypass = bypass;
  g_RoomDraw.drawingGUI = false;
  DrawCursor();
  g_RunValues.viewCurrent = 0;
}

// --- Application surface and GUI space -------------------------------------------------------------

void RoomDraw_FitSurface(float sw, float sh, bool keepAspect, float W, float H, float out[4]) {
  float ox = 0, oy = 0;
  if (keepAspect && sw > 0 && sh > 0) {
    const float r = sw / sh;
    const float fitH = W / r;
    if (H > fitH) {
      const float picture = sh / sw * W;
      oy = (H - picture) / 2;
      H = oy + picture;
    } else if (H < fitH) {
      const float picture = r * H;
      ox = (W - picture) / 2;
      W = ox + picture;
    }
  }
  out[0] = ox;
  out[1] = oy;
  out[2] = W - ox;
  out[3] = H - oy;
}

void DrawApplicationSurface(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                            bool resetStates) {
  VertexBuilder_Flush();
  const SurfaceRecord* r = GR_Surface_Find(surface);
  if (!r || r->texture < 0) return;
  if (resetStates) {
    for (int32_t id : {RS_CULLMODE, RS_ZTESTENABLE, RS_LIGHTING, RS_FOGENABLE, RS_BLENDENABLE, RS_ALPHATESTENABLE,
                       RS_STENCILENABLE})
      D3DState_SetRenderState(id, 0);
  }
  float fit[4];
  RoomDraw_FitSurface(static_cast<float>(r->width), static_cast<float>(r->height), keepAspect, width, height, fit);
  GR_Surface_DrawStretched(surface, x + fit[0], y + fit[1], fit[2], fit[3], 0xFFFFFF, 1.0f);
  VertexBuilder_Flush();
  if (resetStates) g_RenderStateManager.Flush();
}

void GR_BuildGUIMatrices(Matrix4* view, Matrix4* inverse, float* xs, float* ys, float* xo, float* yo) {
  Matrix_Identity(view);
  Matrix_Identity(inverse);
  const DisplayGuiState& g = g_DisplayGui;
  const bool appExists = g_RunValues.appSurfaceId >= 0 && GR_Surface_Exists(g_RunValues.appSurfaceId);
  int32_t dw = DisplayWidth(), dh = DisplayHeight();
  // Without a display buffer (headless) the window still maps touches into the GUI layer.
  if ((dw <= 0 || dh <= 0) && g_RoomDrawWindow && g_RoomDrawWindow->clientWidth && g_RoomDrawWindow->clientHeight) {
    dw = g_RoomDrawWindow->clientWidth();
    dh = g_RoomDrawWindow->clientHeight();
  }
  const float gw = static_cast<float>(g.guiWidth >= 0 ? g.guiWidth : appExists ? g_RunValues.appSurfaceWidth : dw);
  const float gh = static_cast<float>(g.guiHeight >= 0 ? g.guiHeight : appExists ? g_RunValues.appSurfaceHeight : dh);
  float rect[4] = {0, 0, static_cast<float>(dw), static_cast<float>(dh)};
  if (g_RoomDrawWindow && g_RoomDrawWindow->appSurfaceRect) g_RoomDrawWindow->appSurfaceRect(rect);
  if (!g.maximise) {
    *xs = gw > 0 ? (rect[2] - rect[0]) / gw : 1.0f;
    *ys = gh > 0 ? (rect[3] - rect[1]) / gh : 1.0f;
    *xo = -(rect[2] - rect[0]) / 2;
    *yo = -(rect[3] - rect[1]) / 2;
  } else {
    *xo = -std::floor(static_cast<float>(dw) * 0.5f) + (g.xOffset != kGuiUnset ? g.xOffset : 0.0f);
    *yo = -std::floor(static_cast<float>(dh) * 0.5f) + (g.yOffset != kGuiUnset ? g.yOffset : 0.0f);
    *xs = g.xScale;
    *ys = g.yScale;
  }
  for (int32_t i : {0, 4, 8}) view->m[i] *= *xs;
  for (int32_t i : {1, 5, 9}) view->m[i] *= *ys;
  view->m[12] += *xo;
  view->m[13] += *yo;
  view->m[14] += 16000.0f;
  const float ix = *xs != 0 ? 1.0f / *xs : 0.0f, iy = *ys != 0 ? 1.0f / *ys : 0.0f;
  for (int32_t i : {0, 4, 8}) inverse->m[i] *= ix;
  for (int32_t i : {1, 5, 9}) inverse->m[i] *= iy;
  inverse->m[12] = -(static_cast<float>(dw) * 0.5f + *xo) * ix;
  inverse->m[13] = -(static_cast<float>(dh) * 0.5f + *yo) * iy;
}

void GR_ApplyGUIView() {
  Matrix4 view, inverse;
  float xs, ys, xo, yo;
  GR_BuildGUIMatrices(&view, &inverse, &xs, &ys, &xo, &yo);
  g_RoomDraw.guiInverse = inverse;
  GR_SetMatrix(MATRIX_VIEW, view);
  const float w = static_cast<float>(DisplayWidth()), h = static_cast<float>(DisplayHeight());
  g_RoomDraw.cull[0] = std::floor((-w / 2 - xo) / xs);
  g_RoomDraw.cull[2] = std::ceil((w / 2 - xo) / xs);
  g_RoomDraw.cull[1] = std::floor((-h / 2 - yo) / ys);
  g_RoomDraw.cull[3] = std::ceil((h / 2 - yo) / ys);
}

void GR_RestoreGUIView() { SetGuiSpace(); }

void GR_SetRenderSizeForRoom() {
  CRoom* room = Room_Current();
  if (!room) return;
  int32_t width = 8, height = 8;
  if (room->viewsEnabled) {
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
      const RoomView& v = room->views[i];
      if (!v.visible) continue;
      if (v.portX + v.portWidth > width) width = v.portX + v.portWidth;
      if (v.portY + v.portHeight > height) height = v.portY + v.portHeight;
    }
  } else {
    width = room->width;
    height = room->height;
  }
  const int32_t cw = g_RoomDrawWindow && g_RoomDrawWindow->clientWidth ? g_RoomDrawWindow->clientWidth()
                                                                         : g_GpuDisplay.windowWidth;
  const int32_t ch = g_RoomDrawWindow && g_RoomDrawWindow->clientHeight ? g_RoomDrawWindow->clientHeight()
                                                                          : g_GpuDisplay.windowHeight;
  if (cw > 0 && width > cw) width = cw;
  if (ch > 0 && height > ch) height = ch;
  if (width != Window_GetStoredWidth() || height != Window_GetStoredHeight()) GR_SetRenderSize(width, height);
}

// --- Set-up --------------------------------------------------------------------------------------------

void RoomDraw_InstallSurfaceHooks() {
  g_SurfaceViewHooks.drawingGui = DrawingGui;
  g_SurfaceViewHooks.restoreGui = GR_RestoreGUIView;
}

void RoomDraw_Reset(bool releaseInstance) {
  // At the end of a game the hidden instance goes to the collector; a new run starts on a new
  // heap, where the old pointer means nothing.
  if (releaseInstance && g_RoomDraw.layerScriptInstance) GC_RemoveRootObject(g_RoomDraw.layerScriptInstance);
  g_RoomDraw = RoomDrawState{};
  g_WindowState.appSurfaceEnabled = true;
}
