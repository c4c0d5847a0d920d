// Cameras: a view rectangle with its angle, the rules to follow a target, three optional scripts
// and the matrices built from them; the camera manager that owns them by id, and the cache of 2D
// matrices plain view areas reuse. Main thread only.
#pragma once
#include <cstdint>

#include "engine/core/rvalue.h"
#include "engine/gpu/matrix.h"

class CInstance;
class IBuffer;
class Camera_GCProxy;
struct RoomView;

constexpr int32_t CAMERA_VIEW_SLOTS = 9;  // the default camera, then the room's eight views
constexpr int32_t CAMERA_CACHE_SIZE = 16;
// Camera ids a saved game may name; the list never grows past this from outside data.
constexpr int32_t CAMERA_ID_MAX = 1 << 20;
constexpr float CAMERA_EYE_Z = -16000.0f;

class CCamera {
 public:
  CCamera();
  ~CCamera();
  CCamera(const CCamera&) = delete;
  CCamera& operator=(const CCamera&) = delete;

  void Init();
  void BuildOrthoMatrices(float cx, float cy);
  void BuildPerspectiveMatrices(float cx, float cy);
  void RebuildMatrices();
  void SetViewMatrix(const Matrix4& m);
  void SetProjMatrix(const Matrix4& m);
  void ApplyMatrices();
  void Update();
  bool RunScript(const RValue& value);
  bool RunBeginScript() { return RunScript(m_beginScript); }
  bool RunEndScript() { return RunScript(m_endScript); }
  void SetBeginScript(const RValue& value);
  void SetEndScript(const RValue& value);
  void SetUpdateScript(const RValue& value);
  void CopyFrom(const CCamera& other);

  float GetViewX() const { return m_viewX; }
  float GetViewY() const { return m_viewY; }
  float GetViewWidth() const { return m_viewWidth; }
  float GetViewHeight() const { return m_viewHeight; }
  float GetViewAngle() const { return m_angle; }
  float GetSpeedX() const { return m_speedX; }
  float GetSpeedY() const { return m_speedY; }
  float GetBorderX() const { return m_borderX; }
  float GetBorderY() const { return m_borderY; }
  int32_t GetTarget() const { return m_target; }
  int32_t GetID() const { return m_id; }
  bool Is2D() const { return m_is2D != 0; }
  bool IsDirty() const { return m_dirty != 0; }
  bool IsRoomCamera() const { return m_roomCamera != 0; }
  bool IsKept() const { return m_keep != 0; }
  const Matrix4& GetViewMatrix() const { return m_view; }
  const Matrix4& GetProjMatrix() const { return m_projection; }
  const Matrix4& GetViewProjMatrix() const { return m_viewProjection; }
  const Matrix4& GetInvViewProjMatrix() const { return m_invViewProjection; }
  const RValue& GetBeginScript() const { return m_beginScript; }
  const RValue& GetEndScript() const { return m_endScript; }
  const RValue& GetUpdateScript() const { return m_updateScript; }

  // The position, size and angle setters mark the camera dirty; the others do not.
  void SetViewX(float v) { m_viewX = v; m_dirty = 1; }
  void SetViewY(float v) { m_viewY = v; m_dirty = 1; }
  void SetViewWidth(float v) { m_viewWidth = v; m_dirty = 1; }
  void SetViewHeight(float v) { m_viewHeight = v; m_dirty = 1; }
  void SetViewAngle(float v) { m_angle = v; m_dirty = 1; }
  void SetSpeedX(float v) { m_speedX = v; }
  void SetSpeedY(float v) { m_speedY = v; }
  void SetBorderX(float v) { m_borderX = v; }
  void SetBorderY(float v) { m_borderY = v; }
  void SetTarget(int32_t t) { m_target = t; }
  void SetID(int32_t id) { m_id = id; }
  void SetDirty(bool d) { m_dirty = d ? 1 : 0; }
  void SetRoomCamera(bool r) { m_roomCamera = r ? 1 : 0; }
  void SetKeep(bool k) { m_keep = k ? 1 : 0; }
  void SetIs2D(bool v) { m_is2D = v ? 1 : 0; }

