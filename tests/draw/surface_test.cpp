// Surfaces on the recording back end: ids, the application surface's sentinel, the surface
// stack's depth and messages, resizing, bitmap copies, pixel conversion, copies between
// surfaces and the buffers' surface transfers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/graphics_builtins.h"
#include "engine/draw/surface.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/lib/buffer_builtins.h"
#include "engine/lib/buffer_graphics_seam.h"
#include "engine/lib/half_float.h"
#include "engine/runner/rooms/run_state.h"
#include "tests/draw/draw_calls.h"
#include "tests/draw/draw_device.h"

namespace {

using drawtest::Call;
using drawtest::CallNumber;
using drawtest::Num;
using drawtest::Raised;

class Surfaces : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device_.ok);
    DrawState_ResetAll();
    g_RunValues = RunValues{};
    Surface_ResetAll();
    Surface_InstallSeams();
    if (Function_FindBuiltIn("surface_create") < 0) RegisterGraphicsFunctions();
    if (Function_FindBuiltIn("buffer_get_surface") < 0) Buffer_RegisterFunctions();
  }
  void TearDown() override {
    g_SurfaceViewHooks = {};
    VertexBuilder_Flush();
    Surface_ResetAll();
    GR_Texture_FreeAll();
    g_RunValues = RunValues{};
  }
  static int32_t Create(int32_t w, int32_t h, int32_t format = 6) {
    return static_cast<int32_t>(CallNumber("surface_create", {Num(w), Num(h), Num(format)}));
  }
  // Uploads texels over the whole surface (as buffer_set_surface does).
  static void Fill(int32_t id, const std::vector<uint8_t>& texels) {
    const SurfaceRecord* r = GR_Surface_Find(id);
    g_BufferGraphicsSeam->writeTexture(id, texels.data(), r->width, r->height);
  }
  size_t Count(const std::string& prefix) const { return device_.backend.Matching(prefix).size(); }

  drawtest::DrawDevice device_;
};

TEST_F(Surfaces, IdsAreNeverReusedAndTheApplicationSurfaceHasASentinel) {
  EXPECT_EQ(RunValues{}.appSurfaceId, -17899859);
  EXPECT_EQ(Create(4, 4), 0);
  EXPECT_EQ(Create(4, 4), 1);
  EXPECT_EQ(Create(4, 4), 2);
  Call("surface_free", {Num(1)});
  EXPECT_EQ(CallNumber("surface_exists", {Num(1)}), 0);
  EXPECT_EQ(Create(4, 4), 3);
  EXPECT_EQ(CallNumber("surface_get_width", {Num(1)}), -1);
  // The application surface is kept from surface_free and reported at its own size.
  g_RunValues.appSurfaceId = 2;
  g_RunValues.appSurfaceWidth = 320;
  Call("surface_free", {Num(2)});
  EXPECT_EQ(CallNumber("surface_exists", {Num(2)}), 1);
  EXPECT_EQ(CallNumber("surface_get_width", {Num(2)}), 320);
  const int64_t live = device_.backend.liveTextures;
  GR_Surface_FreeAll();
  EXPECT_EQ(device_.backend.liveTextures, live - 3);  // surfaces 0, 2 and 3
  EXPECT_EQ(g_RunValues.appSurfaceId, -17899859);
  EXPECT_EQ(GR_Surface_Count(), 0);
  EXPECT_EQ(Create(4, 4), 4);
  // A display reset frees them through the device's hook.
  g_RunValues.appSurfaceId = 4;
  GR_Display_Reset();
  EXPECT_EQ(GR_Surface_Count(), 0);
  EXPECT_EQ(g_RunValues.appSurfaceId, -17899859);
}

