// The OpenGL back end on an EGL surfaceless context: pixels read back from the screen render
// target and from the presented image.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/frame.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gl/gl_surface.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/state_layer.h"
#include "engine/runner/rooms/frame_tick.h"

namespace {

using Pixel = std::array<uint8_t, 4>;
constexpr uint32_t kRed = 0xFF0000FFu;   // engine colour words: red in the low byte
constexpr uint32_t kBlue = 0xFFFF0000u;
const Pixel kRedPixel = {255, 0, 0, 255};
const Pixel kBluePixel = {0, 0, 255, 255};
const Pixel kGreenPixel = {0, 255, 0, 255};

class GlDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    g_GpuDisplay = GpuDisplayState{};
    g_FrameTiming = FrameTiming{};
    g_FrameTiming.targetFrameRate = 60;
    backend_ = GlBackend_Create(GlSurface_CreateEglSurfaceless());
    Gpu_InstallServices(backend_);
    ASSERT_TRUE(GR_D3D_Init(kWidth, kHeight, 0)) << "no OpenGL 3.3 core context on EGL";
  }
  void TearDown() override {
    GR_D3D_Finish();
    Gpu_Uninstall();
    delete backend_;
    g_GpuDisplay = GpuDisplayState{};
  }

  static Pixel At(const std::vector<uint8_t>& rgba, int32_t width, int32_t x, int32_t y) {
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
  std::vector<uint8_t> Read(CDeviceTexture* tex, int32_t w, int32_t h) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    EXPECT_TRUE(backend_->ReadPixels(tex ? tex->resources : nullptr, 0, 0, w, h, rgba.data()));
    return rgba;
  }
  Pixel PresentedTopLeft() {
    Pixel p{};
    EXPECT_TRUE(backend_->ReadPixels(nullptr, 0, 0, 1, 1, p.data()));  // one row: nothing to reorder
    return p;
  }
  // A quad textured with tex over the target's pixel rectangle (x, y, w, h), top-left origin.
  void DrawRect(CDeviceTexture* tex, float x, float y, float w, float h) {
    GR_D3D_EnsureResources(tex, true, 0, nullptr, 0, 0);
    const float l = -1.0f + 2.0f * x / kWidth, r = -1.0f + 2.0f * (x + w) / kWidth;
    const float t = 1.0f - 2.0f * y / kHeight, b = 1.0f - 2.0f * (y + h) / kHeight;
    const GpuQuadVertex quad[4] = {{l, b, 0, 1}, {l, t, 0, 0}, {r, b, 1, 1}, {r, t, 1, 0}};
    backend_->DrawQuad(tex->resources, quad);
  }

  static constexpr int32_t kWidth = 64;
  static constexpr int32_t kHeight = 32;
  GpuBackend* backend_ = nullptr;
};

TEST_F(GlDevice, RedScreenTargetGivesARedPresentedImage) {
  ASSERT_TRUE(Start_Frame());
  GR_D3D_Clear(GPU_CLEAR_COLOUR | GPU_CLEAR_DEPTH | GPU_CLEAR_STENCIL, kRed, 1.0f, 0);
  ASSERT_TRUE(End_Frame(true));
  const auto screen = Read(GR_D3D_ScreenTarget(), kWidth, kHeight);
  const auto shown = Read(nullptr, kWidth, kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      ASSERT_EQ(At(screen, kWidth, x, y), kRedPixel) << x << "," << y;
      ASSERT_EQ(At(shown, kWidth, x, y), kRedPixel) << x << "," << y;
    }
}

TEST_F(GlDevice, TopLeftOfTheTargetIsTopLeftOfTheWindowImage) {
  const uint32_t green = 0xFF00FF00u;
  CDeviceTexture* dot = GR_D3D_CreateTextureFromPixels(&green, 4, 1, 1, nullptr, GPU_FORMAT_RGBA8);
  ASSERT_TRUE(Start_Frame());
  GR_D3D_Clear(GPU_CLEAR_COLOUR, kBlue, 1.0f, 0);
  DrawRect(dot, 0, 0, 1, 1);
  ASSERT_TRUE(End_Frame(true));
  const auto screen = Read(GR_D3D_ScreenTarget(), kWidth, kHeight);
  EXPECT_EQ(At(screen, kWidth, 0, 0), kGreenPixel);  // first row in memory is the top
  EXPECT_EQ(At(screen, kWidth, 1, 0), kBluePixel);
  EXPECT_EQ(At(screen, kWidth, 0, 1), kBluePixel);
  EXPECT_EQ(At(screen, kWidth, 0, kHeight - 1), kBluePixel);
  // The window keeps its rows bottom up: its top row is the last one GL stores.
  EXPECT_EQ(PresentedTopLeft(), kGreenPixel);
  const auto shown = Read(nullptr, kWidth, kHeight);
  EXPECT_EQ(At(shown, kWidth, 0, 0), kGreenPixel);
  EXPECT_EQ(At(shown, kWidth, 0, kHeight - 1), kBluePixel);
  EXPECT_EQ(At(shown, kWidth, kWidth - 1, 0), kBluePixel);
  GR_D3D_FreeTexture(dot);
}

