// The camera manager: cameras by id, the view slots of the current room, the active and default
// cameras, the camera scripts' hidden instance, the saved-game block and the 2D matrix cache.
#include <cmath>
#include <cstring>

#include "engine/core/compare.h"
#include "engine/core/convert.h"
#include "engine/core/gc.h"
#include "engine/draw/camera.h"
#include "engine/draw/camera_internal.h"
#include "engine/draw/room_draw.h"
#include "engine/draw/surface.h"
#include "engine/lib/buffer.h"
#include "engine/platform/window_geometry.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_camera_seam.h"
#include "engine/runner/saves/game_save_format.h"

CCameraManager g_CameraManager;
int32_t g_DefaultCameraId = -1;
int64_t g_CameraMatrixBuilds = 0;

namespace {

// Bytes of one saved camera: id, six matrices, nine reals, target, three scripts, two flags.
constexpr int64_t kSavedCameraBytes = 4 + 6 * 64 + 9 * 4 + 4 + 3 * 4 + 2 * 4;

struct CacheEntry {
  CCamera camera;
  int64_t stamp = -1;  // -1: free
};
CacheEntry* s_Cache = nullptr;

CacheEntry* Cache() {
  if (!s_Cache) s_Cache = new CacheEntry[CAMERA_CACHE_SIZE];
  return s_Cache;
}

bool Near(float a, float b) { return std::fabs(static_cast<double>(a) - b) <= g_CompareEpsilon; }

void WriteS32(IBuffer* b, int32_t v) {
  RValue r;
  r.v64 = 0;
  r.v32 = v;
  r.flags = 0;
  r.kind = RVK_INT32;
  b->Write(buffer_s32, &r);
}

void WriteF32(IBuffer* b, float v) {
  RValue r;
  r.flags = 0;
  RValueFromReal(&r, v);
  b->Write(buffer_f32, &r);
}

// Reads stop at the first failure; later reads answer 0.
struct Reader {
  IBuffer* b;
  bool ok = true;
  int32_t S32() {
    RValue r;
    r.flags = 0;
    RValueFromReal(&r, 0.0);
    if (!ok || b->Read(buffer_s32, &r) != BUFFER_OK) {
      ok = false;
      return 0;
    }
    return RValueToInt32(&r);
  }
  float F32() {
    RValue r;
    r.flags = 0;
    RValueFromReal(&r, 0.0);
    if (!ok || b->Read(buffer_f32, &r) != BUFFER_OK) {
      ok = false;
      return 0.0f;
    }
    return static_cast<float>(r.val);
  }
  int64_t Left() const {
    const int64_t left = static_cast<int64_t>(b->size) - b->position;
    return left > 0 ? left : 0;
  }
};

int32_t ScriptIndex(const RValue& v) {
  switch (RValueKindOf(&v)) {
    case RVK_NUMBER: case RVK_INT32: case RVK_INT64: case RVK_BOOL:
      return RValueToInt32(&v);
    default:
      return -1;  // methods are not saved
  }
}

void WriteCamera(IBuffer* b, const CCamera& c) {
  WriteS32(b, c.GetID());
  const Matrix4* m[6];
  c.GetAllMatrices(m);
  for (const Matrix4* mat : m)
    for (float f : mat->m) WriteF32(b, f);
  for (float f : {c.GetViewX(), c.GetViewY(), c.GetViewWidth(), c.GetViewHeight(), c.GetSpeedX(), c.GetSpeedY(),
                  c.GetBorderX(), c.GetBorderY(), c.GetViewAngle()})
    WriteF32(b, f);
  WriteS32(b, c.GetTarget());
  WriteS32(b, ScriptIndex(c.GetBeginScript()));
  WriteS32(b, ScriptIndex(c.GetEndScript()));
  WriteS32(b, ScriptIndex(c.GetUpdateScript()));
  WriteS32(b, c.Is2D() ? 1 : 0);
  WriteS32(b, c.IsDirty() ? 1 : 0);
}

bool IdAcceptable(int32_t id) { return id == -1 || (id >= 0 && id < CAMERA_ID_MAX); }

// Reads one camera into c (null: only reads past it); false when cut or its id is not one a
// list may hold.
bool ReadCamera(Reader* in, CCamera* c) {
  const int32_t id = in->S32();
  Matrix4 m[6];
  for (Matrix4& mat : m)
    for (float& f : mat.m) f = in->F32();
  float v[9];
  for (float& f : v) f = in->F32();
  const int32_t target = in->S32();
  int32_t scripts[3];
  for (int32_t& s : scripts) s = in->S32();
  const int32_t is2D = in->S32();
  const int32_t dirty = in->S32();
  if (!in->ok || !IdAcceptable(id)) return false;
  if (!c) return true;
  c->SetID(id);
  c->SetAllMatrices(m);
  c->SetViewX(v[0]);
  c->SetViewY(v[1]);
  c->SetViewWidth(v[2]);
  c->SetViewHeight(v[3]);
  c->SetSpeedX(v[4]);
  c->SetSpeedY(v[5]);
  c->SetBorderX(v[6]);
  c->SetBorderY(v[7]);
  c->SetViewAngle(v[8]);
  c->SetTarget(target);
  RValue s;
  s.flags = 0;
  RValueFromReal(&s, scripts[0]);
  c->SetBeginScript(s);
  RValueFromReal(&s, scripts[1]);
  c->SetEndScript(s);
  RValueFromReal(&s, scripts[2]);
  c->SetUpdateScript(s);
  c->SetIs2D(is2D != 0);
  c->SetDirty(dirty != 0);
  return true;
}

// The list's count, bounded by what the bytes left can hold (a free entry takes 4 bytes).
int32_t ReadCount(Reader* in) {
  const int32_t n = in->S32();
  if (!in->ok || n < 0 || n > CAMERA_ID_MAX || n > in->Left() / 4) {
    in->ok = false;
    return 0;
  }
  return n;
}

void BlockWrite(IBuffer* b) { g_CameraManager.Serialize(b); }
bool BlockCheck(IBuffer* b) { return CCameraManager::Check(b); }
bool BlockRead(IBuffer* b) { return g_CameraManager.Deserialize(b); }
const GameSaveBlock kCameraBlock{BlockWrite, BlockCheck, BlockRead};

// The rooms' seam.
void SeamFreeAll() {
  g_CameraManager.FreeAll();
  g_DefaultCameraId = -1;
  Camera_ClearViewAreaCache();
}
int32_t SeamCreateFromView(const RoomView& view) {
  CCamera* c = g_CameraManager.CreateFromView(view);
  return c ? c->GetID() : -1;
}
int32_t SeamClone(int32_t id, bool roomCamera) {
  CCamera* c = g_CameraManager.CloneCamera(id);
  if (c) c->SetRoomCamera(roomCamera);
  return c ? c->GetID() : -1;
}
void SeamSetKeep(int32_t id, bool keep) {
  if (CCamera* c = g_CameraManager.GetCamera(id)) c->SetKeep(keep);
}
void SeamRoomStart() { g_CameraManager.RoomStart(); }
void SeamRoomEnd() { g_CameraManager.RoomEnd(); }
void SeamReleaseRoomCamera(int32_t id) {
  const CCamera* c = g_CameraManager.GetCamera(id);
  if (c && c->IsRoomCamera()) g_CameraManager.DestroyCamera(id);
}
bool SeamInverseViewProjection(int32_t id, float out[16]) {
  CCamera* c = g_CameraManager.GetCamera(id);
  if (!c) return false;
  if (c->IsDirty()) c->RebuildMatrices();
  std::memcpy(out, c->GetInvViewProjMatrix().m, 16 * sizeof(float));
  return true;
}
const RoomCameraSeam kRoomCameraSeam{SeamFreeAll, Camera_CreateDefault, CameraManager_MarkLoaded,
                                     SeamCreateFromView, SeamClone, SeamSetKeep,
                                     SeamRoomStart, SeamRoomEnd, SeamReleaseRoomCamera,
                                     SeamInverseViewProjection};

// The surface stack's view of the cameras.
bool HookActiveCamera(float area[5], Matrix4* view, Matrix4* projection) {
  CCamera* c = g_CameraManager.GetActive();
  if (!c) return false;
  area[0] = c->GetViewX();
  area[1] = c->GetViewY();
  area[2] = c->GetViewWidth();
  area[3] = c->GetViewHeight();
  area[4] = c->GetViewAngle();
  *view = c->GetViewMatrix();
  *projection = c->GetProjMatrix();
  return true;
}
void HookSetCameraArea(float x, float y, float w, float h, float angle) {
  Camera_SetViewArea(x, y, w, h, angle, g_CameraManager.GetActive());
}
void HookSetCameraMatrices(const Matrix4& view, const Matrix4& projection) {
  CCamera* c = g_CameraManager.GetActive();
  if (!c) return;
  c->SetViewMatrix(view);
  c->SetProjMatrix(projection);
  c->ApplyMatrices();
}

// What the window's mapping asks of the room and the cameras.
bool WindowRoomSize(int32_t* w, int32_t* h) {
  const CRoom* room = Room_Current();
  if (!room) return false;
  *w = room->width;
  *h = room->height;
  return true;
}
bool WindowViewEligible(int32_t index) {
  const CRoom* room = Room_Current();
  if (!room || !room->views || index < 0 || index >= ROOM_VIEW_COUNT) return false;
  const RoomView& v = room->views[index];
  return v.visible && v.surface == -1;
}
bool WindowCameraMatrices(int32_t id, float viewProj[16], float invViewProj[16]) {
  CCamera* c = g_CameraManager.GetCamera(id);
  if (!c) return false;
  if (c->IsDirty()) c->RebuildMatrices();
  std::memcpy(viewProj, c->GetViewProjMatrix().m, 16 * sizeof(float));
  std::memcpy(invViewProj, c->GetInvViewProjMatrix().m, 16 * sizeof(float));
  return true;
}
const WindowViewSeam kWindowViewSeam{WindowRoomSize, WindowViewEligible, WindowCameraMatrices};

// What the room draw pass asks of the cameras of its views.
bool DrawCameraExists(int32_t id) { return g_CameraManager.GetCamera(id) != nullptr; }
void DrawCameraUpdate(int32_t id) {
  if (CCamera* c = g_CameraManager.GetCamera(id)) c->Update();
}
void DrawCameraSetActive(int32_t id) { g_CameraManager.SetActive(id); }
void DrawCameraBegin(int32_t id) {
  if (CCamera* c = g_CameraManager.GetCamera(id)) c->RunBeginScript();
}
void DrawCameraEnd(int32_t id) {
  if (CCamera* c = g_CameraManager.GetCamera(id)) c->RunEndScript();
}
void DrawCameraApply(int32_t id) {
  if (CCamera* c = g_CameraManager.GetCamera(id)) c->ApplyMatrices();
}
const RoomDrawCameraSeam kRoomDrawCameraSeam{DrawCameraExists, DrawCameraUpdate, DrawCameraSetActive,
                                             DrawCameraBegin,  DrawCameraEnd,    DrawCameraApply,
                                             Camera_SetDefaultViewArea};

}  // namespace

