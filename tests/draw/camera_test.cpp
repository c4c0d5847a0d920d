// Cameras without a room: the matrices a camera builds, the manager's ids and lookups, the view
// area cache, and the saved-game block with its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/draw/camera.h"
#include "engine/gpu/matrix.h"
#include "engine/lib/buffer.h"
#include "engine/platform/runner_options.h"
#include "engine/platform/window_geometry.h"
#include "engine/runner/rooms/frame_tick.h"

namespace {

class Cameras : public ::testing::Test {
 protected:
  void SetUp() override {
    g_CameraManager.FreeAll();
    Camera_ClearViewAreaCache();
    g_DefaultCameraId = -1;
  }
  void TearDown() override { g_CameraManager.FreeAll(); }
};

// The point p (x, y, z, 1) times m.
void Transform(const Matrix4& m, const float p[3], float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = p[0] * m.m[c] + p[1] * m.m[4 + c] + p[2] * m.m[8 + c] + m.m[12 + c];
}

CCamera* ViewCamera(float x, float y, float w, float h) {
  CCamera* c = g_CameraManager.CreateCamera();
  c->SetViewX(x);
  c->SetViewY(y);
  c->SetViewWidth(w);
  c->SetViewHeight(h);
  c->BuildOrthoMatrices(x + w / 2, y + h / 2);
  return c;
}

TEST_F(Cameras, AViewOf640By360LooksFromItsCentreAtZMinus16000) {
  CCamera* c = ViewCamera(0, 0, 640, 360);
  // The eye is where the inverse view puts the origin.
  const float origin[3] = {0, 0, 0};
  float eye[4];
  Matrix4 inv = c->GetViewMatrix();
  ASSERT_TRUE(Matrix_Invert(&inv));
  Transform(inv, origin, eye);
  EXPECT_NEAR(eye[0], 320.0f, 1e-3);
  EXPECT_NEAR(eye[1], 180.0f, 1e-3);
  EXPECT_NEAR(eye[2], -16000.0f, 1e-2);
  const Matrix4& p = c->GetProjMatrix();
  EXPECT_FLOAT_EQ(p.m[0], 2.0f / 640);
  EXPECT_FLOAT_EQ(p.m[5], 2.0f / 360);
  EXPECT_FLOAT_EQ(p.m[11], 0.0f);  // orthographic
  EXPECT_TRUE(c->Is2D());
  EXPECT_FALSE(c->IsDirty());
  // The room corners map to the clip square's corners.
  const float corner[3] = {640, 360, 0};
  float clip[4];
  Transform(c->GetViewProjMatrix(), corner, clip);
  EXPECT_NEAR(clip[0] / clip[3], 1.0f, 1e-5);
  EXPECT_NEAR(clip[1] / clip[3], 1.0f, 1e-5);
  // And back through the inverse.
  const float unit[3] = {-1, -1, 0};
  float room[4];
  Transform(c->GetInvViewProjMatrix(), unit, room);
  EXPECT_NEAR(room[0] / room[3], 0.0f, 1e-2);
  EXPECT_NEAR(room[1] / room[3], 0.0f, 1e-2);
}

TEST_F(Cameras, ApplyingGivesTheViewAreaBackFromTheMatrices) {
  CCamera* c = ViewCamera(100, 50, 320, 180);
  c->ApplyMatrices();
  const float* a = g_GpuView.viewArea;
  EXPECT_NEAR(a[0], 100.0f, 1e-2);
  EXPECT_NEAR(a[1], 50.0f, 1e-2);
  EXPECT_NEAR(a[2], 320.0f, 1e-2);
  EXPECT_NEAR(a[3], 180.0f, 1e-2);
  EXPECT_NEAR(a[4], 0.0f, 1e-2);
  c->SetViewAngle(90.0f);
  EXPECT_TRUE(c->IsDirty());
  c->ApplyMatrices();
  EXPECT_FALSE(c->IsDirty());
  // A quarter turn either way: the culling bounds are the same.
  EXPECT_NEAR(std::cos(g_GpuView.viewArea[4] * kDegToRad), 0.0f, 1e-3);
  EXPECT_NEAR(g_GpuView.viewArea[2], 320.0f, 1e-2);
}

TEST_F(Cameras, APerspectiveCameraStaysPerspectiveWhenRebuilt) {
  CCamera* c = ViewCamera(0, 0, 200, 100);
  Matrix4 p;
  Matrix_BuildPerspective(&p, 1.0f, -0.5f, 1.0f, 32000.0f);
  c->SetProjMatrix(p);
  EXPECT_FALSE(c->Is2D());
  c->SetViewX(10);
  c->SetViewY(10);
  c->RebuildMatrices();
  EXPECT_NE(c->GetProjMatrix().m[11], 0.0f);
  // The plane z = 0 shows the view rectangle: its corner lands on the clip corner.
  const float corner[3] = {210, 110, 0};
  float clip[4];
  Transform(c->GetViewProjMatrix(), corner, clip);
  EXPECT_NEAR(clip[0] / clip[3], 1.0f, 1e-3);
  EXPECT_NEAR(std::fabs(clip[1] / clip[3]), 1.0f, 1e-3);
}

TEST_F(Cameras, IdsAreListIndexesAndDestroyedIdsAreFound) {
  CCamera* a = g_CameraManager.CreateCamera();
  CCamera* b = g_CameraManager.CreateCamera();
  CCamera* c = g_CameraManager.CreateCamera();
  EXPECT_EQ(a->GetID(), 0);
  EXPECT_EQ(b->GetID(), 1);
  EXPECT_EQ(c->GetID(), 2);
  EXPECT_EQ(g_CameraManager.GetCamera(1), b);
  g_CameraManager.SetActive(1);
  EXPECT_EQ(g_CameraManager.GetActive(), b);
  g_CameraManager.DestroyCamera(1);
  EXPECT_EQ(g_CameraManager.GetActive(), nullptr);  // destroying the active camera leaves none
  EXPECT_EQ(g_CameraManager.GetCamera(1), nullptr);
  EXPECT_EQ(g_CameraManager.GetCamera(-1), nullptr);
  EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), 1);  // the free entry is reused
  for (int i = 0; i < 5; ++i) g_CameraManager.CreateCamera();
  EXPECT_EQ(g_CameraManager.GetCamera(7)->GetID(), 7);
  EXPECT_GE(g_CameraManager.GetCapacity(), 8);
}

