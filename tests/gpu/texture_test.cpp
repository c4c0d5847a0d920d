// Device textures on the recording back end: RAW blobs and CPU texels, mip levels and the box
// filter, the render-target stack, the stage bindings and freeing rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/platform/message_box.h"
#include "engine/platform/console.h"
#include "tests/gpu/recording_fixture.h"

namespace {

using gputest::RecordingDevice;

std::vector<uint8_t> RawBlob(uint32_t w, uint32_t h, uint32_t format, size_t texelBytes, uint8_t fill) {
  std::vector<uint8_t> b(16 + w * h * texelBytes, fill);
  std::memcpy(b.data(), "RAW ", 4);
  for (int i = 0; i < 4; ++i) {
    b[4 + i] = static_cast<uint8_t>(w >> (8 * i));
    b[8 + i] = static_cast<uint8_t>(h >> (8 * i));
    b[12 + i] = static_cast<uint8_t>(format >> (8 * i));
  }
  return b;
}

class Quiet : public tagIConsole {
 public:
  const char* VOutput(const char* format, va_list args) override {
    char line[512];
    vsnprintf(line, sizeof line, format, args);
    lines.emplace_back(line);
    return nullptr;
  }
  std::vector<std::string> lines;
};

class GpuTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_DebugConsole;
    g_DebugConsole = &console;
  }
  void TearDown() override { g_DebugConsole = saved_; }
  Quiet console;
  RecordingDevice dev;

 private:
  tagIConsole* saved_ = nullptr;
};

TEST_F(GpuTextures, RawBlobsGiveTheirSizeFormatAndTexels) {
  const auto rgba = RawBlob(3, 2, 0, 4, 0x7F);
  const auto rgba4 = RawBlob(4, 4, 1, 2, 0x5A);
  TextureInfo info{};
  CDeviceTexture* a = GR_D3D_CreateTextureFromData(rgba.data(), static_cast<int32_t>(rgba.size()), &info, true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 2);
  EXPECT_EQ(info.bitsPerPixel, 32);
  EXPECT_EQ(info.format, GPU_FORMAT_RGBA8);
  CDeviceTexture* b = GR_D3D_CreateTextureFromData(rgba4.data(), static_cast<int32_t>(rgba4.size()), &info, false);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(info.bitsPerPixel, 16);
  EXPECT_EQ(info.format, GPU_FORMAT_RGBA4);
  EXPECT_TRUE(b->flags & DEVTEX_NOT_SCALABLE);
  // A 16-bit RAW texture never gets mipmaps, even when mipmapping is on.
  SetupD3DTexture(b, 1, nullptr, 0, 0);
  ASSERT_NE(b->resources, nullptr);
  EXPECT_EQ(b->resources->desc.levels, 1);
  EXPECT_EQ(dev.backend.uploads.at(dev.backend.NameOf(b->resources) + " level 0"), std::vector<uint8_t>(32, 0x5A));
  SetupD3DTexture(a, 0, nullptr, 0, 0);
  EXPECT_EQ(dev.backend.uploads.at(dev.backend.NameOf(a->resources) + " level 0"), std::vector<uint8_t>(24, 0x7F));
  GR_D3D_FreeTexture(a);
  GR_D3D_FreeTexture(b);
}

TEST_F(GpuTextures, BrokenBlobsAreRefusedOrMakeNoResources) {
  const uint8_t bmp[16] = {'B', 'M'};
  EXPECT_EQ(GR_D3D_CreateTextureFromData(bmp, sizeof bmp, nullptr, true), nullptr);
  EXPECT_EQ(GR_D3D_CreateTextureFromData("RAW ", 4, nullptr, true), nullptr);
  auto shortBlob = RawBlob(64, 64, 0, 4, 1);
  shortBlob.resize(100);  // claims more texels than it holds
  CDeviceTexture* t = GR_D3D_CreateTextureFromData(shortBlob.data(), static_cast<int32_t>(shortBlob.size()), nullptr, true);
  ASSERT_NE(t, nullptr);
  GR_D3D_SetTexture(0, t);
  EXPECT_EQ(t->resources, nullptr);
  EXPECT_EQ(GR_D3D_StageTexture(0), nullptr);  // samples as white instead
  GR_D3D_FreeTexture(t);
}

