// Pages from a writer-built data file drawn through the batch on OpenGL over EGL: texels land on
// the pixels the entry's placement names, exactly, with point filtering.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/frame.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gl/gl_surface.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/texture_draw.h"
#include "engine/gpu/texture_pixels.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/console.h"
#include "engine/platform/console_capture.h"
#include "engine/runner/rooms/frame_tick.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

using Pixel = std::array<int, 3>;

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

bool FindChunk(const std::vector<uint8_t>& b, const char* tag, uint32_t* offset, uint32_t* size) {
  for (size_t at = 8; at + 8 <= b.size(); at += 8 + Word(b, at + 4)) {
    if (std::memcmp(b.data() + at, tag, 4) == 0) {
      *offset = static_cast<uint32_t>(at + 8);
      *size = Word(b, at + 4);
      return true;
    }
  }
  return false;
}

// A 4x4 page of red, green, blue and white diagonals; entry 0 is its 2x2 middle, trimmed one
// pixel in from the image's top-left; entry 1 names a page that is not there.
const char* kPage = R"({
  "texture_pages": [{"raw": {"width": 4, "height": 4, "texels": [
      4278190335, 4278255360, 4294901760, 4294967295,
      4278255360, 4294901760, 4294967295, 4278190335,
      4294901760, 4294967295, 4278190335, 4278255360,
      4294967295, 4278190335, 4278255360, 4294901760]}}],
  "page_entries": [
    {"x": 1, "y": 1, "w": 2, "h": 2, "target_x": 1, "target_y": 1, "frame_w": 4, "frame_h": 4, "page": 0},
    {"x": 0, "y": 0, "w": 1, "h": 1, "page": 5}]})";

class GlTextureDraw : public ::testing::Test {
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
    g_RenderStateManager.SetSamplerState(0, SS_MAGFILTER, 0);
    g_RenderStateManager.SetSamplerState(0, SS_MINFILTER, 0);
    GR_D3D_ClearTargets(static_cast<int32_t>(0xFF000000u), 1.0f, 3);
    std::string error;
    ASSERT_TRUE(DataFileWriter_Build(kPage, &file_, &error)) << error;
    uint32_t txtr = 0, txtrSize = 0, tpag = 0, tpagSize = 0;
    ASSERT_TRUE(FindChunk(file_, "TXTR", &txtr, &txtrSize));
    ASSERT_TRUE(FindChunk(file_, "TPAG", &tpag, &tpagSize));
    ASSERT_TRUE(TexturePages_Load(file_.data(), static_cast<uint32_t>(file_.size()), txtr, txtrSize, tpag, tpagSize));
  }
  void TearDown() override {
    GR_Texture_FreeAll();
    GR_D3D_Finish();
    Gpu_Uninstall();
    delete backend_;
    g_GpuPipelineHooks = nullptr;
    g_GpuDisplay = GpuDisplayState{};
  }
  Pixel At(int x, int y) {
    VertexBuilder_Flush();
    uint8_t p[4];
    EXPECT_TRUE(backend_->ReadPixels(GR_D3D_ScreenTarget()->resources, x, y, 1, 1, p));
    return {p[0], p[1], p[2]};
  }

  static constexpr int32_t kW = 32, kH = 16;
  GpuBackend* backend_ = nullptr;
  ConsoleCapture errors_{&g_ErrorConsole};
  std::vector<uint8_t> file_;
};