TEST_F(GlDevice, TexturesSampleFromTheirTopLeftTexel) {
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  CDeviceTexture* tex = GR_D3D_CreateTextureFromPixels(texels, sizeof texels, 2, 2, nullptr, GPU_FORMAT_RGBA8);
  ASSERT_TRUE(Start_Frame());
  DrawRect(tex, 0, 0, kWidth, kHeight);
  ASSERT_TRUE(End_Frame(true));
  const auto shown = Read(nullptr, kWidth, kHeight);
  EXPECT_EQ(At(shown, kWidth, 1, 1), kRedPixel);
  EXPECT_EQ(At(shown, kWidth, kWidth - 2, 1), kGreenPixel);
  EXPECT_EQ(At(shown, kWidth, 1, kHeight - 2), kBluePixel);
  EXPECT_EQ(At(shown, kWidth, kWidth - 2, kHeight - 2), (Pixel{255, 255, 255, 255}));
  // A region upload changes the texels in place.
  const uint8_t black[4] = {0, 0, 0, 255};
  std::memcpy(tex->pixelBuffer + 4, black, 4);
  ASSERT_TRUE(GR_D3D_UpdateRegion(tex, 1, 0, 1, 1));
  const auto texRead = Read(tex, 2, 2);
  EXPECT_EQ(At(texRead, 2, 1, 0), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(At(texRead, 2, 0, 0), kRedPixel);
  GR_D3D_FreeTexture(tex);
}

// Render states reach GL through the state groups: blending, the colour write mask, and clears
// that ignore both the mask and the scissor.
TEST_F(GlDevice, BlendAndWriteMaskStatesAreAppliedAndClearsIgnoreThem) {
  RenderStateManager& m = g_RenderStateManager;
  auto apply = [&] {
    m.FlushDirty();
    StateManagerFlush(true);
  };
  const uint8_t halfBlue[4] = {0, 0, 255, 128};
  const uint32_t white = 0xFFFFFFFFu;
  CDeviceTexture* blue = GR_D3D_CreateTextureFromPixels(halfBlue, 4, 1, 1, nullptr, GPU_FORMAT_RGBA8);
  CDeviceTexture* whiteTex = GR_D3D_CreateTextureFromPixels(&white, 4, 1, 1, nullptr, GPU_FORMAT_RGBA8);
  ASSERT_TRUE(Start_Frame());
  GR_D3D_Clear(GPU_CLEAR_COLOUR, kRed, 1.0f, 0);
  m.SetRenderState(RS_BLENDENABLE, 1);
  GR_SetBlendMode(0);  // source alpha, inverse source alpha
  apply();
  DrawRect(blue, 0, 0, 8, 8);
  GR_SetBlendMode(1);  // additive: source alpha, one
  apply();
  DrawRect(blue, 8, 0, 8, 8);
  m.SetRenderState(RS_BLENDENABLE, 0);
  m.SetRenderState(RS_COLORWRITEENABLE, 2 | 8);  // green and alpha only
  apply();
  DrawRect(whiteTex, 16, 0, 8, 8);
  const auto screen = Read(GR_D3D_ScreenTarget(), kWidth, kHeight);
  const Pixel mixed = At(screen, kWidth, 2, 2);
  EXPECT_NEAR(mixed[0], 127, 1);
  EXPECT_NEAR(mixed[2], 128, 1);
  const Pixel added = At(screen, kWidth, 10, 2);
  EXPECT_EQ(added[0], 255);
  EXPECT_NEAR(added[2], 128, 1);
  EXPECT_EQ(At(screen, kWidth, 18, 2), (Pixel{255, 255, 0, 255}));  // red kept, green written, blue kept
  EXPECT_EQ(At(screen, kWidth, 30, 2), kRedPixel);

  // A clear covers the whole target whatever the mask and a small viewport's scissor say.
  m.SetRenderState(RS_COLORWRITEENABLE, 0);
  apply();
  GR_D3D_SetViewportAndScissor(0, 0, 4, 4);
  GR_D3D_Clear(GPU_CLEAR_COLOUR, kBlue, 1.0f, 0);
  const auto cleared = Read(GR_D3D_ScreenTarget(), kWidth, kHeight);
  EXPECT_EQ(At(cleared, kWidth, 0, 0), kBluePixel);
  EXPECT_EQ(At(cleared, kWidth, kWidth - 1, kHeight - 1), kBluePixel);
  GR_D3D_SetViewportAndScissor(0, 0, kWidth, kHeight);
  m.SetRenderState(RS_COLORWRITEENABLE, 15);
  apply();
  ASSERT_TRUE(End_Frame(true));
  EXPECT_EQ(PresentedTopLeft(), kBluePixel);
  GR_D3D_FreeTexture(blue);
  GR_D3D_FreeTexture(whiteTex);
}

// The quad's corners run clockwise on the screen: a front face, culled by mode 1 only.
TEST_F(GlDevice, ClockwiseTrianglesAreFrontFaces) {
  RenderStateManager& m = g_RenderStateManager;
  const uint32_t green = 0xFF00FF00u;
  CDeviceTexture* dot = GR_D3D_CreateTextureFromPixels(&green, 4, 1, 1, nullptr, GPU_FORMAT_RGBA8);
  ASSERT_TRUE(Start_Frame());
  GR_D3D_Clear(GPU_CLEAR_COLOUR, kRed, 1.0f, 0);
  m.SetRenderState(RS_BLENDENABLE, 0);
  for (int32_t mode = 0; mode < 4; ++mode) {
    m.SetRenderState(RS_CULLMODE, mode);
    m.FlushDirty();
    StateManagerFlush(true);
    DrawRect(dot, 8.0f * mode, 0, 8, 8);
  }
  const auto screen = Read(GR_D3D_ScreenTarget(), kWidth, kHeight);
  EXPECT_EQ(At(screen, kWidth, 2, 2), kGreenPixel);
  EXPECT_EQ(At(screen, kWidth, 10, 2), kRedPixel);  // cull clockwise
  EXPECT_EQ(At(screen, kWidth, 18, 2), kGreenPixel);
  EXPECT_EQ(At(screen, kWidth, 26, 2), kGreenPixel);  // mode 3 culls nothing
  m.SetRenderState(RS_CULLMODE, 0);
  m.FlushDirty();
  StateManagerFlush(true);
  ASSERT_TRUE(End_Frame(true));
  GR_D3D_FreeTexture(dot);
}

TEST_F(GlDevice, MultisampledTargetsResolveBeforeTheyAreRead) {
  if (!(g_GpuDisplay.antialiasSupported & 4)) GTEST_SKIP() << "no 4x multisampling";
  GR_Display_SetAntialias(4);
  CDeviceTexture* rt = GR_D3D_CreateTexture(16, 8, 0, DEVTEX_CREATE_RENDER_TARGET | DEVTEX_CREATE_DEPTH,
                                            GPU_FORMAT_RGBA8);
  ASSERT_TRUE(Start_Frame());
  GR_D3D_PushTargets();
  GR_D3D_SetTarget(0, rt);
  ASSERT_NE(rt->resources, nullptr);
  EXPECT_TRUE(rt->resources->flags & GPU_RES_MULTISAMPLED);
  GR_D3D_Clear(GPU_CLEAR_COLOUR | GPU_CLEAR_DEPTH, 0xFF00FF00u, 1.0f, 0);
  GR_D3D_PopTargets();
  GR_D3D_SetTexture(0, rt);  // sampling resolves it
  EXPECT_FALSE(rt->resources->flags & GPU_RES_NEEDS_RESOLVE);
  const auto pixels = Read(rt, 16, 8);
  EXPECT_EQ(At(pixels, 16, 0, 0), kGreenPixel);
  EXPECT_EQ(At(pixels, 16, 15, 7), kGreenPixel);
  ASSERT_TRUE(End_Frame(true));
  GR_D3D_FreeTexture(rt);
}

TEST_F(GlDevice, DisplayResetResizesThePresentedImageAndScreenTarget) {
  GR_Display_SetPendingSize(40, 20);
  ASSERT_TRUE(GR_Display_Reset());
  EXPECT_EQ(g_GpuDisplay.swapChainWidth, 40);
  EXPECT_EQ(GR_D3D_ScreenTarget()->width, 40);
  EXPECT_EQ(GR_D3D_ScreenTarget()->height, 20);
  ASSERT_TRUE(Start_Frame());
  GR_D3D_Clear(GPU_CLEAR_COLOUR, kRed, 1.0f, 0);
  ASSERT_TRUE(End_Frame(true));
  std::vector<uint8_t> rgba(40 * 20 * 4);
  ASSERT_TRUE(backend_->ReadPixels(nullptr, 0, 0, 40, 20, rgba.data()));
  EXPECT_EQ(At(rgba, 40, 39, 19), kRedPixel);
}

}  // namespace