TEST_F(Cameras, TheDataFilesCamerasAreSkippedByLaterSearches) {
  g_CameraManager.CreateCamera();
  g_CameraManager.CreateCamera();
  g_CameraManager.MarkLoaded();
  g_CameraManager.DestroyCamera(0);
  // Entry 0 is free but before the mark: a new camera goes after the data file's.
  EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), 2);
}

TEST_F(Cameras, SettingTheSameViewAreaTwiceBuildsTheMatricesOnce) {
  CCamera* c = g_CameraManager.CreateCamera();
  const int64_t before = g_CameraMatrixBuilds;
  Camera_SetViewArea(0, 0, 320, 240, 0, c);
  Camera_SetViewArea(0, 0, 320, 240, 0, c);
  EXPECT_EQ(g_CameraMatrixBuilds - before, 1);
  EXPECT_FLOAT_EQ(c->GetViewWidth(), 320.0f);
  // A different area builds again, and the first one is still cached.
  Camera_SetViewArea(10, 0, 320, 240, 0, c);
  Camera_SetViewArea(0, 0, 320, 240, 0, c);
  EXPECT_EQ(g_CameraMatrixBuilds - before, 2);
  EXPECT_FLOAT_EQ(c->GetViewX(), 0.0f);
  // Sixteen more areas on later frames: the least recently used entries go first, so the area
  // of frame 1 builds again and the last one does not.
  const int64_t frame = g_FrameTiming.frameCounter;
  for (int i = 0; i < 16; ++i) {
    g_FrameTiming.frameCounter = frame + 1 + i;
    Camera_SetViewArea(static_cast<float>(100 + i), 0, 32, 32, 0, c);
  }
  const int64_t mid = g_CameraMatrixBuilds;
  Camera_SetViewArea(115, 0, 32, 32, 0, c);
  EXPECT_EQ(g_CameraMatrixBuilds, mid);
  Camera_SetViewArea(0, 0, 320, 240, 0, c);
  EXPECT_EQ(g_CameraMatrixBuilds, mid + 1);
  g_FrameTiming.frameCounter = frame;
  Camera_SetViewArea(0, 0, 320, 240, 0, nullptr);  // no camera: nothing
}

TEST_F(Cameras, TheDefaultViewAreaMakesTheDefaultCameraActive) {
  Camera_CreateDefault();
  Camera_SetDefaultViewArea(5, 6, 70, 80, 0);
  CCamera* d = g_CameraManager.GetActive();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetID(), g_DefaultCameraId);
  EXPECT_FLOAT_EQ(d->GetViewHeight(), 80.0f);
}