CCameraManager::CCameraManager() { Grow(1); }

// Process exit: the cameras' script values may name objects already gone, so nothing is freed
// here (the runner's shutdown frees every camera first).
CCameraManager::~CCameraManager() = default;

void CCameraManager::Grow(int32_t capacity) {
  if (capacity <= m_capacity) return;
  auto* list = new CCamera*[static_cast<size_t>(capacity)]();
  for (int32_t i = 0; i < m_capacity; ++i) list[i] = m_list[i];
  delete[] m_list;
  m_list = list;
  m_capacity = capacity;
}

CCamera* CCameraManager::Place(CCamera* camera) {
  int32_t index = -1;
  for (int32_t i = m_firstFree < 0 ? 0 : m_firstFree; i < m_capacity; ++i)
    if (!m_list[i]) {
      index = i;
      break;
    }
  if (index < 0) {
    index = m_capacity;
    Grow(m_capacity * 2 > index ? m_capacity * 2 : index + 1);
  }
  m_list[index] = camera;
  camera->SetID(index);
  m_lastFound = index;
  return camera;
}

CCamera* CCameraManager::CreateCamera() { return Place(new CCamera()); }

bool CCameraManager::AddCamera(CCamera* camera, int32_t index) {
  if (!camera) return false;
  if (index == -1) {
    Place(camera);
    return true;
  }
  // An id from outside (a saved game) never sizes the list past the bound.
  if (index < 0 || index >= CAMERA_ID_MAX) {
    delete camera;
    return false;
  }
  if (index >= m_capacity) Grow(index >= 2 * m_capacity ? index + 16 : 2 * m_capacity);
  if (m_list[index]) DestroyCamera(index);
  m_list[index] = camera;
  camera->SetID(index);
  return true;
}