TEST_F(Surfaces, CreateRefusesBadSizesAndFormats) {
  EXPECT_EQ(Raised("surface_create", {Num(0), Num(10)}),
            "Can't create a surface with either a width or height with a value less than or equal to zero");
  EXPECT_EQ(Raised("surface_create", {Num(16), Num(16), Num(7)}), "Surface can't be created with format 7");
  EXPECT_EQ(Raised("surface_create_ext", {Num(0), Num(1), Num(1)}), "surface_create_ext() not supported");
  // Larger than the device's largest texture: no surface, and nothing allocated for it.
  device_.backend.maxTextureSize = 16384;
  EXPECT_EQ(Create(100000, 100000), -1);
  EXPECT_EQ(GR_Surface_Count(), 0);
  for (int32_t f : {6, 9, 10, 11, 12, 13, 14, 15}) {
    const int32_t id = Create(2, 2, f);
    ASSERT_GE(id, 0) << f;
    EXPECT_EQ(CallNumber("surface_get_format", {Num(id)}), f);
  }
  EXPECT_EQ(CallNumber("surface_format_is_supported", {Num(8)}), 0);
  EXPECT_EQ(CallNumber("surface_format_is_supported", {Num(14)}), 1);
  EXPECT_STREQ(GR_Surface_FormatName(16), "surface_unknown");
  EXPECT_STREQ(GR_Surface_FormatName(13), "surface_rg8unorm");
}

