// The vertex batch and the transform slots on the recording back end: merges, flushes, fans,
// format switches, and the view area's matrices and culling rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/gpu_services.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/recording/recording_backend.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/runner/rooms/frame_tick.h"

namespace {

// A recording device with the real batch and matrix layers installed.
class Batch : public ::testing::Test {
 protected:
  void SetUp() override {
    g_GpuPipelineHooks = nullptr;
    g_GpuDisplay = GpuDisplayState{};
    g_FrameTiming = FrameTiming{};
    Gpu_InstallServices(&backend);
    ASSERT_TRUE(GR_D3D_Init(320, 240, 0));
    tex1 = GR_D3D_CreateTexture(4, 4, 0, 0, 6);
    tex2 = GR_D3D_CreateTexture(4, 4, 0, 0, 6);
    VertexBuilder_Flush();
    backend.log.clear();
    g_VertexBatch.drawCalls = 0;
  }
  void TearDown() override {
    GR_D3D_Finish();
    Gpu_Uninstall();
    g_GpuPipelineHooks = nullptr;
    g_GpuDisplay = GpuDisplayState{};
  }
  std::vector<std::string> Draws() const { return backend.Matching("draw kind"); }
  // A textured quad as two triangles, each vertex's x its index.
  void Quad(CDeviceTexture* tex) {
    auto* v = static_cast<float*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, tex, VF_TEXTURED, 6));
    ASSERT_NE(v, nullptr);
    std::memset(v, 0, 6 * 24);
    for (int i = 0; i < 6; ++i) v[i * 6 + 3] = static_cast<float>(i);
  }

  RecordingBackend backend;
  CDeviceTexture* tex1 = nullptr;
  CDeviceTexture* tex2 = nullptr;
};

TEST_F(Batch, SameTextureQuadsMergeAndAnotherTextureFlushes) {
  Quad(tex1);
  Quad(tex1);
  EXPECT_TRUE(Draws().empty());
  Quad(tex2);  // flushes the first two
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0], "draw kind 4 layout 24 count 12 offset 0");
  VertexBuilder_Flush();
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_EQ(Draws()[1], "draw kind 4 layout 24 count 6 offset 288");
  EXPECT_EQ(g_VertexBatch.drawCalls, 2);
  VertexBuilder_Flush();  // an empty batch draws nothing
  EXPECT_EQ(Draws().size(), 2u);
}

TEST_F(Batch, FanBecomesAListAndStripsNeverMerge) {
  auto* v = static_cast<float*>(VertexBuilder_AllocVerts(PR_TRIANGLEFAN, nullptr, VF_POSITION_COLOUR, 5));
  ASSERT_NE(v, nullptr);
  for (int i = 0; i < 5; ++i) {
    v[i * 4] = static_cast<float>(i);
    v[i * 4 + 1] = v[i * 4 + 2] = 0;
    std::memset(&v[i * 4 + 3], 0xFF, 4);
  }
  VertexBuilder_Flush();
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0], "draw kind 4 layout 16 count 9 offset 0");
  ASSERT_EQ(backend.lastDrawBytes.size(), 9u * 16);
  std::vector<float> xs;
  for (int i = 0; i < 9; ++i) {
    float x;
    std::memcpy(&x, backend.lastDrawBytes.data() + i * 16, 4);
    xs.push_back(x);
  }
  EXPECT_EQ(xs, (std::vector<float>{0, 1, 2, 0, 2, 3, 0, 3, 4}));

  // A fan of two draws nothing; strips are flushed before the next request.
  ASSERT_NE(VertexBuilder_AllocVerts(PR_TRIANGLEFAN, nullptr, VF_POSITION_COLOUR, 2), nullptr);
  VertexBuilder_Flush();
  EXPECT_EQ(Draws().size(), 1u);
  for (int kind : {PR_LINESTRIP, PR_TRIANGLESTRIP}) {
    backend.log.clear();
    ASSERT_NE(VertexBuilder_AllocVerts(kind, nullptr, VF_POSITION_COLOUR, 4), nullptr);
    ASSERT_NE(VertexBuilder_AllocVerts(kind, nullptr, VF_POSITION_COLOUR, 4), nullptr);
    EXPECT_EQ(Draws().size(), 1u) << kind;
    VertexBuilder_Flush();
    EXPECT_EQ(Draws().size(), 2u) << kind;
  }
}