const Pixel kRed{255, 0, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

TEST_F(GlTextureDraw, EntryTexelsLandAtTheirPixels) {
  ASSERT_TRUE(GR_PageEntry_DrawSimple(TexturePages_Entry(0), 10, 6));
  EXPECT_EQ(At(11, 7), kBlue);
  EXPECT_EQ(At(12, 7), kWhite);
  EXPECT_EQ(At(11, 8), kWhite);
  EXPECT_EQ(At(12, 8), kRed);
  for (auto [x, y] : {std::pair{10, 6}, {10, 7}, {13, 7}, {11, 6}, {11, 9}, {13, 9}}) {
    EXPECT_EQ(At(x, y), kBlack) << x << "," << y;
  }
}

TEST_F(GlTextureDraw, WholePageAndPartsDrawTheirTexels) {
  const int32_t page = TexturePages_TextureId(0);
  ASSERT_TRUE(GR_Texture_DrawSimple(page, 0, 0));
  EXPECT_EQ(At(0, 0), kRed);
  EXPECT_EQ(At(3, 3), kBlue);
  EXPECT_EQ(At(4, 0), kBlack);
  // The part of the untrimmed image from (0, 0) sized 2x2 keeps only the entry's texel (1, 1),
  // moved to where the trimmed region starts.
  ASSERT_TRUE(GR_PageEntry_DrawPart(TexturePages_Entry(0), 0, 0, 2, 2, 20, 4, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_EQ(At(21, 5), kBlue);
  EXPECT_EQ(At(20, 4), kBlack);
  EXPECT_EQ(At(22, 5), kBlack);
  // Entirely inside the trimmed margin: nothing, and still a success.
  ASSERT_TRUE(GR_PageEntry_DrawPart(TexturePages_Entry(0), 3, 3, 1, 1, 26, 10, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_EQ(At(26, 10), kBlack);
}

// Whole-texture tiles are fans and cost a draw call each; page-entry quads share one.
TEST_F(GlTextureDraw, TilesDrawOneCallEachEntryQuadsShareOne) {
  const int32_t page = TexturePages_TextureId(0);
  VertexBuilder_Flush();
  int32_t before = g_VertexBatch.drawCalls;
  ASSERT_TRUE(GR_Texture_DrawTiled(page, 0, 0, 1, 2, 1, 1, true, true, 0, 0, kW, kH, 0xFFFFFF, 1));
  VertexBuilder_Flush();
  // Columns from -3 and rows from -2 until the region's right and bottom: 9 x 5 tiles.
  EXPECT_EQ(g_VertexBatch.drawCalls - before, 45);
  EXPECT_EQ(At(1, 2), kRed);
  EXPECT_EQ(At(5, 6), kRed);
  EXPECT_EQ(At(4, 5), kBlue);
  EXPECT_EQ(At(31, 15), kWhite);  // texel (2, 1) of the tile from (29, 14)
  // Not tiling: one copy where it starts.
  GR_D3D_ClearTargets(static_cast<int32_t>(0xFF000000u), 1.0f, 3);
  before = g_VertexBatch.drawCalls;
  ASSERT_TRUE(GR_Texture_DrawTiled(page, 0, 0, 8, 8, 1, 1, false, false, 0, 0, kW, kH, 0xFFFFFF, 1));
  EXPECT_EQ(At(8, 8), kRed);
  EXPECT_EQ(At(12, 8), kBlack);
  EXPECT_EQ(g_VertexBatch.drawCalls - before, 1);
  EXPECT_FALSE(GR_Texture_DrawTiled(page, 0, 0, 0, 0, 0.1f, 1, true, true, 0, 0, kW, kH, 0xFFFFFF, 1));

  before = g_VertexBatch.drawCalls;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(GR_PageEntry_DrawSimple(TexturePages_Entry(0), 4.0f * i, 0));
  VertexBuilder_Flush();
  EXPECT_EQ(g_VertexBatch.drawCalls - before, 1);
}

// Entry tiles cover the view's culling rectangle, one untrimmed frame apart, in one draw call.
TEST_F(GlTextureDraw, EntryTilesCoverTheViewInOneCall) {
  GR_SetViewBounds(0, 0, kW, kH, 0);
  TPageEntry* entry = TexturePages_Entry(0);
  VertexBuilder_Flush();
  const int32_t before = g_VertexBatch.drawCalls;
  ASSERT_TRUE(GR_PageEntry_DrawTiled(entry, 0, 0, 1, 2, 1, 1, true, true, 0xFFFFFF, 1));
  // Frames start at (1 - 4k, 2 - 4k); the trimmed 2x2 region sits one pixel in.
  for (int ty = 0; ty < 4; ++ty) {
    for (int tx = 0; tx < 8; ++tx) {
      const int x = 2 + 4 * tx, y = 3 + 4 * ty;
      if (y + 1 >= kH) continue;
      EXPECT_EQ(At(x, y), kBlue) << x << "," << y;
      EXPECT_EQ(At(x + 1, y), kWhite) << x << "," << y;
      EXPECT_EQ(At(x + 1, y + 1), kRed) << x << "," << y;
      if (x + 2 < kW) {
        EXPECT_EQ(At(x + 2, y), kBlack) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(At(3, 0), kRed);  // the bottom row of the tile above the view's top
  EXPECT_EQ(g_VertexBatch.drawCalls - before, 1);
  // Neither flag: one copy where it is drawn, as the Ext draw would.
  GR_D3D_ClearTargets(static_cast<int32_t>(0xFF000000u), 1.0f, 3);
  ASSERT_TRUE(GR_PageEntry_DrawTiled(entry, 0, 0, 10, 6, 1, 1, false, false, 0xFFFFFF, 1));
  EXPECT_EQ(At(11, 7), kBlue);
  EXPECT_EQ(At(15, 7), kBlack);
  EXPECT_FALSE(GR_PageEntry_DrawTiled(entry, 0, 0, 0, 0, 0.00001f, 1, true, true, 0xFFFFFF, 1));
  EXPECT_FALSE(GR_PageEntry_DrawTiled(TexturePages_Entry(1), 0, 0, 0, 0, 1, 1, true, true, 0xFFFFFF, 1));
  // Tiles a fraction of a pixel wide would fill the view with millions of quads: refused.
  EXPECT_FALSE(GR_PageEntry_DrawTiled(entry, 0, 0, 0, 0, 0.0002f, 0.0002f, true, true, 0xFFFFFF, 1));
}

// A 2x2 texture made from texels at run time lands texel for pixel, and reads back the same.
TEST_F(GlTextureDraw, RunTimeTexelsDrawExactly) {
  const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
  const int32_t id = GR_Texture_CreateFromData(2, 2, texels, sizeof texels);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(GR_Texture_DrawSimple(id, 5, 3));
  EXPECT_EQ(At(5, 3), kRed);
  EXPECT_EQ(At(6, 3), (Pixel{0, 255, 0}));
  EXPECT_EQ(At(5, 4), kBlue);
  EXPECT_EQ(At(6, 4), kWhite);
  EXPECT_EQ(At(7, 3), kBlack);
  int32_t w = 2, h = 2, format = 0;
  uint8_t* block = GR_D3D_ReadBackBufferRect(5, 3, &w, &h, &format);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, texels, sizeof texels), 0);
  VN_FREE(block);
  GR_Texture_Free(id);
}

// A page held in the data file as a PNG is decoded when first drawn, texel for pixel.
TEST_F(GlTextureDraw, PngPagesFromTheDataFileDrawTheirTexels) {
  const uint8_t texels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  uint8_t* png = nullptr;
  size_t pngSize = 0;
  ASSERT_TRUE(WritePNG_ToMemory(texels, 2, 2, &png, &pngSize));
  std::string hex;
  for (size_t i = 0; i < pngSize; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", png[i]);
    hex += two;
  }
  VN_FREE(png);
  const std::string json = R"({"texture_pages": [{"flags": 1, "blob": ")" + hex +
                           R"("}], "page_entries": [{"x": 0, "y": 0, "w": 2, "h": 2, "page": 0}]})";
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(DataFileWriter_Build(json.c_str(), &file, &error)) << error;
  uint32_t txtr = 0, txtrSize = 0, tpag = 0, tpagSize = 0;
  ASSERT_TRUE(FindChunk(file, "TXTR", &txtr, &txtrSize));
  ASSERT_TRUE(FindChunk(file, "TPAG", &tpag, &tpagSize));
  ASSERT_TRUE(TexturePages_Load(file.data(), static_cast<uint32_t>(file.size()), txtr, txtrSize, tpag, tpagSize));
  const CTexture* page = GR_Texture_GetRecord(TexturePages_TextureId(0));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->width, 2);  // from the PNG's header, before any decoding
  ASSERT_TRUE(GR_PageEntry_DrawSimple(TexturePages_Entry(0), 7, 9));
  EXPECT_EQ(At(7, 9), kRed);
  EXPECT_EQ(At(8, 9), (Pixel{0, 255, 0}));
  EXPECT_EQ(At(7, 10), kBlue);
  EXPECT_EQ(At(8, 10), kWhite);
  EXPECT_EQ(At(9, 10), kBlack);
  GR_Texture_FreeAll();  // before the file the pages point into goes
}