TEST_F(GpuTextures, OversizedTextureIsReportedAndSkipped) {
  static std::vector<std::string> boxes;
  boxes.clear();
  const MessageBoxProviderFn saved = g_MessageBoxProvider;
  g_MessageBoxProvider = [](const char* text) {
    boxes.emplace_back(text);
    return MESSAGE_BOX_OK;
  };
  CDeviceTexture* rt = GR_D3D_CreateTexture(20000, 16, 0, DEVTEX_CREATE_RENDER_TARGET, GPU_FORMAT_RGBA8);
  GR_D3D_EnsureResources(rt, true, -1, nullptr, 0, 0);
  g_MessageBoxProvider = saved;
  EXPECT_EQ(rt->resources, nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Attempting to create a texture of size 20000 x 16 in SetupD3DTexture, this is bigger than the "
                      "maximum allowable dimension (16384)\n");
  GR_D3D_FreeTexture(rt);
}

TEST_F(GpuTextures, MipLevelsFollowSizeModeAndLimit) {
  struct Case {
    int32_t w, h, maxMip, mode;
    uint32_t flags;
    int32_t levels;
  };
  const Case cases[] = {
      {1, 1, 0, 1, 0, 1},   {256, 64, 0, 1, 0, 9},  {256, 64, 3, 1, 0, 4},  {256, 64, 0, 0, 0, 1},
      {256, 64, 0, 2, 0, 1}, {256, 64, 0, 2, DEVTEX_CREATE_MIPS, 9},
  };
  for (const Case& c : cases) {
    CDeviceTexture* t = GR_D3D_CreateTexture(c.w, c.h, c.maxMip, c.flags, GPU_FORMAT_RGBA8);
    std::memset(t->pixelBuffer, 0x40, static_cast<size_t>(c.w) * c.h * 4);
    SetupD3DTexture(t, c.mode, nullptr, 0, 0);
    ASSERT_NE(t->resources, nullptr);
    EXPECT_EQ(t->resources->desc.levels, c.levels) << c.w << "x" << c.h << " max " << c.maxMip << " mode " << c.mode;
    GR_D3D_FreeTexture(t);
  }
}

TEST_F(GpuTextures, MipChainIsABoxFilterAndFollowsTheStageMode) {
  CDeviceTexture* row = GR_D3D_CreateTexture(4, 1, 0, 0, GPU_FORMAT_RGBA8);
  const uint8_t texels[16] = {0, 10, 20, 255, 3, 11, 21, 255, 100, 0, 7, 1, 201, 2, 8, 2};
  ASSERT_TRUE(Graphics_CopySurface(row, 4, 1, texels, sizeof texels, GPU_FORMAT_RGBA8));
  SetupD3DTexture(row, 1, nullptr, 0, 0);
  const std::string name = dev.backend.NameOf(row->resources);
  EXPECT_EQ(dev.backend.uploads.at(name + " level 1"),
            (std::vector<uint8_t>{1, 10, 20, 255, 150, 1, 7, 1}));  // pairs averaged, truncated
  EXPECT_EQ(dev.backend.uploads.at(name + " level 2"), (std::vector<uint8_t>{75, 5, 13, 128}));
  // Switching the mode off remakes the mipmapped texture without its chain.
  GR_D3D_EnsureResources(row, true, 0, nullptr, 0, 0);
  EXPECT_EQ(row->resources->desc.levels, 1);
  EXPECT_FALSE(row->resources->flags & GPU_RES_MIPS_GENERATED);
  GR_D3D_FreeTexture(row);

  CDeviceTexture* square = GR_D3D_CreateTexture(2, 2, 0, 0, GPU_FORMAT_RGBA8);
  const uint8_t block[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17};
  Graphics_CopySurface(square, 2, 2, block, sizeof block, GPU_FORMAT_RGBA8);
  SetupD3DTexture(square, 1, nullptr, 0, 0);
  EXPECT_EQ(dev.backend.uploads.at(dev.backend.NameOf(square->resources) + " level 1"),
            (std::vector<uint8_t>{7, 8, 9, 10}));
  GR_D3D_FreeTexture(square);
}