TEST_F(Batch, StateChangeFlushesTheFirstSpriteWithTheOldState) {
  Quad(tex1);
  VertexBuilder_Flush();  // every start-up state is applied
  backend.log.clear();
  Quad(tex1);
  g_RenderStateManager.SetRenderState(RS_BLENDENABLE, 0);
  g_RenderStateManager.SetRenderState(RS_CULLMODE, 1);
  Quad(tex1);
  VertexBuilder_Flush();
  // The first draw comes before the new raster state reaches the back end; the second after it.
  int firstDraw = -1, raster = -1, secondDraw = -1;
  for (int i = 0; i < static_cast<int>(backend.log.size()); ++i) {
    const std::string& l = backend.log[i];
    if (l.rfind("draw kind", 0) == 0) (firstDraw < 0 ? firstDraw : secondDraw) = i;
    if (l.rfind("Raster", 0) == 0 && l.find("cull 1") != std::string::npos && raster < 0) raster = i;
  }
  ASSERT_GE(firstDraw, 0);
  ASSERT_GE(secondDraw, 0);
  ASSERT_GE(raster, 0) << "no raster state applied";
  EXPECT_LT(firstDraw, raster);
  EXPECT_LT(raster, secondDraw);
}

TEST_F(Batch, FormatSwitchesNeverWritePastTheStagingMemory) {
  struct Step {
    uint32_t format;
    int32_t count;
  };
  // Narrow formats grow the staging memory, then wider ones fill it: a capacity in vertices
  // kept from the narrow stride would let these write past it (the sanitizers catch that).
  const std::vector<std::vector<Step>> table = {
      {{16, 64}, {36, 60}},
      {{16, 1000}, {24, 1000}, {36, 1000}},
      {{16, 4096}, {36, 4000}, {16, 100}, {36, 16000}},
      {{24, 3}, {16, 5000}, {36, 4500}, {24, 1}},
  };
  for (const auto& steps : table) {
    for (const Step& s : steps) {
      auto* p = static_cast<uint8_t*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, nullptr, s.format, s.count));
      ASSERT_NE(p, nullptr);
      std::memset(p, 0xAB, static_cast<size_t>(s.count) * s.format);
      ASSERT_LE(static_cast<int64_t>(g_VertexBatch.count) * g_VertexBatch.stride, g_VertexBatch.capacityBytes);
      ASSERT_EQ(g_VertexBatch.capacityVerts, g_VertexBatch.capacityBytes / g_VertexBatch.stride);
    }
    VertexBuilder_Flush();
  }
  EXPECT_TRUE(backend.Matching("vertex write out of range").empty());
}

TEST_F(Batch, UnknownFormatIsRefused) {
  Quad(tex1);
  for (uint32_t format : {0u, 1u, 20u, VF_SCRIPT_BIT | 7u}) {
    EXPECT_EQ(VertexBuilder_AllocVerts(PR_TRIANGLELIST, nullptr, format, 3), nullptr) << format;
  }
  // The pending batch is untouched.
  EXPECT_EQ(g_VertexBatch.count, 6);
  EXPECT_EQ(g_VertexBatch.format, VF_TEXTURED);
}

TEST_F(Batch, RingReusesBuffersOnlyInALaterFrame) {
  const int32_t big = kMaxSubmitBytes / 16;  // vertices filling one buffer
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(VertexBuilder_AllocVerts(PR_POINTLIST, nullptr, VF_POSITION_COLOUR, big), nullptr);
    VertexBuilder_Flush();
  }
  EXPECT_EQ(VertexBuilder_RingSize(), 2);  // the first was still in use this frame
  VertexBuilder_EndFrame();
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(VertexBuilder_AllocVerts(PR_POINTLIST, nullptr, VF_POSITION_COLOUR, big), nullptr);
    VertexBuilder_Flush();
  }
  EXPECT_EQ(VertexBuilder_RingSize(), 2);
  EXPECT_EQ(backend.Matching("vertex write").size(), 4u);
  EXPECT_EQ(backend.Matching("vertex write out of range").size(), 0u);
}

TEST_F(Batch, FrozenBufferFlushesTheBatchAndDrawsItsOwnVertices) {
  DeviceVertexBuffer frozen;
  ASSERT_TRUE(DeviceVertexBuffer_Create(&frozen, VF_POSITION_COLOUR, 3, 0));
  std::vector<uint8_t> bytes(100, 7);  // more than the buffer holds: only 48 are copied
  DeviceVertexBuffer_Upload(&frozen, bytes.data(), static_cast<int32_t>(bytes.size()));
  Quad(tex1);
  VertexBuilder_DrawFrozenBuffer(PR_TRIANGLELIST, 3, 0, VF_POSITION_COLOUR, tex2, &frozen);
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_EQ(Draws()[0], "draw kind 4 layout 24 count 6 offset 0");
  EXPECT_EQ(Draws()[1], "draw kind 4 layout 16 count 3 offset 0");
  EXPECT_EQ(backend.lastDrawBytes, std::vector<uint8_t>(48, 7));
  EXPECT_EQ(g_VertexBatch.drawCalls, 2);
  DeviceVertexBuffer none;
  VertexBuilder_DrawFrozenBuffer(PR_TRIANGLELIST, 3, 0, VF_POSITION_COLOUR, tex2, &none);
  EXPECT_EQ(Draws().size(), 2u);
  EXPECT_FALSE(DeviceVertexBuffer_Create(&none, 5, 3, 0));
  VertexBuffer_ReleaseD3DBuffer(&frozen);
  EXPECT_EQ(frozen.buffer, 0u);
}