// A rectangle of a page copied one texel a pixel, whatever view the draws had; a read of the
// screen around it gives zeros past the target's edge.
TEST_F(GlTextureDraw, RectangleCopiesLandTexelForPixel) {
  GR_SetViewArea(0, 0, 8, 4, 0);  // a zoomed view the copy must not follow
  CDeviceTexture* page = GR_Texture_GetDeviceTexture(TexturePages_TextureId(0));
  ASSERT_NE(page, nullptr);
  GR_D3D_CopyTextureRect(28, 12, page, 1, 1, 3, 3);
  EXPECT_EQ(At(28, 12), kBlue);
  EXPECT_EQ(At(29, 12), kWhite);
  EXPECT_EQ(At(30, 14), kBlue);
  EXPECT_EQ(At(27, 12), kBlack);
  EXPECT_EQ(At(31, 15), kBlack);
  int32_t w = 6, h = 6, format = 0;
  uint8_t* block = GR_D3D_ReadBackBufferRect(28, 12, &w, &h, &format);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(format, GPU_FORMAT_RGBA8);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(std::vector<uint8_t>(block + 4 * 4, block + 4 * 6), std::vector<uint8_t>(8, 0));  // past the right
  EXPECT_EQ(std::vector<uint8_t>(block + 6 * 4 * 4, block + 6 * 4 * 6), std::vector<uint8_t>(6 * 4 * 2, 0));
  VN_FREE(block);
  // The zoomed view is back: a texel now covers 4 x 4 pixels.
  ASSERT_TRUE(GR_PageEntry_DrawSimple(TexturePages_Entry(0), 0, 0));
  EXPECT_EQ(At(4, 4), kBlue);
  EXPECT_EQ(At(7, 7), kBlue);
  EXPECT_EQ(At(8, 4), kWhite);
}

