// Texels in and out of device textures on the recording back end: image blobs by their first
// bytes, rectangles read and written partly outside the texture, and cleared CPU copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/texture_pixels.h"
#include "engine/platform/console.h"
#include "engine/platform/console_capture.h"
#include "tests/gpu/recording_fixture.h"

namespace {

using gputest::RecordingDevice;

// A w x h RGBA8 "RAW " blob whose texel (x, y) is {x, y, 7, 255}.
std::vector<uint8_t> CoordinateBlob(uint32_t w, uint32_t h) {
  std::vector<uint8_t> b(16);
  std::memcpy(b.data(), "RAW ", 4);
  std::memcpy(b.data() + 4, &w, 4);
  std::memcpy(b.data() + 8, &h, 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) b.insert(b.end(), {uint8_t(x), uint8_t(y), 7, 255});
  return b;
}

class TexturePixels : public ::testing::Test {
 protected:
  RecordingDevice dev;
  ConsoleCapture debug_{&g_DebugConsole};
  ConsoleCapture errors_{&g_ErrorConsole};
};

TEST_F(TexturePixels, ReadsPartlyOutsideGiveZerosThere) {
  const auto blob = CoordinateBlob(50, 40);
  CDeviceTexture* tex = GR_D3D_CreateTextureFromData(blob.data(), static_cast<int32_t>(blob.size()), nullptr, true);
  ASSERT_NE(tex, nullptr);
  int32_t w = 0, h = 0, format = 0;
  uint8_t* p = GR_D3D_ReadTextureRect(tex, -10, -10, 100, 100, &w, &h, &format);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(format, GPU_FORMAT_RGBA8);
  int wrong = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const uint8_t* q = p + (y * 100 + x) * 4;
      const int tx = x - 10, ty = y - 10;
      const bool inside = tx >= 0 && ty >= 0 && tx < 50 && ty < 40;
      const uint8_t want[4] = {uint8_t(inside ? tx : 0), uint8_t(inside ? ty : 0), uint8_t(inside ? 7 : 0),
                               uint8_t(inside ? 255 : 0)};
      if (std::memcmp(q, want, 4) != 0) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  VN_FREE(p);
  // Nothing of it inside, or nothing asked for: no block.
  EXPECT_EQ(GR_D3D_ReadTextureRect(tex, 50, 0, 4, 4), nullptr);
  EXPECT_EQ(GR_D3D_ReadTextureRect(tex, -4, 0, 4, 4), nullptr);
  EXPECT_EQ(GR_D3D_ReadTextureRect(tex, 0, 0, 0, 4), nullptr);
  // Sizes whose product passes 32 bits are worked out in 64 and refused, not wrapped.
  EXPECT_EQ(GR_D3D_ReadTextureRect(tex, 0, 0, 0x10000, 0x10001), nullptr);
  EXPECT_EQ(GR_D3D_ReadTextureRect(tex, -0x7FFFFFF0, 0, 0x7FFFFFFF, 1), nullptr);
  GR_D3D_FreeTexture(tex);
}

TEST_F(TexturePixels, RenderTargetsAreWrittenAndReadThroughTheDeviceClipped) {
  CDeviceTexture* rt = GR_D3D_CreateTexture(8, 8, 0, DEVTEX_CREATE_RENDER_TARGET, GPU_FORMAT_RGBA8);
  ASSERT_NE(rt, nullptr);
  std::vector<uint8_t> four(4 * 4 * 4);
  for (size_t i = 0; i < four.size(); ++i) four[i] = static_cast<uint8_t>(i);
  // Only the bottom-right 2x2 of the 4x4 block lands, at the target's top-left.
  ASSERT_TRUE(GR_D3D_WriteTextureRect(four.data(), rt, -2, -2, 4, 4));
  uint8_t* p = GR_D3D_ReadTextureRect(rt, 0, 0, 2, 2);
  ASSERT_NE(p, nullptr);
  const std::vector<uint8_t> want = {40, 41, 42, 43, 44, 45, 46, 47, 56, 57, 58, 59, 60, 61, 62, 63};
  EXPECT_EQ(std::vector<uint8_t>(p, p + 16), want);
  VN_FREE(p);
  // A read over the far corner: the one inside texel is the target's, the rest zero.
  ASSERT_TRUE(GR_D3D_WriteTextureRect(four.data(), rt, 7, 7, 4, 4));
  p = GR_D3D_ReadTextureRect(rt, 7, 7, 2, 2);
  ASSERT_NE(p, nullptr);
  std::vector<uint8_t> corner(16, 0);
  for (int i = 0; i < 4; ++i) corner[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 16), corner);
  VN_FREE(p);
  EXPECT_TRUE(GR_D3D_WriteTextureRect(four.data(), rt, 20, 20, 4, 4));  // nothing left: nothing done
  EXPECT_FALSE(GR_D3D_WriteTextureRect(nullptr, rt, 0, 0, 4, 4));
  GR_D3D_FreeTexture(rt);
}

