// The vertex batch and the built-in shaders on OpenGL over EGL: what batched triangles put in
// the screen render target under the render states.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/frame.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gl/gl_surface.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/lights.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/runner/rooms/frame_tick.h"

namespace {

using Pixel = std::array<int, 4>;

struct V16 {
  float x, y, z;
  uint32_t colour;
};

class GlBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    g_GpuPipelineHooks = nullptr;
    g_GpuDisplay = GpuDisplayState{};
    g_FrameTiming = FrameTiming{};
    g_FrameTiming.targetFrameRate = 60;
    backend_ = GlBackend_Create(GlSurface_CreateEglSurfaceless());
    Gpu_InstallServices(backend_);
    ASSERT_TRUE(GR_D3D_Init(kW, kH, 0)) << "no OpenGL 3.3 core context on EGL";
    ASSERT_TRUE(Start_Frame());
    g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 0);
    GR_D3D_ClearTargets(kBlack, 1.0f, 3);
  }
  void TearDown() override {
    GR_D3D_Finish();
    Gpu_Uninstall();
    delete backend_;
    g_GpuPipelineHooks = nullptr;
    g_GpuDisplay = GpuDisplayState{};
  }

  void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour) {
    auto* v = static_cast<V16*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, nullptr, VF_POSITION_COLOUR, 3));
    ASSERT_NE(v, nullptr);
    v[0] = {x0, y0, 0, colour};
    v[1] = {x1, y1, 0, colour};
    v[2] = {x2, y2, 0, colour};
  }
  void Rect(float x, float y, float w, float h, uint32_t colour) {
    Triangle(x, y, x + w, y, x, y + h, colour);
    Triangle(x + w, y, x + w, y + h, x, y + h, colour);
  }
  Pixel At(int x, int y) {
    VertexBuilder_Flush();
    uint8_t p[4];
    EXPECT_TRUE(backend_->ReadPixels(GR_D3D_ScreenTarget()->resources, x, y, 1, 1, p));
    return {p[0], p[1], p[2], p[3]};
  }
  static void ExpectNear(const Pixel& got, const Pixel& want, int tolerance = 1) {
    for (int i = 0; i < 3; ++i) EXPECT_LE(std::abs(got[i] - want[i]), tolerance) << "channel " << i;
  }

  static constexpr int32_t kW = 64, kH = 32;
  static constexpr uint32_t kBlack = 0xFF000000u;
  static constexpr uint32_t kGreen = 0xFF00FF00u;
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;
  GpuBackend* backend_ = nullptr;
};

TEST_F(GlBatch, TriangleLandsWhereTheRoomPutsIt) {
  Triangle(4, 4, 28, 4, 4, 20, kGreen);
  ExpectNear(At(6, 6), {0, 255, 0});
  ExpectNear(At(5, 18), {0, 255, 0});
  ExpectNear(At(26, 18), {0, 0, 0});  // beyond the long side
  ExpectNear(At(40, 6), {0, 0, 0});
  ExpectNear(At(6, 25), {0, 0, 0});
}

TEST_F(GlBatch, TexturedQuadMultipliesTheTextureByTheColour) {
  struct V24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
  };
  auto* v = static_cast<V24*>(VertexBuilder_AllocVerts(PR_TRIANGLESTRIP, GR_D3D_WhiteTexture(), VF_TEXTURED, 4));
  ASSERT_NE(v, nullptr);
  v[0] = {0, 0, 0xFF0000FFu, 8, 8, 0};
  v[1] = {1, 0, 0xFF0000FFu, 24, 8, 0};
  v[2] = {0, 1, 0xFF0000FFu, 8, 24, 0};
  v[3] = {1, 1, 0xFF0000FFu, 24, 24, 0};
  ExpectNear(At(16, 16), {255, 0, 0});
  ExpectNear(At(30, 16), {0, 0, 0});
}

TEST_F(GlBatch, AlphaTestDiscardsAtAndBelowTheReference) {
  g_RenderStateManager.SetRenderState(RS_BLENDENABLE, 0);
  g_RenderStateManager.SetRenderState(RS_ALPHATESTENABLE, 1);
  g_RenderStateManager.SetRenderState(RS_ALPHATESTREF, 128);
  Rect(0, 0, 16, 16, 0x7FFFFFFFu);   // alpha 127: discarded
  Rect(32, 0, 16, 16, 0x81FFFFFFu);  // alpha 129: kept
  ExpectNear(At(8, 8), {0, 0, 0});
  ExpectNear(At(40, 8), {255, 255, 255});
}