CCamera* CCameraManager::At(int32_t index) const {
  return index >= 0 && index < m_capacity ? m_list[index] : nullptr;
}

CCamera* CCameraManager::GetSlot(int32_t slot) const {
  return slot >= 0 && slot < CAMERA_VIEW_SLOTS ? m_slots[slot] : nullptr;
}

CCamera* CCameraManager::GetCamera(int32_t id) {
  if (id < 0) return nullptr;
  if (CCamera* c = At(m_lastFound); c && c->GetID() == id) return c;
  for (CCamera* c : m_slots)
    if (c && c->GetID() == id) return c;
  const int32_t index = FindIndex(id);
  if (index < 0) return nullptr;
  m_lastFound = index;
  return m_list[index];
}

int32_t CCameraManager::FindIndex(int32_t id) const {
  if (id < 0) return -1;
  // Ids are indexes: look there first.
  if (CCamera* c = At(id); c && c->GetID() == id) return id;
  for (int32_t i = 0; i < m_capacity; ++i)
    if (m_list[i] && m_list[i]->GetID() == id) return i;
  return -1;
}

CCamera* CCameraManager::SetActive(int32_t id) {
  m_active = GetCamera(id);
  return m_active;
}

void CCameraManager::DestroyCamera(int32_t id) {
  const int32_t index = FindIndex(id);
  if (index < 0) return;
  CCamera* c = m_list[index];
  if (m_active == c) m_active = nullptr;
  m_list[index] = nullptr;
  if (m_lastFound == index) m_lastFound = -1;
  // Without a room the slots are not refreshed: none may keep pointing at it.
  for (CCamera*& s : m_slots)
    if (s == c) s = nullptr;
  delete c;
  RefreshViewSlots();
}

