// The script primitive builder: staging limits, primitive counts, texture values (ids, -1,
// entry handles and refused values) and the mapping of texture coordinates into an entry.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/builtins.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/graphics_builtins.h"
#include "engine/draw/primitive_builder.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "tests/draw/draw_calls.h"
#include "tests/draw/draw_device.h"

namespace {

using drawtest::Call;
using drawtest::Num;
using drawtest::Raised;

struct V24 {
  float u, v;
  uint32_t colour;
  float x, y, z;
};

class Primitives : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device_.ok);
    DrawState_ResetAll();
    if (Function_FindBuiltIn("draw_primitive_begin") < 0) RegisterGraphicsFunctions();
    VertexBuilder_Flush();
  }
  void TearDown() override {
    VertexBuilder_Flush();
    GR_Texture_FreeAll();
    DrawState_ResetAll();
  }
  const V24* Staged() const { return static_cast<const V24*>(Primitive_Staged()); }

  drawtest::DrawDevice device_;
};

TEST_F(Primitives, StagingKeepsAtMost1001Vertices) {
  Call("draw_primitive_begin", {Num(PR_LINESTRIP)});
  for (int i = 0; i < 1002; ++i) Call("draw_vertex", {Num(i), Num(0)});
  EXPECT_EQ(g_PrimitiveBuilder.count, 1001);
  EXPECT_EQ(Staged()[1000].x, 1000);
  Call("draw_primitive_end");
  EXPECT_EQ(g_VertexBatch.count, 1001);
  EXPECT_EQ(g_VertexBatch.format, VF_TEXTURED);
  // End again submits the same vertices again; a new begin starts afresh.
  VertexBuilder_Flush();
  Call("draw_primitive_end");
  EXPECT_EQ(g_VertexBatch.count, 1001);
  Call("draw_primitive_begin", {Num(PR_POINTLIST)});
  EXPECT_EQ(g_PrimitiveBuilder.count, 0);
}

TEST_F(Primitives, TooFewVerticesOrAnUnknownKindSubmitNothing) {
  const struct { int32_t kind, vertices; bool draws; } cases[] = {
      {PR_LINELIST, 3, true},     {PR_TRIANGLELIST, 2, false}, {PR_TRIANGLESTRIP, 2, false},
      {PR_TRIANGLEFAN, 3, true},  {PR_LINESTRIP, 1, false},    {PR_POINTLIST, 1, true},
      {0, 5, false},              {7, 5, false},
  };
  for (const auto& c : cases) {
    VertexBuilder_Flush();
    GR_Draw_PrimitiveBegin(c.kind, -1);
    for (int i = 0; i < c.vertices; ++i) GR_Draw_Vertex(static_cast<float>(i), 1);
    GR_Draw_PrimitiveEnd();
    EXPECT_EQ(g_VertexBatch.count, c.draws ? c.vertices : 0) << c.kind << " with " << c.vertices;
  }
}

TEST_F(Primitives, VerticesTakeNoOffsetAndTheirOwnColours) {
  GR_Draw_SetColour(0x00FF00);
  GR_SetDrawDepth(3);
  Call("draw_primitive_begin", {Num(PR_TRIANGLELIST)});
  Call("draw_vertex", {Num(2), Num(3)});
  Call("draw_vertex_colour", {Num(4), Num(5), Num(0x0000FF), Num(0.5)});
  Call("draw_vertex_texture_colour", {Num(6), Num(7), Num(0.25), Num(0.75), Num(0xFF0000), Num(2)});
  const V24* v = Staged();
  EXPECT_EQ(v[0].x, 2);
  EXPECT_EQ(v[0].y, 3);
  EXPECT_EQ(v[0].z, 3);
  EXPECT_EQ(v[0].colour, 0xFF00FF00u);
  EXPECT_EQ(v[1].colour, 0x7F0000FFu);
  EXPECT_EQ(v[2].colour, 0xFFFF0000u);
  EXPECT_EQ(v[2].u, 0.25f);  // no entry: coordinates as given
  EXPECT_EQ(v[2].v, 0.75f);
}

TEST_F(Primitives, TextureValuesAreIdsMinusOneOrKnownHandles) {
  // A small value naming no ready texture, and large values the handle table never gave out,
  // are refused; the builder then draws untextured.
  for (double value : {5.0, 16384.0, 16385.0, 123456789.0, static_cast<double>(TEXTURE_HANDLE_BASE)}) {
    EXPECT_EQ(Raised("draw_primitive_begin_texture", {Num(PR_TRIANGLELIST), Num(value)}), "Illegal texture supplied.")
        << value;
    EXPECT_EQ(g_PrimitiveBuilder.entry, nullptr);
    EXPECT_EQ(g_PrimitiveBuilder.textureId, -1);
  }
  EXPECT_EQ(Raised("draw_primitive_begin_texture", {Num(PR_TRIANGLELIST), Num(-1)}), "");

  // A ready texture by id.
  const uint8_t raw[] = {'R', 'A', 'W', ' ', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};  // 1x1 RGBA
  const int32_t id = GR_Texture_CreateFromBlob(raw, sizeof raw, false);
  ASSERT_NE(GR_Texture_Get(id), nullptr);
  EXPECT_EQ(Raised("draw_primitive_begin_texture", {Num(PR_TRIANGLELIST), Num(id)}), "");
  EXPECT_EQ(g_PrimitiveBuilder.textureId, id);
  for (int i = 0; i < 3; ++i) GR_Draw_Vertex(0, 0);
  GR_Draw_PrimitiveEnd();
  EXPECT_EQ(g_VertexBatch.texture, GR_Texture_Get(id)->device);

  // An entry by its handle: coordinates map into the entry's region of a 16 x 32 page.
  const int32_t page = GR_Texture_CreateFromBlob(nullptr, 0, false);
  GR_Texture_GetRecord(page)->width = 16;
  GR_Texture_GetRecord(page)->height = 32;
  TPageEntry entry{};
  entry.x = 2;
  entry.y = 4;
  entry.cropWidth = 8;
  entry.cropHeight = 16;
  entry.tp = static_cast<int16_t>(page);
  const int64_t handle = TextureHandle_FromEntry(&entry);
  EXPECT_GT(handle, 16384);
  EXPECT_EQ(TextureHandle_FromEntry(&entry), handle);
  EXPECT_EQ(Raised("draw_primitive_begin_texture", {Num(PR_TRIANGLELIST), Num(static_cast<double>(handle))}), "");
  EXPECT_EQ(g_PrimitiveBuilder.entry, &entry);
  EXPECT_EQ(g_PrimitiveBuilder.textureId, page);
  Call("draw_vertex_texture", {Num(0), Num(0), Num(0.5), Num(0.5)});
  EXPECT_FLOAT_EQ(Staged()[0].u, (8 * 0.5f + 2) / 16);
  EXPECT_FLOAT_EQ(Staged()[0].v, (16 * 0.5f + 4) / 32);

  // A forgotten entry's handle names nothing any more.
  TextureHandle_Forget(&entry);
  EXPECT_EQ(Raised("draw_primitive_begin_texture", {Num(PR_TRIANGLELIST), Num(static_cast<double>(handle))}),
            "Illegal texture supplied.");
  EXPECT_NE(TextureHandle_FromEntry(&entry), handle);  // never handed out twice
  TextureHandle_ForgetAll();
}

}  // namespace