struct V24 {
  float u, v;
  uint32_t colour;
  float x, y, z;
};
// The vertices queued since the last flush.
const V24* Queued(int32_t* count) {
  *count = g_VertexBatch.count;
  return reinterpret_cast<const V24*>(g_VertexBatch.staging);
}

// Alpha bytes and rotation thresholds differ between the draws; colours go to their corners.
TEST_F(GlTextureDraw, GeneralAndExtVertices) {
  const int32_t page = TexturePages_TextureId(0);
  TPageEntry* entry = TexturePages_Entry(0);
  int32_t n = 0;
  VertexBuilder_Flush();
  ASSERT_TRUE(GR_Texture_DrawGeneral(page, 0, 0, 2, 2, 10, 10, 1, 1, 0.0005f, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF,
                                     0.5f));
  const V24* v = Queued(&n);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(v[0].colour, 0x7F0000FFu);  // top-left, alpha truncated
  EXPECT_EQ(v[1].colour, 0x7F00FF00u);
  EXPECT_EQ(v[2].colour, 0x7FFF0000u);
  EXPECT_EQ(v[4].colour, 0x7FFFFFFFu);
  EXPECT_NE(v[1].y, 10.0f);  // 0.0005 turns a general draw
  VertexBuilder_Flush();
  ASSERT_TRUE(GR_PageEntry_DrawGeneral(entry, 0, 0, 4, 4, 0, 0, 1, 1, 0, 1, 2, 3, 4, 0.5f));
  v = Queued(&n);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(v[0].colour >> 24, 128u);  // rounded here
  EXPECT_FLOAT_EQ(v[0].x, 1.0f);        // moved past the trimmed margin
  EXPECT_FLOAT_EQ(v[0].u, 0.25f);
  VertexBuilder_Flush();
  // With corner ids on, bits 0 and 16 say which corner: top-left, top-right, bottom-right, bottom-left.
  g_TextureDrawState.cornerIdMode = [] { return true; };
  ASSERT_TRUE(GR_PageEntry_DrawGeneral(entry, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0, 0, 1));
  g_TextureDrawState.cornerIdMode = nullptr;
  v = Queued(&n);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(v[0].colour, 0xFFFEFFFEu);
  EXPECT_EQ(v[1].colour, 0xFFFEFFFFu);
  EXPECT_EQ(v[2].colour, 0xFF010000u);
  EXPECT_EQ(v[4].colour, 0xFF010001u);
  VertexBuilder_Flush();
  ASSERT_TRUE(GR_Texture_DrawExt(page, 0, 0, 10, 10, 1, 1, 0.0005f, 0xFFFFFF, 1.5f));
  v = Queued(&n);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(v[1].y, 10.0f);  // below the Ext threshold: unturned
  EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
  VertexBuilder_Flush();
  ASSERT_TRUE(GR_PageEntry_DrawExt(entry, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, -0.2f));
  EXPECT_EQ(Queued(&n)[0].colour, 0x00FFFFFFu);
  VertexBuilder_Flush();
}

// What draw_texture_flush does to the pages: resources go, the next draw makes them again.
TEST_F(GlTextureDraw, ReleasedPagesDrawAgainFromTheirBlobs) {
  ASSERT_TRUE(GR_PageEntry_DrawSimple(TexturePages_Entry(0), 0, 0));
  EXPECT_EQ(At(2, 2), kRed);
  CDeviceTexture* device = GR_Texture_GetDeviceTexture(TexturePages_TextureId(0));
  ASSERT_NE(device, nullptr);
  ASSERT_NE(device->resources, nullptr);
  GR_Texture_ReleaseAllDevice(false);
  EXPECT_EQ(device->resources, nullptr);
  EXPECT_NE(GR_D3D_ScreenTarget()->resources, nullptr);  // the screen target is kept
  ASSERT_TRUE(GR_PageEntry_DrawSimple(TexturePages_Entry(0), 4, 0));
  EXPECT_EQ(At(5, 1), kBlue);
  EXPECT_EQ(At(6, 2), kRed);
}

TEST_F(GlTextureDraw, EntryNamingAMissingPageDrawsNothing) {
  ASSERT_EQ(errors_.lines().size(), 1u);
  EXPECT_EQ(errors_.lines()[0], "what!!!!\n");
  EXPECT_FALSE(GR_PageEntry_DrawSimple(TexturePages_Entry(1), 0, 0));
  EXPECT_FALSE(GR_PageEntry_DrawSimple(nullptr, 0, 0));
  EXPECT_FALSE(GR_Texture_DrawSimple(77, 0, 0));
  EXPECT_EQ(At(0, 0), kBlack);
}

}  // namespace
