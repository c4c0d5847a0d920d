// One camera: its matrices, how it follows a target, its scripts and the collector proxy that
// keeps method-valued scripts alive.
#include "engine/draw/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/object.h"
#include "engine/core/script.h"
#include "engine/core/vm_call.h"
#include "engine/draw/camera_internal.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"

namespace {

constexpr float kFar = 32000.0f;
constexpr uint32_t kSkipFlags = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DESTROY_PENDING;

bool IsMethod(const RValue& v) {
  return RValueKindOf(&v) == RVK_STRUCT && v.pObj && v.pObj->objectKind == OBJECT_KIND_METHOD;
}

void SetMinusOne(RValue* v) {
  v->flags = 0;
  RValueFromReal(v, -1.0);
}

void UpVector(float angle, float up[3]) {
  const float a = angle * kDegToRad;
  up[0] = std::sin(-a);
  up[1] = std::cos(-a);
  up[2] = 0.0f;
}

// The instance a target names, or null: an id above 99999, else the first live instance of the
// object or of its descendants.
CInstance* TargetInstance(int32_t target) {
  if (target > 99999) {
    CInstance* in = InstanceIdTable_Find(target);
    return in && !(in->flags & kSkipFlags) ? in : nullptr;
  }
  InstanceIterator it;
  InstanceIterator_Init(&it, target, nullptr, nullptr, false);
  for (KXObjectBase* o = InstanceIterator_Current(&it); o; InstanceIterator_Next(&it), o = InstanceIterator_Current(&it)) {
    auto* in = static_cast<CInstance*>(o);
    if (!(in->flags & kSkipFlags)) return in;
  }
  return nullptr;
}

// One axis of following: the view start x0 of size w keeps the target at least border away from
// its edges, within the room, moving at most speed (negative: any distance).
float Follow(float x0, float w, float border, float speed, float target, bool hasRoom, float roomSize) {
  float n;
  if (w <= 2.0f * border) n = target - w / 2.0f;
  else if (x0 > target - border) n = target - border;
  else if (target + border > x0 + w) n = target + border - w;
  else n = x0;
  n = std::max(0.0f, n);
  if (hasRoom && n + w > roomSize) n = roomSize - w;
  if (speed >= 0.0f) {
    if (x0 > n && x0 - n > speed) n = x0 - speed;
    else if (x0 < n && n - x0 > speed) n = x0 + speed;
  }
  return n;
}

}  // namespace

Camera_GCProxy::Camera_GCProxy(CCamera* c) : KXObjectBase(0, RVK_UNSET), camera(c) {
  KXObjectBase_Register(this, OBJECT_KIND_CONTAINER);
  GC_AddRootObject(this);
}

bool Camera_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
  if (camera) camera->MarkScripts();
  return true;
}

void Camera_GCProxy::Free(bool keepSmallMap) {
  ClearVariables(keepSmallMap, nullptr);
  delete this;
}

void Camera_GCProxy::FreeForGeneration(int32_t, GCDeferredList* deferred) {
  ClearVariables(false, deferred);
  delete this;
}

CCamera::CCamera() {
  SetMinusOne(&m_beginScript);
  SetMinusOne(&m_endScript);
  SetMinusOne(&m_updateScript);
  Init();
}

CCamera::~CCamera() {
  if (Camera_GCProxy* p = m_proxy) {
    m_proxy = nullptr;
    p->camera = nullptr;
    GC_RemoveRootObject(p);
    // Made while the collector was off, no table of the collector holds it.
    if (p->gcSlot < 0) delete p;
  }
  RValueFree(&m_beginScript);
  RValueFree(&m_endScript);
  RValueFree(&m_updateScript);
}

void CCamera::Init() {
  for (Matrix4* m : {&m_projection, &m_view, &m_viewProjection, &m_invProjection, &m_invView, &m_invViewProjection})
    Matrix_Identity(m);
  m_viewX = m_viewY = m_viewWidth = m_viewHeight = 0.0f;
  m_speedX = m_speedY = m_borderX = m_borderY = m_angle = 0.0f;
  m_target = -1;
  m_id = -1;
  RValueFree(&m_beginScript);
  RValueFree(&m_endScript);
  RValueFree(&m_updateScript);
  SetMinusOne(&m_beginScript);
  SetMinusOne(&m_endScript);
  SetMinusOne(&m_updateScript);
  m_is2D = 1;
  m_dirty = m_roomCamera = m_keep = 0;
}