std::vector<uint8_t> Saved() {
  IBuffer b;
  g_CameraManager.Serialize(&b);
  return std::vector<uint8_t>(b.data, b.data + b.position);
}

// A buffer over a copy of bytes, read from its start.
struct Bytes {
  explicit Bytes(std::vector<uint8_t> bytes) : copy(std::move(bytes)) {
    buffer = new IBuffer(copy.data(), static_cast<int32_t>(copy.size()), buffer_fixed, 1, false);
  }
  ~Bytes() { delete buffer; }
  std::vector<uint8_t> copy;
  IBuffer* buffer;
};

TEST_F(Cameras, ThreeCamerasComeBackWithTheirIdsAfterASave) {
  ViewCamera(0, 0, 640, 360);
  CCamera* b = ViewCamera(10, 20, 300, 200);
  ViewCamera(1, 2, 3, 4);
  b->SetSpeedX(2);
  b->SetTarget(100123);
  RValue script;
  script.flags = 0;
  RValueFromReal(&script, 7);
  b->SetUpdateScript(script);
  g_CameraManager.DestroyCamera(0);
  ViewCamera(0, 0, 64, 64);  // id 0 again
  g_CameraManager.DestroyCamera(2);
  ViewCamera(9, 9, 9, 9);    // id 2 again
  const std::vector<uint8_t> bytes = Saved();

  g_CameraManager.FreeAll();
  g_CameraManager.CreateCamera();  // something to be replaced
  Bytes in(bytes);
  ASSERT_TRUE(CCameraManager::Check(in.buffer));
  EXPECT_EQ(in.buffer->position, static_cast<int32_t>(bytes.size()));
  in.buffer->position = 0;
  ASSERT_TRUE(g_CameraManager.Deserialize(in.buffer));
  for (int32_t id : {0, 1, 2}) ASSERT_NE(g_CameraManager.GetCamera(id), nullptr) << id;
  EXPECT_FLOAT_EQ(g_CameraManager.GetCamera(0)->GetViewWidth(), 64.0f);
  const CCamera* r = g_CameraManager.GetCamera(1);
  EXPECT_FLOAT_EQ(r->GetViewY(), 20.0f);
  EXPECT_FLOAT_EQ(r->GetSpeedX(), 2.0f);
  EXPECT_EQ(r->GetTarget(), 100123);
  EXPECT_EQ(RValueKindOf(&r->GetUpdateScript()), RVK_NUMBER);
  EXPECT_EQ(r->GetUpdateScript().val, 7.0);
  EXPECT_FLOAT_EQ(g_CameraManager.GetCamera(2)->GetViewX(), 9.0f);
  // Saving again gives the same bytes.
  EXPECT_EQ(Saved(), bytes);
}