TEST_F(Batch, ViewAreaBoundsAndMatrices) {
  GR_SetViewArea(0, 0, 640, 480, 0);
  const float* b = g_GpuView.viewBounds;
  EXPECT_FLOAT_EQ(b[0], -0.999f);
  EXPECT_FLOAT_EQ(b[1], -0.999f);
  EXPECT_FLOAT_EQ(b[2], 640.999f);
  EXPECT_FLOAT_EQ(b[3], 480.999f);
  // The room's corners land on the clip corners, y growing downwards.
  auto clip = [](float x, float y) {
    const float* m = g_GpuView.slots[MATRIX_WVP].m;
    const float w = x * m[3] + y * m[7] + m[15];
    return std::pair<float, float>((x * m[0] + y * m[4] + m[12]) / w, (x * m[1] + y * m[5] + m[13]) / w);
  };
  EXPECT_NEAR(clip(0, 0).first, -1.0f, 1e-5f);
  EXPECT_NEAR(clip(0, 0).second, 1.0f, 1e-5f);
  EXPECT_NEAR(clip(640, 480).first, 1.0f, 1e-5f);
  EXPECT_NEAR(clip(640, 480).second, -1.0f, 1e-5f);

  GR_SetViewArea(0, 0, 640, 480, 90);
  EXPECT_NEAR(b[0], 80.0f, 1e-3f);
  EXPECT_NEAR(b[1], -80.0f, 1e-3f);
  EXPECT_NEAR(b[2], 560.0f, 1e-3f);
  EXPECT_NEAR(b[3], 560.0f, 1e-3f);

  // Frustum planes of an identity view and projection: the clip cube's sides.
  Matrix4 id;
  Matrix_Identity(&id);
  GR_SetMatrices(nullptr, &id, &id);
  const float (*planes)[4] = GR_GetFrustumPlanes();
  EXPECT_FLOAT_EQ(planes[0][0], 1.0f);   // left: x + w >= 0
  EXPECT_FLOAT_EQ(planes[0][3], 1.0f);
  EXPECT_FLOAT_EQ(planes[1][0], -1.0f);  // right
  EXPECT_FLOAT_EQ(planes[4][2], 1.0f);   // near: z >= 0
}

TEST_F(Batch, SettingAMatrixFlushesPendingVerticesFirst) {
  Quad(tex1);
  Matrix4 id;
  Matrix_Identity(&id);
  GR_SetMatrix(MATRIX_WORLD, id);
  EXPECT_EQ(Draws().size(), 1u);
}

TEST(Matrix, MathsEdgeCases) {
  Matrix4 m;
  Matrix_BuildOrtho(&m, 0, 480, 1, 100);
  Matrix4 id;
  Matrix_Identity(&id);
  EXPECT_EQ(std::memcmp(m.m, id.m, sizeof m.m), 0);

  Matrix4 zeroRow = id;
  zeroRow.m[4] = zeroRow.m[5] = zeroRow.m[6] = zeroRow.m[7] = 0;
  Matrix4 before = zeroRow;
  EXPECT_FALSE(Matrix_Invert(&zeroRow));
  EXPECT_EQ(std::memcmp(zeroRow.m, before.m, sizeof m.m), 0);

  const float v[9] = {10, 20, 30, 0, 0, 90, 2, 3, 4};
  Matrix_Build(&m, v);
  Matrix4 inv = m, prod;
  ASSERT_TRUE(Matrix_Invert(&inv));
  Matrix_Multiply(&prod, m, inv);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(prod.m[i], id.m[i], 1e-5f) << i;
  EXPECT_FLOAT_EQ(m.m[12], 10);
  EXPECT_FLOAT_EQ(m.m[14], 30);
}

TEST(Matrix, StackHoldsFiftyAndChecksBeforeItGrows) {
  MatrixStack s;
  Matrix4 t;
  Matrix_Identity(&t);
  t.m[12] = 1;
  for (int i = 0; i < MATRIX_STACK_MAX; ++i) ASSERT_TRUE(s.Push(&t)) << i;
  EXPECT_FLOAT_EQ(s.Top().m[12], 50.0f);
  EXPECT_FALSE(s.Push(nullptr));
  EXPECT_EQ(s.depth, MATRIX_STACK_MAX);
  for (int i = 0; i < MATRIX_STACK_MAX + 3; ++i) s.Pop();
  EXPECT_EQ(s.depth, 0);
  EXPECT_FLOAT_EQ(s.Top().m[12], 0.0f);
}

}  // namespace