void CCamera::MatricesChanged() {
  Matrix_Multiply(&m_viewProjection, m_view, m_projection);
  m_invViewProjection = m_viewProjection;
  Matrix_Invert(&m_invViewProjection);  // a singular matrix stays as the copy
  const float* p = m_projection.m;
  const float* v = m_view.m;
  m_is2D = (p[1] == 0 && p[2] == 0 && p[4] == 0 && p[6] == 0 && p[8] == 0 && p[9] == 0 && p[11] == 0 && v[2] == 0 &&
            v[6] == 0)
               ? 1
               : 0;
}

void CCamera::SetViewMatrix(const Matrix4& m) {
  m_view = m;
  m_invView = m;
  Matrix_Invert(&m_invView);
  MatricesChanged();
}

void CCamera::SetProjMatrix(const Matrix4& m) {
  m_projection = m;
  m_invProjection = m;
  Matrix_Invert(&m_invProjection);
  MatricesChanged();
}

void CCamera::GetAllMatrices(const Matrix4* out[6]) const {
  out[0] = &m_projection;
  out[1] = &m_view;
  out[2] = &m_viewProjection;
  out[3] = &m_invProjection;
  out[4] = &m_invView;
  out[5] = &m_invViewProjection;
}

void CCamera::SetAllMatrices(const Matrix4 m[6]) {
  m_projection = m[0];
  m_view = m[1];
  m_viewProjection = m[2];
  m_invProjection = m[3];
  m_invView = m[4];
  m_invViewProjection = m[5];
}

void CCamera::BuildOrthoMatrices(float cx, float cy) {
  ++g_CameraMatrixBuilds;
  const float eye[3] = {cx, cy, CAMERA_EYE_Z};
  const float at[3] = {cx, cy, 0.0f};
  float up[3];
  UpVector(m_angle, up);
  Matrix4 view, projection;
  Matrix_BuildLookAt(&view, eye, at, up);
  Matrix_BuildOrtho(&projection, m_viewWidth, m_viewHeight, 0.0f, kFar);
  SetViewMatrix(view);
  SetProjMatrix(projection);
  m_dirty = 0;
}

void CCamera::BuildPerspectiveMatrices(float cx, float cy) {
  ++g_CameraMatrixBuilds;
  const float eye[3] = {cx, cy, -m_viewWidth};
  const float at[3] = {cx, cy, 0.0f};
  float up[3];
  UpVector(m_angle, up);
  Matrix4 view, projection;
  Matrix_BuildLookAt(&view, eye, at, up);
  // At z = 0 the frustum shows exactly the view rectangle.
  Matrix_BuildPerspective(&projection, 1.0f, m_viewWidth != 0.0f ? -m_viewHeight / m_viewWidth : 0.0f, 1.0f, kFar);
  SetViewMatrix(view);
  SetProjMatrix(projection);
  m_dirty = 0;
}

void CCamera::RebuildMatrices() {
  const float cx = m_viewX + m_viewWidth / 2.0f, cy = m_viewY + m_viewHeight / 2.0f;
  if (m_projection.m[11] != 0.0f) BuildPerspectiveMatrices(cx, cy);
  else BuildOrthoMatrices(cx, cy);
}

void CCamera::ApplyMatrices() {
  if (m_dirty) RebuildMatrices();
  float area[5];
  if (m_projection.m[11] != 0.0f) {
    const CRoom* room = Room_Current();
    area[0] = area[1] = area[4] = 0.0f;
    area[2] = room ? static_cast<float>(room->width) : 1.0f;
    area[3] = room ? static_cast<float>(room->height) : 1.0f;
  } else {
    const float* m = m_invViewProjection.m;
    const float w = 2.0f * std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float h = 2.0f * std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]);
    area[2] = w;
    area[3] = h;
    area[0] = m_invView.m[12] - w / 2.0f;
    area[1] = m_invView.m[13] - h / 2.0f;
    const float ax = 2.0f * m[4], ay = 2.0f * m[5];
    float angle = 0.0f;
    if (h > 0.0f) {
      angle = std::acos(std::clamp(ay / h, -1.0f, 1.0f)) / kDegToRad;
      if (ax < 0.0f) angle = 360.0f - angle;
    }
    area[4] = angle;
  }
  for (int i = 0; i < 5; ++i) g_GpuView.viewArea[i] = area[i];
  GR_SetViewBounds(area[0], area[1], area[2], area[3], area[4]);
  Matrix4 projection = m_projection;
  if (g_GpuView.projectionYSign != -1)
    for (int r = 0; r < 4; ++r) projection.m[4 * r + 1] = -projection.m[4 * r + 1];  // times diag(1, -1, 1, 1)
  GR_SetMatrices(nullptr, &m_view, &projection);
}