TEST_F(Cameras, ACutBlockIsRefusedByTheCheckAtEveryLength) {
  ViewCamera(0, 0, 640, 360);
  ViewCamera(1, 1, 2, 2);
  const std::vector<uint8_t> bytes = Saved();
  for (size_t n = 0; n < bytes.size(); ++n) {
    Bytes in(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
    EXPECT_FALSE(CCameraManager::Check(in.buffer)) << n;
  }
}

// Writes an s32 at the position.
void PutS32(std::vector<uint8_t>* bytes, int32_t value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  bytes->insert(bytes->end(), p, p + 4);
}

TEST_F(Cameras, OutsideCountsAndIdsNeverSizeTheList) {
  struct Case {
    const char* name;
    int32_t count;
    int32_t id;
  };
  for (const Case& c : {Case{"huge count", 0x7FFFFFFF, 0}, Case{"negative count", -3, 0},
                        Case{"huge id", 1, 0x7FFFFFF0}, Case{"negative id", 1, -7}}) {
    std::vector<uint8_t> bytes;
    PutS32(&bytes, c.count);
    PutS32(&bytes, 1);
    PutS32(&bytes, c.id);
    bytes.resize(bytes.size() + 444, 0);  // the rest of one camera record
    Bytes in(bytes);
    EXPECT_FALSE(CCameraManager::Check(in.buffer)) << c.name;
    in.buffer->position = 0;
    EXPECT_FALSE(g_CameraManager.Deserialize(in.buffer)) << c.name;
    EXPECT_LT(g_CameraManager.GetCapacity(), 1024) << c.name;
  }
  // AddCamera refuses such an index itself.
  EXPECT_FALSE(g_CameraManager.AddCamera(new CCamera(), CAMERA_ID_MAX));
  EXPECT_FALSE(g_CameraManager.AddCamera(new CCamera(), -2));
  EXPECT_LT(g_CameraManager.GetCapacity(), 1024);
  // A sane index past the capacity grows the list to hold it.
  EXPECT_TRUE(g_CameraManager.AddCamera(new CCamera(), 40));
  EXPECT_NE(g_CameraManager.GetCamera(40), nullptr);
}

TEST_F(Cameras, InvalidScriptValuesAreReportedAndNumbersAccepted) {
  RValue n;
  n.flags = 0;
  RValueFromReal(&n, 3);
  EXPECT_TRUE(ScriptRef_Validate(n, "x"));
  RValue u;
  u.v64 = 0;
  u.flags = 0;
  u.kind = RVK_UNDEFINED;
  bool raised = false;
  try {
    ScriptRef_Validate(u, "camera_set_begin_script");
  } catch (...) {
    raised = true;
  }
  EXPECT_TRUE(raised);
}

// The window's mapping through cameras, in a room of 1000 x 1000 whose views 0-7 are eligible.
bool MapRoomSize(int32_t* w, int32_t* h) {
  *w = *h = 1000;
  return true;
}
bool MapEligible(int32_t index) { return index < 8; }
bool MapCamera(int32_t id, float vp[16], float inv[16]) {
  CCamera* c = g_CameraManager.GetCamera(id);
  if (!c) return false;
  if (c->IsDirty()) c->RebuildMatrices();
  for (int i = 0; i < 16; ++i) {
    vp[i] = c->GetViewProjMatrix().m[i];
    inv[i] = c->GetInvViewProjMatrix().m[i];
  }
  return true;
}
const WindowViewSeam kMapSeam{MapRoomSize, MapEligible, MapCamera};

class CameraMapping : public Cameras {
 protected:
  void SetUp() override {
    Cameras::SetUp();
    g_RunnerOptions.newFormat = true;
    g_WindowViewSeam = &kMapSeam;
    Window_InitState(400, 300, false);
  }
  void TearDown() override {
    for (int32_t i = 0; i < WINDOW_VIEW_SLOTS; ++i) View_Unregister(i);
    g_WindowViewSeam = nullptr;
    g_RunnerOptions.newFormat = false;
    Cameras::TearDown();
  }
};

TEST_F(CameraMapping, AViewEqualToItsPortRoundTripsThroughTheCamera) {
  CCamera* c = ViewCamera(0, 0, 400, 300);
  View_Register(0, 0, 0, 400, 300, 0, 0, 400, 300, 0, 0, c->GetID());
  for (float x : {0.0f, 25.0f, 200.0f, 399.0f})
    for (float y : {0.0f, 150.0f, 299.0f}) {
      float rx, ry, wx, wy;
      View_WindowToRoom(0, x, y, &rx, &ry);
      EXPECT_EQ(rx, x);
      EXPECT_EQ(ry, y);
      View_RoomToWindow(0, rx, ry, &wx, &wy);
      EXPECT_EQ(wx, x);
      EXPECT_EQ(wy, y);
    }
}

TEST_F(CameraMapping, PortsAndZoomGoThroughTheInverseViewProjection) {
  CCamera* c = ViewCamera(100, 200, 200, 150);
  View_Register(0, 0, 0, 400, 300, 100, 200, 200, 150, 0, 0, c->GetID());
  float rx, ry;
  View_WindowToRoom(0, 200, 150, &rx, &ry);
  EXPECT_EQ(rx, 200.0f);
  EXPECT_EQ(ry, 275.0f);
  float wx, wy;
  View_RoomToWindow(0, 150, 250, &wx, &wy);  // port coordinates
  EXPECT_EQ(wx, 100.0f);
  EXPECT_EQ(wy, 100.0f);
  // A second, higher view over the lower-right quarter of the window wins there.
  CCamera* d = ViewCamera(500, 500, 100, 100);
  View_Register(5, 200, 150, 200, 150, 500, 500, 100, 100, 0, 0, d->GetID());
  Window_MapToRoom(300, 225, &rx, &ry);
  EXPECT_EQ(rx, 550.0f);
  EXPECT_EQ(ry, 550.0f);
  EXPECT_EQ(View_FindAtWindow(300, 225), 5);
  Window_MapToRoom(100, 75, &rx, &ry);  // only in view 0
  EXPECT_EQ(rx, 150.0f);
  EXPECT_EQ(ry, 238.0f);  // 237.5 rounded up
  EXPECT_EQ(View_FindAtWindow(100, 75), 0);
}

}  // namespace