TEST_F(GpuTextures, CopySurfaceChecksAndRepeatsTheEdges) {
  CDeviceTexture* t = GR_D3D_CreateTexture(3, 3, 0, 0, GPU_FORMAT_RGBA8);
  const uint32_t src[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
  EXPECT_FALSE(Graphics_CopySurface(t, 2, 2, src, sizeof src, GPU_FORMAT_RGBA4));
  EXPECT_FALSE(Graphics_CopySurface(t, 2, 2, src, 15, GPU_FORMAT_RGBA8));
  ASSERT_EQ(console.lines.size(), 2u);
  EXPECT_EQ(console.lines[0], "Graphics::CopySurface - source buffer does not match format of destination texture\n");
  EXPECT_EQ(console.lines[1],
            "Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
  ASSERT_TRUE(Graphics_CopySurface(t, 2, 2, src, sizeof src, GPU_FORMAT_RGBA8));
  uint32_t got[9];
  std::memcpy(got, t->pixelBuffer, sizeof got);
  // The last column and row are repeated once past the copied image; the corner gets the last texel.
  EXPECT_EQ(got[0], 0x11111111u);
  EXPECT_EQ(got[1], 0x22222222u);
  EXPECT_EQ(got[2], 0x22222222u);
  EXPECT_EQ(got[3], 0x33333333u);
  EXPECT_EQ(got[5], 0x44444444u);
  EXPECT_EQ(got[6], 0x33333333u);
  EXPECT_EQ(got[7], 0x44444444u);
  EXPECT_EQ(got[8], 0x44444444u);
  EXPECT_TRUE(Graphics_CopySurface(t, 0, 2, nullptr, 0, GPU_FORMAT_RGBA8));  // nothing to copy
  // With resources, a region upload sends the clipped box.
  GR_D3D_SetTexture(0, t);
  dev.Mark();
  EXPECT_TRUE(GR_D3D_UpdateRegion(t, -1, 1, 3, 5));
  EXPECT_EQ(dev.backend.Matching("Upload"),
            std::vector<std::string>{"Upload " + dev.backend.NameOf(t->resources) + " level 0 (0,1) 2x2 pitch 8"});
  EXPECT_TRUE(GR_D3D_UpdateRegion(t, 5, 5, 2, 2));
  EXPECT_EQ(dev.backend.Matching("Upload").size(), 1u);
  GR_D3D_FreeTexture(t);
}

TEST_F(GpuTextures, TargetStackHoldsNineLevelsAndRefusesToFreeABoundTarget) {
  CDeviceTexture* rt = GR_D3D_CreateTexture(8, 8, 0, DEVTEX_CREATE_RENDER_TARGET, GPU_FORMAT_RGBA8);
  ASSERT_TRUE(GR_D3D_PushTargets());
  ASSERT_TRUE(GR_D3D_PushTargets());
  ASSERT_TRUE(GR_D3D_SetTarget(0, rt));
  EXPECT_FALSE(GR_D3D_SetTarget(4, rt));
  EXPECT_EQ(GR_D3D_TargetLevel(), 2);
  // A bound target cannot be sampled.
  GR_D3D_SetTexture(3, rt);
  EXPECT_EQ(GR_D3D_StageTexture(3), nullptr);
  EXPECT_EQ(console.lines.back(), "Trying to set texture that is also bound as depth buffer - bailing...\n");
  try {
    GR_D3D_FreeTexture(rt);
    FAIL() << "freed a bound target";
  } catch (const KXTSLException& e) {
    EXPECT_STREQ(e.Message(), "Cannot free this surface - call surface_reset_target before calling surface_free\n");
  }
  GR_D3D_PopTargets();
  GR_D3D_PopTargets();
  EXPECT_EQ(GR_D3D_TargetLevel(), 0);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(GR_D3D_PushTargets());
  EXPECT_FALSE(GR_D3D_PushTargets());
  EXPECT_EQ(GR_D3D_TargetLevel(), 8);
  for (int i = 0; i < 10; ++i) GR_D3D_PopTargets();
  EXPECT_EQ(GR_D3D_TargetLevel(), 0);
  EXPECT_TRUE(GR_D3D_FreeTexture(rt));
}

TEST_F(GpuTextures, StagesBindOnceAndFreedTexturesLeaveThem) {
  CDeviceTexture* t = GR_D3D_CreateTexture(2, 2, 0, 0, GPU_FORMAT_RGBA8);
  dev.Mark();
  GR_D3D_SetTexture(2, t);
  GR_D3D_SetTexture(2, t);
  GR_D3D_SetTexture(9, t);
  const std::string name = dev.backend.NameOf(t->resources);
  EXPECT_EQ(dev.backend.Matching("BindTextureStage"), std::vector<std::string>{"BindTextureStage 2 " + name});
  GR_D3D_FreeTexture(t);
  EXPECT_EQ(GR_D3D_StageTexture(2), nullptr);
  EXPECT_EQ(dev.backend.Matching("BindTextureStage").back(), "BindTextureStage 2 white");
}

}  // namespace