  // The six matrices in their saved order: projection, view, view-projection and the inverses.
  void GetAllMatrices(const Matrix4* out[6]) const;
  void SetAllMatrices(const Matrix4 m[6]);

  // The collector proxy marks these through it.
  void MarkScripts();
  void ForgetProxy() { m_proxy = nullptr; }

 private:
  friend class CCameraManager;
  void SetScript(RValue* slot, const RValue& value, const char* name);
  void MatricesChanged();

  Camera_GCProxy* m_proxy = nullptr;
  Matrix4 m_projection, m_view, m_viewProjection;
  Matrix4 m_invProjection, m_invView, m_invViewProjection;
  float m_viewX = 0, m_viewY = 0, m_viewWidth = 0, m_viewHeight = 0;
  float m_speedX = 0, m_speedY = 0, m_borderX = 0, m_borderY = 0;
  float m_angle = 0;
  int32_t m_target = -1;
  int32_t m_id = -1;
  RValue m_beginScript, m_endScript, m_updateScript;
  uint8_t m_is2D = 1, m_dirty = 0, m_roomCamera = 0, m_keep = 0;
};

class CCameraManager {
 public:
  CCameraManager();
  ~CCameraManager();

  CCamera* CreateCamera();
  // False (the camera destroyed) for an index below -1 or past CAMERA_ID_MAX.
  bool AddCamera(CCamera* camera, int32_t index);
  CCamera* GetCamera(int32_t id);
  int32_t FindIndex(int32_t id) const;
  CCamera* SetActive(int32_t id);
  CCamera* GetActive() const { return m_active; }
  void DestroyCamera(int32_t id);
  void RefreshViewSlots();
  CCamera* CloneCamera(int32_t id);
  CCamera* CreateFromView(const RoomView& view);
  void RoomStart();
  void RoomEnd();
  void FreeAll();
  void Serialize(IBuffer* buffer) const;
  bool Deserialize(IBuffer* buffer);
  // Reads past a camera block as Deserialize would, changing nothing.
  static bool Check(IBuffer* buffer);
  // Cameras made so far belong to the data file's rooms: later searches start after them.
  void MarkLoaded();

  CInstance* GetScriptInstance() const { return m_scriptInstance; }
  int32_t GetCapacity() const { return m_capacity; }
  int32_t GetFirstFree() const { return m_firstFree; }
  CCamera* GetSlot(int32_t slot) const;
  // The camera at a list index (null when free or out of range).
  CCamera* At(int32_t index) const;

 private:
  void Grow(int32_t capacity);
  CCamera* Place(CCamera* camera);
  void ReleaseScriptInstance();

  CCamera* m_active = nullptr;
  CInstance* m_scriptInstance = nullptr;
  CCamera** m_list = nullptr;
  CCamera* m_slots[CAMERA_VIEW_SLOTS] = {};
  int32_t m_capacity = 0;
  int32_t m_firstFree = 0;
  int32_t m_lastFound = -1;
};

extern CCameraManager g_CameraManager;
extern int32_t g_DefaultCameraId;
// Matrix builds of all cameras so far (the view-area cache saves them).
extern int64_t g_CameraMatrixBuilds;

void Camera_CreateDefault();
// After the data file's rooms are read: their cameras are never searched for free entries.
void CameraManager_MarkLoaded();
void Camera_SetViewArea(float x, float y, float width, float height, float angle, CCamera* camera);
void Camera_SetDefaultViewArea(float x, float y, float width, float height, float angle);
// Empties the 2D matrix cache (a new game).
void Camera_ClearViewAreaCache();
// Reports "<name> :: invalid script reference" for a value that names no script; true when valid.
bool ScriptRef_Validate(const RValue& value, const char* name);
// A view, port or render target changed: the view's planes are worked out again.
void GR_FlagViewChanged();
// Fills the runner's camera seam and the saved-game camera block.
void Camera_Install();