void CCameraManager::RefreshViewSlots() {
  const CRoom* room = Room_Current();
  if (!room) return;
  m_slots[0] = At(FindIndex(g_DefaultCameraId));
  for (int32_t v = 0; v < ROOM_VIEW_COUNT && v + 1 < CAMERA_VIEW_SLOTS; ++v)
    m_slots[v + 1] = At(FindIndex(room->views[v].cameraId));
}

CCamera* CCameraManager::CloneCamera(int32_t id) {
  CCamera* src = GetCamera(id);
  if (!src) return nullptr;
  CCamera* c = CreateCamera();
  c->m_viewX = src->m_viewX;
  c->m_viewY = src->m_viewY;
  c->m_viewWidth = src->m_viewWidth;
  c->m_viewHeight = src->m_viewHeight;
  c->m_speedX = src->m_speedX;
  c->m_speedY = src->m_speedY;
  c->m_borderX = src->m_borderX;
  c->m_borderY = src->m_borderY;
  c->m_angle = src->m_angle;
  c->m_target = src->m_target;
  c->SetBeginScript(src->m_beginScript);
  c->SetEndScript(src->m_endScript);
  c->SetUpdateScript(src->m_updateScript);
  c->SetViewMatrix(src->m_view);
  c->SetProjMatrix(src->m_projection);
  c->m_dirty = src->m_dirty;
  c->m_roomCamera = 1;
  c->m_keep = src->m_keep;
  return c;
}