TEST_F(Surfaces, SeventeenEntriesFitAndTheNextPushIsRefused) {
  const int32_t a = Create(8, 8);
  for (int i = 0; i < SURFACE_STACK_MAX; ++i) ASSERT_EQ(CallNumber("surface_set_target", {Num(a)}), 1) << i;
  EXPECT_EQ(GR_Surface_StackDepth(), 17);
  EXPECT_EQ(Raised("surface_set_target", {Num(a)}),
            "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
  EXPECT_EQ(GR_Surface_StackDepth(), 17);
  // Only the first push changed the target; only the last pop changes it back.
  device_.Mark();
  for (int i = 0; i < 16; ++i) ASSERT_EQ(CallNumber("surface_reset_target"), 1);
  EXPECT_EQ(Count("BindTargets"), 0u);
  EXPECT_EQ(CallNumber("surface_get_target"), a);
  ASSERT_EQ(CallNumber("surface_reset_target"), 1);
  EXPECT_EQ(Count("BindTargets"), 1u);
  EXPECT_EQ(CallNumber("surface_get_target"), -1);
  EXPECT_EQ(Raised("surface_reset_target"),
            "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
}

TEST_F(Surfaces, EightNestedChangesFillTheDeviceStack) {
  const int32_t a = Create(8, 8), b = Create(4, 4);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(CallNumber("surface_set_target", {Num(i % 2 ? b : a)}), 1) << i;
  EXPECT_EQ(Raised("surface_set_target", {Num(a)}),
            "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
  EXPECT_EQ(GR_Surface_StackDepth(), 9);  // the refused change keeps its entry
  EXPECT_EQ(CallNumber("surface_get_target"), b);
  for (int i = 0; i < 9; ++i) ASSERT_EQ(CallNumber("surface_reset_target"), 1) << i;
  EXPECT_EQ(GR_Surface_StackDepth(), 0);
  EXPECT_EQ(GR_D3D_TargetLevel(), 0);
  EXPECT_EQ(Raised("surface_set_target", {Num(99)}), "Trying to set a surface target that does not exist.");
}

TEST_F(Surfaces, PushSetsViewportAndPopRestoresIt) {
  const int32_t a = Create(16, 8);
  g_GpuDisplay.viewport[0] = 0;
  GR_SetViewport(0, 0, 320, 240);
  device_.Mark();
  ASSERT_EQ(CallNumber("surface_set_target", {Num(a)}), 1);
  EXPECT_EQ(g_GpuView.viewArea[2], 16.0f);
  EXPECT_EQ(g_GpuDisplay.viewport[2], 16);
  EXPECT_EQ(g_GpuDisplay.viewport[3], 8);
  ASSERT_EQ(CallNumber("surface_reset_target"), 1);
  EXPECT_EQ(g_GpuDisplay.viewport[2], 320);
  EXPECT_EQ(g_GpuDisplay.viewport[3], 240);
}

// A camera and the GUI pass as the room drawing will give them.
struct FakeViews {
  static inline bool guiPass = false;
  static inline int32_t guiRestores = 0;
  static inline std::vector<std::vector<float>> areas;
  static inline std::vector<float> matrixFirsts;
  static bool Active(float area[5], Matrix4* view, Matrix4* projection) {
    const float a[5] = {10, 20, 100, 50, 30};
    std::memcpy(area, a, sizeof a);
    for (int i = 0; i < 16; ++i) {
      view->m[i] = 1.0f + static_cast<float>(i);
      projection->m[i] = 100.0f + static_cast<float>(i);
    }
    return true;
  }
  static void SetArea(float x, float y, float w, float h, float angle) { areas.push_back({x, y, w, h, angle}); }
  static void SetMatrices(const Matrix4& v, const Matrix4& p) {
    matrixFirsts.push_back(v.m[0]);
    matrixFirsts.push_back(p.m[0]);
  }
  static bool Gui() { return guiPass; }
  static void RestoreGui() { ++guiRestores; }
};

TEST_F(Surfaces, CamerasSaveAndRestoreTheirViewThroughTheStack) {
  FakeViews::areas.clear();
  FakeViews::matrixFirsts.clear();
  FakeViews::guiRestores = 0;
  FakeViews::guiPass = false;
  g_SurfaceViewHooks = {FakeViews::Active, FakeViews::SetArea, FakeViews::SetMatrices, FakeViews::Gui,
                        FakeViews::RestoreGui};
  const int32_t a = Create(16, 8);
  ASSERT_EQ(CallNumber("surface_set_target", {Num(a)}), 1);
  ASSERT_EQ(CallNumber("surface_reset_target"), 1);
  ASSERT_EQ(FakeViews::areas.size(), 2u);
  EXPECT_EQ(FakeViews::areas[0], (std::vector<float>{0, 0, 16, 8, 0}));
  EXPECT_EQ(FakeViews::areas[1], (std::vector<float>{10, 20, 100, 50, 30}));
  EXPECT_EQ(FakeViews::matrixFirsts, (std::vector<float>{1, 100}));
  // In the GUI pass the last pop hands the view back to the GUI.
  FakeViews::guiPass = true;
  ASSERT_EQ(CallNumber("surface_set_target", {Num(a)}), 1);
  ASSERT_EQ(CallNumber("surface_reset_target"), 1);
  EXPECT_EQ(FakeViews::guiRestores, 1);
  EXPECT_EQ(FakeViews::areas.size(), 3u);
  g_SurfaceViewHooks = {};
}

TEST_F(Surfaces, OtherSlotsBindWithoutAStackEntry) {
  const int32_t a = Create(8, 8), b = Create(8, 8);
  ASSERT_EQ(CallNumber("surface_set_target", {Num(a)}), 1);
  ASSERT_EQ(CallNumber("surface_set_target_ext", {Num(1), Num(b)}), 1);
  EXPECT_EQ(GR_Surface_StackDepth(), 1);
  EXPECT_EQ(CallNumber("surface_get_target_ext", {Num(1)}), b);
  EXPECT_EQ(CallNumber("surface_get_target_ext", {Num(4)}), -1);
  EXPECT_EQ(CallNumber("surface_get_target_ext", {Num(-1)}), -1);
  EXPECT_EQ(CallNumber("surface_set_target_ext", {Num(4), Num(b)}), 0);
  // Bound surfaces cannot be freed or resized by scripts.
  EXPECT_EQ(Raised("surface_free", {Num(b)}),
            "Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface "
            "stack.");
  EXPECT_EQ(Raised("surface_resize", {Num(a), Num(4), Num(4)}),
            "Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
            "surface stack.");
  EXPECT_EQ(CallNumber("surface_get_width", {Num(a)}), 8);
  // The reset pops the slot-0 entry and takes slot 1's binding with it.
  ASSERT_EQ(CallNumber("surface_reset_target"), 1);
  EXPECT_EQ(CallNumber("surface_get_target_ext", {Num(1)}), -1);
  // Freeing a bound surface from the engine pops the stack once first.
  ASSERT_EQ(CallNumber("surface_set_target", {Num(a)}), 1);
  GR_Surface_Free(a, false);
  EXPECT_EQ(GR_Surface_StackDepth(), 0);
  EXPECT_FALSE(GR_Surface_Exists(a));
}

TEST_F(Surfaces, ResizeGivesAnRgba8SurfaceAndChecksItsSize) {
  const int32_t a = Create(4, 4, 14);
  ASSERT_EQ(CallNumber("surface_get_format", {Num(a)}), 14);
  EXPECT_EQ(CallNumber("surface_resize", {Num(a), Num(8192), Num(2)}), 1);
  EXPECT_EQ(CallNumber("surface_get_format", {Num(a)}), 6);
  EXPECT_EQ(CallNumber("surface_get_width", {Num(a)}), 8192);
  EXPECT_EQ(CallNumber("surface_get_height", {Num(a)}), 2);
  EXPECT_EQ(Raised("surface_resize", {Num(a), Num(8193), Num(2)}), "Invalid surface dimensions");
  EXPECT_EQ(Raised("surface_resize", {Num(77), Num(2), Num(2)}), "Surface does not exist");
  // The application surface only records the request.
  g_RunValues.appSurfaceId = a;
  g_RunValues.appSurfaceWidth = 8192;
  EXPECT_EQ(CallNumber("surface_resize", {Num(a), Num(100), Num(50)}), 1);
  EXPECT_TRUE(g_AppSurface.resizePending);
  EXPECT_EQ(g_AppSurface.requestedWidth, 100);
  EXPECT_EQ(CallNumber("surface_get_width", {Num(a)}), 8192);
}

TEST_F(Surfaces, AFailedRecreationRemovesTheSurface) {
  const int32_t a = Create(4, 4), app = Create(4, 4);
  g_RunValues.appSurfaceId = app;
  g_RunValues.appSurfaceWidth = g_RunValues.appSurfaceHeight = 4;
  device_.backend.createTextureResult = GPU_E_OUTOFMEMORY;
  EXPECT_EQ(Create(4, 4), -1);
  EXPECT_EQ(GR_Surface_Count(), 2);
  RValue r = Call("surface_resize", {Num(a), Num(8), Num(8)});
  EXPECT_EQ(RValueKindOf(&r), RVK_UNDEFINED);  // no result on failure
  EXPECT_FALSE(GR_Surface_Exists(a));
  EXPECT_FALSE(GR_Surface_Resize(app, 8, 8));
  EXPECT_FALSE(GR_Surface_Exists(app));
  EXPECT_EQ(g_RunValues.appSurfaceWidth, 1);
  EXPECT_EQ(g_RunValues.appSurfaceHeight, 1);
  device_.backend.createTextureResult = GPU_OK;
  EXPECT_EQ(Create(4, 4), 3);  // the failed creation's id 2 is not handed out again
}

TEST_F(Surfaces, ScreenshotPartOutsideTheSurfaceGivesZeros) {
  const int32_t a = Create(2, 2);
  const std::vector<uint8_t> texels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  Fill(a, texels);
  TBitmap* bitmap = GR_Surface_Screenshot_Part(a, -2, -2, 4, 4);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->GetWidth(), 4);
  ASSERT_EQ(bitmap->GetHeight(), 4);
  std::vector<uint8_t> got;
  for (int32_t y = 0; y < 4; ++y) {
    uint8_t* row = nullptr;
    int32_t stride = 0;
    bitmap->Lock(y, &row, &stride);
    got.insert(got.end(), row, row + 16);
  }
  delete bitmap;
  std::vector<uint8_t> want(64, 0);
  std::memcpy(&want[(2 * 4 + 2) * 4], &texels[0], 8);
  std::memcpy(&want[(3 * 4 + 2) * 4], &texels[8], 8);
  EXPECT_EQ(got, want);
  // Inside: the texels as they are.
  bitmap = GR_Surface_Screenshot_Part(a, 1, 1, 1, 1);
  ASSERT_NE(bitmap, nullptr);
  uint8_t* row = nullptr;
  bitmap->Lock(0, &row, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 4), std::vector<uint8_t>({13, 14, 15, 16}));
  delete bitmap;
  // Sizes no bitmap can hold are refused before anything is allocated; other formats too.
  EXPECT_EQ(GR_Surface_Screenshot_Part(a, 0, 0, 0x40000000, 0x40000000), nullptr);
  EXPECT_EQ(GR_Surface_Screenshot_Part(a, 0, 0, -4, 4), nullptr);
  EXPECT_EQ(GR_Surface_Screenshot_Part(Create(2, 2, 15), 0, 0, 2, 2), nullptr);
  EXPECT_EQ(GR_Surface_Screenshot_Part(99, 0, 0, 2, 2), nullptr);
}

double Element(RValue& v, int32_t i) { return RValueArrayGetElement(&v, i)->val; }

TEST_F(Surfaces, PixelToValueCoversEveryFormat) {
  RValue v;
  RValueFromReal(&v, 0);
  const uint8_t rgba[4] = {0, 0, 255, 128};
  EXPECT_EQ(Surface_PixelToValue(&v, rgba, 6), 1);
  EXPECT_EQ(v.val, 2164195328.0);
  const uint16_t halves[4] = {Half_FromDouble(0.5), Half_FromDouble(-2), Half_FromDouble(1), Half_FromDouble(0.25)};
  uint8_t bytes[16];
  std::memcpy(bytes, halves, 8);
  ASSERT_EQ(Surface_PixelToValue(&v, bytes, 9), 1);
  ASSERT_EQ(RValueKindOf(&v), RVK_ARRAY);
  EXPECT_EQ(Element(v, 0), 0.5);
  EXPECT_EQ(Element(v, 1), 0.0);
  ASSERT_EQ(Surface_PixelToValue(&v, bytes, 14), 1);
  EXPECT_EQ(Element(v, 0), 0.5);
  EXPECT_EQ(Element(v, 1), -2.0);
  EXPECT_EQ(Element(v, 3), 0.25);
  const float floats[4] = {1.5f, 2.5f, -3.0f, 4.0f};
  std::memcpy(bytes, floats, 16);
  ASSERT_EQ(Surface_PixelToValue(&v, bytes, 10), 1);
  EXPECT_EQ(Element(v, 0), 1.5);
  EXPECT_EQ(Element(v, 3), 0.0);
  ASSERT_EQ(Surface_PixelToValue(&v, bytes, 15), 1);
  EXPECT_EQ(Element(v, 2), -3.0);
  EXPECT_EQ(Element(v, 3), 4.0);
  // rgba4: B in bits 0-3, G 4-7, R 8-11, A 12-15; 15 -> 255, 7 -> 119.
  const uint8_t rgba4[2] = {0x7F, 0xF0};  // B 15, G 7, R 0, A 15
  ASSERT_EQ(Surface_PixelToValue(&v, rgba4, 11), 1);
  EXPECT_EQ(v.val, 255.0 * 16777216 + 255.0 * 65536 + 119.0 * 256 + 0);
  const uint8_t two[2] = {0x34, 0x12};
  ASSERT_EQ(Surface_PixelToValue(&v, two, 12), 1);
  EXPECT_EQ(v.val, 0x34);
  ASSERT_EQ(Surface_PixelToValue(&v, two, 13), 1);
  EXPECT_EQ(v.val, 0x1234);
  EXPECT_EQ(Surface_PixelToValue(&v, two, 7), -1);
  EXPECT_EQ(RValueKindOf(&v), RVK_NUMBER);
  EXPECT_EQ(v.val, 0.0);
  EXPECT_EQ(Surface_PixelToValue(&v, nullptr, 6), 0);
  RValueFree(&v);
}

TEST_F(Surfaces, GetPixelReadsTheTexels) {
  const int32_t a = Create(2, 1);
  Fill(a, {0, 0, 255, 128, 1, 2, 3, 4});
  EXPECT_EQ(CallNumber("surface_getpixel_ext", {Num(a), Num(0), Num(0)}), 2164195328.0);
  EXPECT_EQ(CallNumber("surface_getpixel", {Num(a), Num(0), Num(0)}), 16711680.0);
  EXPECT_EQ(CallNumber("surface_getpixel", {Num(a), Num(1), Num(0)}), 0x030201);
  EXPECT_EQ(CallNumber("surface_getpixel", {Num(a), Num(2), Num(0)}), 0);  // outside
  EXPECT_EQ(Raised("surface_getpixel", {Num(55), Num(0), Num(0)}), "Trying to use non-existing surface.");
  // A float surface gives an array, unmasked.
  const int32_t f = Create(1, 1, 10);
  const float one[1] = {0.75f};
  std::vector<uint8_t> texels(4);
  std::memcpy(texels.data(), one, 4);
  Fill(f, texels);
  RValue v = Call("surface_getpixel", {Num(f), Num(0), Num(0)});
  ASSERT_EQ(RValueKindOf(&v), RVK_ARRAY);
  EXPECT_EQ(Element(v, 0), 0.75);
  RValueFree(&v);
}

TEST_F(Surfaces, CopyOntoSurfaceZeroReplacesAndOntoOthersBlends) {
  const int32_t zero = Create(8, 8), source = Create(4, 4), other = Create(8, 8);
  ASSERT_EQ(zero, 0);
  for (int32_t dest : {zero, other}) {
    SCOPED_TRACE(dest);
    device_.Mark();
    Call("surface_copy", {Num(dest), Num(2), Num(3), Num(source)});
    const std::vector<std::string> lines = device_.backend.log;
    auto draw = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("draw kind", 0) == 0; });
    ASSERT_NE(draw, lines.end());
    // The blend state in force for the draw is the last one set before it.
    std::string blend = "Blend 1";
    for (auto it = lines.begin(); it != draw; ++it)
      if (it->rfind("Blend ", 0) == 0) blend = it->substr(0, 7);
    EXPECT_EQ(blend, dest == 0 ? "Blend 0" : "Blend 1");
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(g_RenderStateManager.stackDepth, 0);
  }
  EXPECT_EQ(Raised("surface_copy", {Num(other), Num(0), Num(0), Num(42)}), "Trying to use non-existing surface.");
  // Without a device the copy cannot bind its target, and leaves the caller's entry alone.
  ASSERT_EQ(CallNumber("surface_set_target", {Num(other)}), 1);
  ASSERT_EQ(CallNumber("surface_set_target", {Num(other)}), 1);
  device_.backend.ReleaseDevice();
  Call("surface_copy", {Num(zero), Num(0), Num(0), Num(source)});
  EXPECT_EQ(GR_Surface_StackDepth(), 2);
  device_.backend.CreateDevice();
  ASSERT_EQ(CallNumber("surface_reset_target"), 1);
  ASSERT_EQ(CallNumber("surface_reset_target"), 1);
}