TEST_F(GlBatch, FogFromZeroToOneInRedGivesRed) {
  g_RenderStateManager.SetRenderState(RS_FOGENABLE, 1);
  g_RenderStateManager.SetRenderState(RS_FOGCOLOR, 0x0000FF);
  g_RenderStateManager.SetRenderState(RS_FOGSTART, Gpu_FloatBits(0.0f));
  g_RenderStateManager.SetRenderState(RS_FOGEND, Gpu_FloatBits(1.0f));
  Rect(0, 0, 32, 32, kWhite);
  ExpectNear(At(10, 10), {255, 0, 0});
}

TEST_F(GlBatch, PartialViewportClearChangesOnlyTheViewport) {
  GR_SetViewport(8, 8, 16, 8);
  GR_D3D_ClearTargets(static_cast<int32_t>(0xFFFF0000u), 1.0f, 7);  // blue
  GR_SetViewport(0, 0, kW, kH);
  ExpectNear(At(10, 10), {0, 0, 255});
  ExpectNear(At(23, 15), {0, 0, 255});
  ExpectNear(At(7, 10), {0, 0, 0});
  ExpectNear(At(10, 16), {0, 0, 0});
  ExpectNear(At(24, 10), {0, 0, 0});
  // The same colour a full clear gives.
  GR_D3D_ClearTargets(static_cast<int32_t>(0xFFFF0000u), 1.0f, 7);
  ExpectNear(At(40, 20), {0, 0, 255}, 0);
}

TEST_F(GlBatch, BlendModesOnGrey) {
  struct Case {
    int32_t mode;
    Pixel want;
  };
  // White at alpha 128/255 over grey 128.
  const Case cases[] = {{0, {192, 192, 192}}, {1, {255, 255, 255}}, {2, {128, 128, 128}}, {3, {0, 0, 0}}};
  for (const Case& c : cases) {
    GR_SetBlendMode(0);
    GR_D3D_ClearTargets(static_cast<int32_t>(0xFF808080u), 1.0f, 3);
    GR_SetBlendMode(c.mode);
    Rect(0, 0, 16, 16, 0x80FFFFFFu);
    SCOPED_TRACE(c.mode);
    ExpectNear(At(8, 8), c.want);
  }
}

TEST_F(GlBatch, CullModeOneRemovesAClockwiseTriangle) {
  // Clockwise as the room shows it (y grows downwards).
  g_RenderStateManager.SetRenderState(RS_CULLMODE, 1);
  Triangle(0, 0, 16, 0, 0, 16, kGreen);
  ExpectNear(At(3, 3), {0, 0, 0});
  g_RenderStateManager.SetRenderState(RS_CULLMODE, 2);
  Triangle(0, 0, 16, 0, 0, 16, kGreen);
  ExpectNear(At(3, 3), {0, 255, 0});
}

TEST_F(GlBatch, LitModelTakesTheLightsAndTheAmbient) {
  struct V36 {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
  };
  // A directional light shining along +z onto faces whose normal points at the viewer (-z),
  // half-strength red, over a blue ambient; the vertex colour is white.
  GR_Light_SetDirectional(0, 0, 0, 1, 0x000080);
  GR_Light_Enable(0, true);
  GR_Light_SetAmbient(0xFF0000);
  GR_SetLighting(true);
  auto quad = [](CDeviceTexture* tex, float x) {
    auto* v = static_cast<V36*>(VertexBuilder_AllocVerts(PR_TRIANGLESTRIP, tex, VF_MODEL, 4));
    ASSERT_NE(v, nullptr);
    v[0] = {x, 0, 0, 0, 0, -1, 0xFFFFFFFFu, 0, 0};
    v[1] = {x + 16, 0, 0, 0, 0, -1, 0xFFFFFFFFu, 1, 0};
    v[2] = {x, 16, 0, 0, 0, -1, 0xFFFFFFFFu, 0, 1};
    v[3] = {x + 16, 16, 0, 0, 0, -1, 0xFFFFFFFFu, 1, 1};
  };
  quad(GR_D3D_WhiteTexture(), 0);
  ExpectNear(At(8, 8), {128, 0, 255});
  // Lighting off: the vertex colour as it is.
  GR_SetLighting(false);
  quad(GR_D3D_WhiteTexture(), 32);
  ExpectNear(At(40, 8), {255, 255, 255});
  Gpu_ResetLights();
}

}  // namespace