void CCamera::Update() {
  if (RunScript(m_updateScript)) return;
  if (m_target >= 0) {
    if (CInstance* in = TargetInstance(m_target)) {
      if (in->flags & INSTANCE_FLAG_BBOX_DIRTY) Compute_BoundingBox(in, true);
      const float ix = std::floor(in->x), iy = std::floor(in->y);
      const CRoom* room = Room_Current();
      const float nx = Follow(m_viewX, m_viewWidth, m_borderX, m_speedX, ix, room != nullptr,
                              room ? static_cast<float>(room->width) : 0.0f);
      const float ny = Follow(m_viewY, m_viewHeight, m_borderY, m_speedY, iy, room != nullptr,
                              room ? static_cast<float>(room->height) : 0.0f);
      m_viewX = nx;
      m_viewY = ny;
      const float cx = nx + m_viewWidth / 2.0f, cy = ny + m_viewHeight / 2.0f;
      if (m_projection.m[11] != 0.0f) BuildPerspectiveMatrices(cx, cy);
      else BuildOrthoMatrices(cx, cy);
    }
  }
  if (m_dirty) RebuildMatrices();
}

bool CCamera::RunScript(const RValue& value) {
  const uint32_t kind = RValueKindOf(&value);
  if (kind == RVK_UNSET || kind == RVK_UNDEFINED || kind == RVK_NULL) return false;
  // The event object and the result are put back even when the script raises an error.
  struct Scope {
    int32_t savedObject = g_EventObject;
    RValue result;
    Scope() {
      result.flags = 0;
      RValueFromReal(&result, 0.0);
    }
    ~Scope() {
      RValueFree(&result);
      g_EventObject = savedObject;
    }
  } scope;
  g_EventObject = m_id;
  RValue& result = scope.result;
  CInstance* self = g_CameraManager.GetScriptInstance();
  bool set = true;
  if (IsMethod(value)) {
    Method_CallIfMethodOnSelf(self, &result, &value, 0, nullptr);
  } else if (RValueKindIn(kind, (1u << RVK_NUMBER) | (1u << RVK_INT32) | (1u << RVK_INT64) | (1u << RVK_BOOL))) {
    const int32_t script = RValueToInt32(&value);
    if (script == -1) set = false;
    else if (self) Script_Perform(script, self, self, 0, &result, nullptr);
  } else {
    set = false;
  }
  return set;
}

void CCamera::SetScript(RValue* slot, const RValue& value, const char* name) {
  // An invalid value is still stored when the report does not end the game.
  ScriptRef_Validate(value, name);
  if (RValueKindOf(&value) == RVK_STRUCT && value.pObj && !m_proxy) m_proxy = new Camera_GCProxy(this);
  const bool pushed = GC_IsEnabled();  // the owner stack takes nothing while the collector is off
  if (pushed) GC_PushWriteOwner(m_proxy);
  RValueAssign(slot, &value);
  if (pushed) GC_PopWriteOwners(1);
}

void CCamera::SetBeginScript(const RValue& value) { SetScript(&m_beginScript, value, "camera_set_begin_script"); }
void CCamera::SetEndScript(const RValue& value) { SetScript(&m_endScript, value, "camera_set_end_script"); }
void CCamera::SetUpdateScript(const RValue& value) { SetScript(&m_updateScript, value, "camera_set_update_script"); }

void CCamera::MarkScripts() {
  GC_QueueValueForMark(&m_beginScript);
  GC_QueueValueForMark(&m_endScript);
  GC_QueueValueForMark(&m_updateScript);
}

void CCamera::CopyFrom(const CCamera& o) {
  m_projection = o.m_projection;
  m_view = o.m_view;
  m_viewProjection = o.m_viewProjection;
  m_invProjection = o.m_invProjection;
  m_invView = o.m_invView;
  m_invViewProjection = o.m_invViewProjection;
  m_viewX = o.m_viewX;
  m_viewY = o.m_viewY;
  m_viewWidth = o.m_viewWidth;
  m_viewHeight = o.m_viewHeight;
  m_angle = o.m_angle;
}

bool ScriptRef_Validate(const RValue& value, const char* name) {
  switch (RValueKindOf(&value)) {
    case RVK_NUMBER: case RVK_INT32: case RVK_INT64: case RVK_BOOL:
      return true;
    default:
      if (IsMethod(value)) return true;
      Error_Raise("%s :: invalid script reference", name);
      return false;
  }
}