TEST_F(Surfaces, BufferTransfersCopyPixelsBetweenSurfaces) {
  const int32_t a = Create(3, 2), b = Create(3, 2);
  const std::vector<uint8_t> texels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  Fill(a, texels);
  const double buffer = CallNumber("buffer_create", {Num(24), Num(0), Num(1)});
  Call("buffer_get_surface", {Num(buffer), Num(a), Num(0)});
  Call("buffer_set_surface", {Num(buffer), Num(b), Num(0)});
  const SurfaceRecord* rb = GR_Surface_Find(b);
  uint8_t* got = g_BufferGraphicsSeam->readTexture(b, rb->width, rb->height);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 24), texels);
  VN_FREE(got);
  Call("buffer_delete", {Num(buffer)});
  EXPECT_EQ(Raised("buffer_get_surface", {Num(buffer), Num(9), Num(0)}).empty(), false);
}

TEST_F(Surfaces, DrawingASurfaceQueuesItsTexture) {
  const int32_t a = Create(4, 2);
  EXPECT_EQ(Raised("draw_surface", {Num(9), Num(0), Num(0)}), "Trying to use non-existing surface.");
  EXPECT_EQ(Raised("draw_surface_part", {Num(9), Num(0), Num(0), Num(1), Num(1), Num(0), Num(0)}),
            "Trying to use non-existing surface.");
  VertexBuilder_Flush();
  Call("draw_surface_stretched", {Num(a), Num(0), Num(0), Num(0), Num(10)});
  EXPECT_EQ(g_VertexBatch.count, 0);
  Call("draw_surface", {Num(a), Num(1), Num(1)});
  EXPECT_EQ(g_VertexBatch.count, 6);
  Call("draw_surface_ext", {Num(a), Num(0), Num(0), Num(2), Num(2), Num(90), Num(0xFFFFFF), Num(1)});
  EXPECT_EQ(g_VertexBatch.count, 12);
  // No current room: the tiled forms draw nothing.
  Call("draw_surface_tiled", {Num(a), Num(0), Num(0)});
  EXPECT_EQ(g_VertexBatch.count, 12);
  VertexBuilder_Flush();
}

}  // namespace