CCamera* CCameraManager::CreateFromView(const RoomView& view) {
  CCamera* c = CreateCamera();
  c->m_viewX = view.viewX;
  c->m_viewY = view.viewY;
  c->m_viewWidth = view.viewWidth;
  c->m_viewHeight = view.viewHeight;
  c->m_speedX = static_cast<float>(view.speedX);
  c->m_speedY = static_cast<float>(view.speedY);
  c->m_borderX = static_cast<float>(view.borderX);
  c->m_borderY = static_cast<float>(view.borderY);
  c->m_target = view.follow;
  c->m_angle = 0.0f;
  c->BuildOrthoMatrices(view.viewX + view.viewWidth / 2.0f, view.viewY + view.viewHeight / 2.0f);
  return c;
}

void CCameraManager::RoomStart() {
  if (!m_scriptInstance) {
    m_scriptInstance = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
    GC_AddRootObject(m_scriptInstance);
  }
  RefreshViewSlots();
}

void CCameraManager::ReleaseScriptInstance() {
  CInstance* in = m_scriptInstance;
  if (!in) return;
  m_scriptInstance = nullptr;
  // The collector may free it after the object definitions are gone: it lets go of them now.
  in->Unlink();
  GC_RemoveRootObject(in);
  // Made while the collector was off, no table of the collector holds it.
  if (in->gcSlot < 0) delete in;
}

void CCameraManager::RoomEnd() {
  ReleaseScriptInstance();
  for (int32_t i = m_firstFree < 0 ? 0 : m_firstFree; i < m_capacity; ++i) {
    CCamera* c = m_list[i];
    if (c && c->IsRoomCamera() && !c->IsKept()) DestroyCamera(c->GetID());
  }
  for (CCamera*& s : m_slots) s = nullptr;
}

void CCameraManager::FreeAll() {
  for (int32_t i = 0; i < m_capacity; ++i) {
    delete m_list[i];
    m_list[i] = nullptr;
  }
  for (CCamera*& s : m_slots) s = nullptr;
  m_active = nullptr;
  ReleaseScriptInstance();
  m_lastFound = -1;
  m_firstFree = 0;
}

void CCameraManager::MarkLoaded() { m_firstFree = m_lastFound < 0 ? 0 : m_lastFound; }

void CCameraManager::Serialize(IBuffer* buffer) const {
  WriteS32(buffer, m_capacity);
  for (int32_t i = 0; i < m_capacity; ++i) {
    if (!m_list[i]) {
      WriteS32(buffer, 0);
      continue;
    }
    WriteS32(buffer, 1);
    WriteCamera(buffer, *m_list[i]);
  }
}

bool CCameraManager::Check(IBuffer* buffer) {
  Reader in{buffer};
  const int32_t count = ReadCount(&in);
  for (int32_t i = 0; i < count && in.ok; ++i) {
    if (in.S32() == 0) continue;
    if (in.Left() < kSavedCameraBytes || !ReadCamera(&in, nullptr)) return false;
  }
  return in.ok;
}

bool CCameraManager::Deserialize(IBuffer* buffer) {
  for (int32_t i = 0; i < m_capacity; ++i)
    if (m_list[i]) DestroyCamera(m_list[i]->GetID());
  for (CCamera*& s : m_slots) s = nullptr;
  m_active = nullptr;
  m_lastFound = -1;
  Reader in{buffer};
  const int32_t count = ReadCount(&in);
  for (int32_t i = 0; i < count && in.ok; ++i) {
    if (in.S32() == 0) continue;
    if (in.Left() < kSavedCameraBytes) return false;
    auto* c = new CCamera();
    if (!ReadCamera(&in, c)) {
      delete c;
      return false;
    }
    if (!AddCamera(c, c->GetID())) return false;
  }
  RefreshViewSlots();
  return in.ok;
}