TEST_F(TexturePixels, CpuCopiesStartClearedAndFollowWrites) {
  CDeviceTexture* tex = GR_D3D_CreateTexture(16, 16, 0, 0, GPU_FORMAT_RGBA8);
  ASSERT_NE(tex, nullptr);
  ASSERT_NE(tex->pixelBuffer, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(tex->pixelBuffer, tex->pixelBuffer + 16 * 16 * 4), std::vector<uint8_t>(1024, 0));
  const uint8_t red[4] = {255, 0, 0, 255};
  ASSERT_TRUE(GR_D3D_WriteTextureRect(red, tex, 3, 2, 1, 1));
  uint32_t* p = GR_D3D_GetTextureRectData(tex, 3, 2, 1, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, red, 4), 0);
  VN_FREE(p);
  GR_D3D_FreeTexture(tex);
}

TEST_F(TexturePixels, ImageBlobsAreKnownByTheirFirstBytesAndDecodedWhenMade) {
  const uint8_t pixels[3 * 2 * 4] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 128, 13, 14, 15, 0, 0, 0, 0, 0};
  uint8_t* png = nullptr;
  size_t pngSize = 0;
  ASSERT_TRUE(WritePNG_ToMemory(pixels, 3, 2, &png, &pngSize));
  TextureInfo info{};
  CDeviceTexture* a = GR_D3D_CreateTextureFromData(png, static_cast<int32_t>(pngSize), &info, false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 2);
  EXPECT_EQ(info.format, GPU_FORMAT_RGBA8);
  EXPECT_EQ(a->resources, nullptr);  // decoding waits for the first use
  GR_D3D_EnsureResources(a, false, 0, nullptr, 0, 0);
  ASSERT_NE(a->resources, nullptr);
  EXPECT_EQ(dev.backend.uploads.at(dev.backend.NameOf(a->resources) + " level 0"),
            std::vector<uint8_t>(pixels, pixels + sizeof pixels));

  // A quick image: one run of four opaque black pixels.
  const uint8_t quick[13] = {'f', 'i', 'o', 'q', 2, 0, 2, 0, 0, 0, 0, 0, 0x43};
  CDeviceTexture* b = GR_D3D_CreateTextureFromData(quick, sizeof quick, &info, true);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(info.width, 2);
  GR_D3D_EnsureResources(b, false, 0, nullptr, 0, 0);
  ASSERT_NE(b->resources, nullptr);
  EXPECT_EQ(dev.backend.uploads.at(dev.backend.NameOf(b->resources) + " level 0"),
            (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));

  // A PNG whose header cannot be read: 1 x 1, logged, and no resources.
  std::vector<uint8_t> broken(png, png + 12);
  CDeviceTexture* c = GR_D3D_CreateTextureFromData(broken.data(), static_cast<int32_t>(broken.size()), &info, true);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(info.width, 1);
  EXPECT_EQ(info.height, 1);
  ASSERT_FALSE(debug_.lines().empty());
  EXPECT_EQ(debug_.lines().back(), "an error occured\n");
  GR_D3D_EnsureResources(c, false, 0, nullptr, 0, 0);
  EXPECT_EQ(c->resources, nullptr);

  const uint8_t other[16] = {'B', 'M', 0, 0};
  EXPECT_EQ(GR_D3D_CreateTextureFromData(other, sizeof other, nullptr, true), nullptr);
  GR_D3D_FreeTexture(a);
  GR_D3D_FreeTexture(b);
  GR_D3D_FreeTexture(c);
  VN_FREE(png);
}

TEST(TextureFormats, WithoutADeviceOnlyTheCommonFormatsAreSupported) {
  ASSERT_FALSE(GR_HasDevice());
  for (int32_t format : {6, 9, 10, 12, 13, 14, 15}) EXPECT_TRUE(GR_D3D_CheckFormatSupport(format)) << format;
  for (int32_t format : {0, 1, 5, 7, 8, 11, 16, -1}) EXPECT_FALSE(GR_D3D_CheckFormatSupport(format)) << format;
  RecordingDevice dev;
  EXPECT_TRUE(GR_D3D_CheckFormatSupport(11));  // the device makes rgba4unorm targets
}

}  // namespace