void CameraManager_MarkLoaded() { g_CameraManager.MarkLoaded(); }

void Camera_CreateDefault() { g_DefaultCameraId = g_CameraManager.CreateCamera()->GetID(); }

void Camera_ClearViewAreaCache() {
  if (!s_Cache) return;
  for (int32_t i = 0; i < CAMERA_CACHE_SIZE; ++i) s_Cache[i].stamp = -1;
}

void Camera_SetViewArea(float x, float y, float width, float height, float angle, CCamera* camera) {
  if (!camera) return;
  if (!camera->Is2D()) {
    const float cx = x + width / 2.0f, cy = y + height / 2.0f;
    const float eye[3] = {cx, cy, -width};
    const float at[3] = {cx, cy, 0.0f};
    const float a = angle * kDegToRad;
    const float up[3] = {std::sin(-a), std::cos(-a), 0.0f};
    Matrix4 view, projection;
    Matrix_BuildLookAt(&view, eye, at, up);
    Matrix_BuildPerspective(&projection, 1.0f, width != 0.0f ? -height / width : 0.0f, 1.0f, 32000.0f);
    camera->SetViewMatrix(view);
    camera->SetProjMatrix(projection);
    camera->ApplyMatrices();
    const float area[5] = {x, y, width, height, angle};
    for (int i = 0; i < 5; ++i) g_GpuView.viewArea[i] = area[i];
    GR_SetViewBounds(x, y, width, height, angle);
    return;
  }
  CacheEntry* cache = Cache();
  const int64_t now = g_FrameTiming.frameCounter;
  for (int32_t i = 0; i < CAMERA_CACHE_SIZE; ++i) {
    CacheEntry& e = cache[i];
    const CCamera& c = e.camera;
    if (e.stamp < 0 || !Near(c.GetViewHeight(), height) || !Near(c.GetViewWidth(), width) ||
        !Near(c.GetViewX(), x) || !Near(c.GetViewY(), y) || !Near(c.GetViewAngle(), angle))
      continue;
    e.stamp = now;
    camera->CopyFrom(c);
    camera->ApplyMatrices();
    return;
  }
  camera->SetViewX(x);
  camera->SetViewY(y);
  camera->SetViewWidth(width);
  camera->SetViewHeight(height);
  camera->SetViewAngle(angle);
  camera->BuildOrthoMatrices(x + width / 2.0f, y + height / 2.0f);
  camera->ApplyMatrices();
  CacheEntry* slot = nullptr;
  for (int32_t i = 0; i < CAMERA_CACHE_SIZE && !slot; ++i)
    if (cache[i].stamp < 0) slot = &cache[i];
  if (!slot) {
    slot = &cache[0];
    for (int32_t i = 1; i < CAMERA_CACHE_SIZE; ++i)
      if (cache[i].stamp < slot->stamp) slot = &cache[i];
  }
  slot->camera.CopyFrom(*camera);
  slot->stamp = now;
}

void Camera_SetDefaultViewArea(float x, float y, float width, float height, float angle) {
  Camera_SetViewArea(x, y, width, height, angle, g_CameraManager.GetCamera(g_DefaultCameraId));
  g_CameraManager.SetActive(g_DefaultCameraId);
}

void GR_FlagViewChanged() { g_GpuView.viewProjChanged = true; }

void Camera_Install() {
  g_RoomCameraSeam = &kRoomCameraSeam;
  GameSave_SetCameraBlock(&kCameraBlock);
  g_SurfaceViewHooks.activeCamera = HookActiveCamera;
  g_SurfaceViewHooks.setCameraArea = HookSetCameraArea;
  g_SurfaceViewHooks.setCameraMatrices = HookSetCameraMatrices;
  g_WindowViewSeam = &kWindowViewSeam;
  g_RoomDrawCameras = &kRoomDrawCameraSeam;
}
