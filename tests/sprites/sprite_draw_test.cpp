// Sprite drawing on the recording back end: frame selection, culling, stretched and tiled draws,
// nine-slice grids, meshes and boxes; and the nine-slice properties as scripts see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/property.h"
#include "engine/core/scratch.h"
#include "engine/draw/draw_state.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/console.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/sprites/nine_slice.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_draw.h"
#include "tests/core/gc_world.h"
#include "tests/draw/draw_device.h"

namespace {

struct Vert {
  float u, v;
  uint32_t colour;
  float x, y, z;
};

// A bitmap sprite of blank textures, one per frame.
CSprite* MakeSprite(int32_t w, int32_t h, int32_t frames, int32_t ox, int32_t oy) {
  auto* s = new CSprite();
  s->width = w;
  s->height = h;
  s->originX = ox;
  s->originY = oy;
  s->frameCount = frames;
  s->textureCount = frames;
  s->textures = static_cast<int32_t*>(VN_ALLOC(sizeof(int32_t) * frames));
  for (int32_t i = 0; i < frames; ++i) s->textures[i] = GR_Texture_CreateBlank(w, h, GPU_FORMAT_RGBA8);
  s->bboxRight = static_cast<float>(w - 1);
  s->bboxBottom = static_cast<float>(h - 1);
  s->name = "spr_test";
  s->ComputeCullRadius();
  return s;
}

class SpriteDrawing : public gctest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    ASSERT_TRUE(device_.ok);
    DrawState_ResetAll();
    GR_SetViewArea(0, 0, 320, 240, 0);
    VertexBuilder_Flush();
  }
  void TearDown() override {
    VertexBuilder_Flush();
    for (CSprite* s : sprites_) delete s;
    GR_Texture_FreeAll();
    g_DrawNoCulling = false;
    World::TearDown();
  }
  CSprite* Sprite(int32_t w, int32_t h, int32_t frames, int32_t ox = 0, int32_t oy = 0) {
    sprites_.push_back(MakeSprite(w, h, frames, ox, oy));
    return sprites_.back();
  }
  CNineSliceData* NineSlice(CSprite* s, int32_t border) {
    auto* d = new CNineSliceData();
    d->left = d->top = d->right = d->bottom = border;
    d->enabled = 1;
    s->SetNineSlice(d);
    return d;
  }
  // The vertices waiting in the batch, then dropped.
  std::vector<Vert> Take() {
    std::vector<Vert> out;
    if (g_VertexBatch.format == VF_TEXTURED && g_VertexBatch.count > 0) {
      out.resize(static_cast<size_t>(g_VertexBatch.count));
      std::memcpy(out.data(), g_VertexBatch.staging, out.size() * sizeof(Vert));
    }
    VertexBuilder_Flush();
    return out;
  }
  static std::set<float> Xs(const std::vector<Vert>& v) {
    std::set<float> xs;
    for (const Vert& p : v) xs.insert(p.x);
    return xs;
  }
  static CDeviceTexture* Frame(const CSprite* s, int32_t f) { return GR_Texture_GetDeviceTexture(s->textures[f]); }

  drawtest::DrawDevice device_;
  std::vector<CSprite*> sprites_;
};

TEST_F(SpriteDrawing, FramesWrapByFloorInTheExtendedDrawAndByTruncationInTheSimpleOne) {
  CSprite* s = Sprite(16, 16, 4);
  SpriteDraw(s, -0.5f, 50, 50, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(g_VertexBatch.texture, Frame(s, 3));
  EXPECT_EQ(Take().size(), 6u);
  SpriteDrawSimple(s, -0.5f, 50, 50);
  EXPECT_EQ(g_VertexBatch.texture, Frame(s, 0));
  EXPECT_EQ(Take().size(), 6u);
  SpriteDraw(s, 9.7f, 50, 50, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(g_VertexBatch.texture, Frame(s, 1));
  Take();
  // No frames: nothing at all.
  s->frameCount = 0;
  SpriteDraw(s, 0, 50, 50, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_TRUE(Take().empty());
}

TEST_F(SpriteDrawing, CullingUsesTheScaledRadiusAndCanBeSwitchedOff) {
  CSprite* s = Sprite(16, 16, 1, 8, 8);
  s->cullRadius = 23;
  // 23 x max(|2|, |-3|) = 69 reaches the view from 60 pixels left of it; 46 does not.
  const float p[3] = {-60, 100, 0};
  EXPECT_TRUE(Draw_SphereInView(p, 69));
  EXPECT_FALSE(Draw_SphereInView(p, 46));
  SpriteDraw(s, 0, -60, 100, 2, -3, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Take().size(), 6u);
  SpriteDraw(s, 0, -60, 100, 2, 1, 0, 0xFFFFFF, 1);
  EXPECT_TRUE(Take().empty());
  SpriteDrawSimple(s, 0, 1000, 1000);
  EXPECT_TRUE(Take().empty());
  g_DrawNoCulling = true;
  SpriteDrawSimple(s, 0, 1000, 1000);
  EXPECT_EQ(Take().size(), 6u);
  g_DrawNoCulling = false;
  // A world matrix that scales by 4 makes the sphere four times as large.
  Matrix4 world;
  Matrix_Identity(&world);
  world.m[0] = world.m[5] = world.m[10] = 4;
  GR_SetMatrix(MATRIX_WORLD, world);
  const float q[3] = {-15, 25, 0};  // at -60, 100 in the world
  EXPECT_TRUE(Draw_SphereInView(q, 16));
  EXPECT_FALSE(Draw_SphereInView(q, 14));
  Matrix_Identity(&world);
  GR_SetMatrix(MATRIX_WORLD, world);
}

TEST_F(SpriteDrawing, StretchedFillsTheRectangleWhateverTheOrigin) {
  CSprite* s = Sprite(32, 32, 1, 16, 16);
  s->DrawStretched(0, 10, 20, 0, 32, 0xFFFFFF, 1);
  EXPECT_TRUE(Take().empty());
  s->DrawStretched(0, 10, 20, 64, 32, 0xFFFFFF, 1);
  const std::vector<Vert> v = Take();
  ASSERT_EQ(v.size(), 6u);
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const Vert& p : v) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  EXPECT_FLOAT_EQ(minX, 10);
  EXPECT_FLOAT_EQ(maxX, 74);
  EXPECT_FLOAT_EQ(minY, 20);
  EXPECT_FLOAT_EQ(maxY, 52);
}

TEST_F(SpriteDrawing, MissingTexturesAreReportedWithTheOperationsNumbers) {
  CSprite* s = Sprite(16, 16, 1);
  GR_Texture_Free(s->textures[0]);  // the slot no longer holds a texture
  TErrStreamConsole lines;
  tagIConsole* kept = g_DebugConsole;
  g_DebugConsole = &lines;
  s->DrawPart(0, 0, 0, 8, 8, 10, 10, 1, 1, 0xFFFFFF, 1);
  SpriteDraw(s, 0, 50, 50, 1, 1, 0, 0xFFFFFF, 1);
  SpriteDrawSimple(s, 0, 50, 50);
  s->DrawStretched(0, 0, 0, 32, 32, 0xFFFFFF, 1);
  g_DebugConsole = kept;
  EXPECT_STREQ(lines.Text(),
               "Error attempting to draw sprite (13) spr_test\n"
               "Error attempting to draw sprite spr_test\n"
               "Error attempting to draw sprite (6) spr_test\n"
               "Error attempting to draw sprite (11) spr_test\n");
  EXPECT_TRUE(Take().empty());
}

TEST_F(SpriteDrawing, NineSliceRefusalComesAfterCulling) {
  CSprite* s = Sprite(32, 32, 1);
  NineSlice(s, 8);
  // Off screen: culled before the refusal.
  EXPECT_NO_THROW(s->DrawGeneral(0, 0, 0, 32, 32, 5000, 5000, 1, 1, 0, 0, 0, 0, 0, 1));
  try {
    s->DrawGeneral(0, 0, 0, 32, 32, 10, 10, 1, 1, 0, 0, 0, 0, 0, 1);
    ADD_FAILURE() << "no error raised";
  } catch (const KXTSLException& e) {
    EXPECT_STREQ(e.Message(), "This function can't be used to draw sprites that have nine-slice drawing enabled");
  }
  EXPECT_TRUE(Take().empty());
}

TEST_F(SpriteDrawing, NineSliceColumnLinesFollowTheTargetWidth) {
  CSprite* s = Sprite(32, 32, 1);
  NineSlice(s, 8);
  struct Case {
    float width;
    std::set<float> xs;
  };
  const Case cases[] = {
      {64, {0, 8, 56, 64}},  // middle scale (64 - 16) / 16 = 3
      {12, {0, 8, 12}},      // left 8, middle 0, right the 4 left pixels of its column
      {6, {0, 6}},           // left clipped to 6, the rest 0 wide
  };
  for (const Case& c : cases) {
    s->DrawStretched(0, 0, 0, c.width, 32, 0xFFFFFF, 1);
    const std::vector<Vert> v = Take();
    ASSERT_EQ(v.size(), 54u) << c.width;
    EXPECT_EQ(Xs(v), c.xs) << c.width;
  }
  // The right column of the 12-wide draw shows texels 24..28 of the frame.
  s->DrawStretched(0, 0, 0, 12, 32, 0xFFFFFF, 1);
  const std::vector<Vert> v = Take();
  const float texel = GR_Texture_Get(s->textures[0])->texelWidth;
  std::set<float> us;
  for (const Vert& p : v) us.insert(p.u / texel);
  EXPECT_TRUE(us.count(24.0f) && us.count(28.0f));
}

TEST_F(SpriteDrawing, MirroredNineSliceKeepsTheWinding) {
  CSprite* s = Sprite(32, 32, 1);
  CNineSliceData* d = NineSlice(s, 8);
  d->Draw(0, 0, 64, 32, 0, 0xFFFFFF, 1, 0, s, true);
  std::vector<Vert> v = Take();
  ASSERT_EQ(v.size(), 54u);
  // Top-left, top-right, bottom-left of the first cell.
  EXPECT_FLOAT_EQ(v[0].x, 0);
  EXPECT_FLOAT_EQ(v[0].y, 0);
  EXPECT_FLOAT_EQ(v[1].x, 8);
  EXPECT_FLOAT_EQ(v[2].y, 8);
  d->Draw(0, 0, -64, 32, 0, 0xFFFFFF, 1, 0, s, true);
  v = Take();
  ASSERT_EQ(v.size(), 54u);
  // Bottom-left, top-right, top-left; then bottom-right, top-right, bottom-left.
  const float want[6][2] = {{0, 8}, {-8, 0}, {0, 0}, {-8, 8}, {-8, 0}, {0, 8}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, want[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].y, want[i][1]) << i;
  }
  EXPECT_EQ(*Xs(v).begin(), -64);
}

TEST_F(SpriteDrawing, TiledCentreCutsItsLastCopies) {
  CSprite* s = Sprite(32, 32, 1);
  CNineSliceData* d = NineSlice(s, 8);
  d->tileMode[4] = NINESLICE_REPEAT;
  // A 56-wide draw leaves a 40 x 40 centre for the 16 x 16 source: 3 x 3 copies.
  d->Draw(0, 0, 56, 56, 0, 0xFFFFFF, 1, 0, s, true);
  EXPECT_EQ(d->meshVertexCount, (8 + 9) * 6);
  std::vector<Vert> v = Take();
  ASSERT_EQ(v.size(), static_cast<size_t>(d->meshVertexCount));
  const float texel = GR_Texture_Get(s->textures[0])->texelWidth;
  // The last column runs from 40 to 48 with texture coordinates 8..16 of the frame (the
  // middle of the 8..24 source).
  bool lastColumn = false;
  for (size_t q = 0; q + 6 <= v.size(); q += 6) {
    const float x0 = std::min({v[q].x, v[q + 1].x, v[q + 2].x}), x1 = std::max({v[q].x, v[q + 1].x, v[q + 2].x});
    if (x0 == 40 && x1 == 48) {
      const float u1 = std::max({v[q].u, v[q + 1].u, v[q + 2].u}) / texel;
      EXPECT_FLOAT_EQ(u1, 16);
      lastColumn = true;
    }
  }
  EXPECT_TRUE(lastColumn);
  // The same draw reuses the mesh; another frame or a property change rebuilds it.
  d->meshVertexCount = 6;  // a marker only a rebuild would replace
  d->Draw(0, 0, 56, 56, 0, 0xFFFFFF, 1, 0, s, true);
  EXPECT_EQ(d->meshVertexCount, 6);
  Take();
  d->meshStale = 1;
  d->Draw(0, 0, 56, 56, 0, 0xFFFFFF, 1, 0, s, true);
  EXPECT_EQ(d->meshVertexCount, (8 + 9) * 6);
  Take();
}

TEST_F(SpriteDrawing, NoneLeavesAGapAndUnknownModesDrawOneCopy) {
  CSprite* s = Sprite(32, 32, 1);
  CNineSliceData* d = NineSlice(s, 8);
  d->tileMode[1] = NINESLICE_NONE;
  d->tileMode[4] = 7;
  d->Draw(0, 0, 56, 56, 0, 0xFFFFFF, 1, 0, s, true);
  // Eight cells: the top edge is gone; the centre is one 16 x 16 copy at (8, 8).
  EXPECT_EQ(d->meshVertexCount, 8 * 6);
  std::vector<Vert> v = Take();
  std::set<std::pair<float, float>> corners;
  for (const Vert& p : v) corners.insert({p.x, p.y});
  EXPECT_TRUE(corners.count({24, 24}));
  EXPECT_FALSE(corners.count({48, 48}) && corners.count({24, 0}));
}

TEST_F(SpriteDrawing, BordersCoveringTheFrameDrawWithoutNaN) {
  CSprite* s = Sprite(32, 32, 1);
  CNineSliceData* d = NineSlice(s, 40);
  d->right = d->bottom = 30;
  for (float w : {64.0f, 20.0f}) {
    d->tileMode[4] = NINESLICE_STRETCH;
    d->Draw(0, 0, w, w, 0, 0xFFFFFF, 1, 0, s, true);
    d->tileMode[4] = NINESLICE_REPEAT;
    d->Draw(0, 0, w, w, 0, 0xFFFFFF, 1, 0, s, true);
    for (const Vert& p : Take()) {
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.u) && std::isfinite(p.v));
    }
  }
  const CollisionBox b = s->ComputeBoundingBox(2, 2);
  EXPECT_TRUE(std::isfinite(b.left) && std::isfinite(b.right) && std::isfinite(b.top) && std::isfinite(b.bottom));
}

TEST_F(SpriteDrawing, TinyTilesAreCapped) {
  CSprite* s = Sprite(1, 1, 1);
  CNineSliceData* d = NineSlice(s, 0);
  d->tileMode[4] = NINESLICE_REPEAT;
  d->Draw(0, 0, 1000000, 1000, 0, 0xFFFFFF, 1, 0, s, true);
  EXPECT_LE(d->meshVertexCount, NINESLICE_MAX_QUADS * 6);
  EXPECT_GT(d->meshVertexCount, 0);
  VertexBuilder_Flush();
  d->enabled = 0;
  device_.Mark();
  s->DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 1000000, 1000000, 0xFFFFFF, 1);
  VertexBuilder_Flush();
  // At most the cap's quads reached the device, in batches of at most 16384 vertices.
  EXPECT_GT(device_.backend.log.size(), 0u);
  EXPECT_LE(device_.backend.log.size(), static_cast<size_t>(SPRITE_MAX_TILES * 6 / 16384 * 8 + 64));
}

TEST_F(SpriteDrawing, NumbersPastAnyRangeAreLimitedNotConverted) {
  CSprite* s = Sprite(16, 16, 3);
  const float nan = std::nanf("");
  // Frames from reals past int32 and NaN: clamped or 0, never a float-to-int overflow.
  SpriteDraw(s, 1e20f, 50, 50, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Take().size(), 6u);
  SpriteDraw(s, nan, 50, 50, 1, 1, 0, 0xFFFFFF, nan);
  EXPECT_EQ(g_VertexBatch.texture, Frame(s, 0));
  EXPECT_EQ(Take().size(), 6u);
  SpriteDrawSimple(s, -1e20f, 50, 50);
  EXPECT_EQ(Take().size(), 6u);
  // Tiles scaled past any area or by NaN: one tile, or none.
  s->DrawTiled(0, 0, 0, 1e30f, 1e30f, true, true, 0, 0, 320, 240, 0xFFFFFF, 1);
  EXPECT_EQ(Take().size(), 6u);
  s->DrawTiled(0, 0, 0, nan, 1, true, true, 0, 0, 320, 240, 0xFFFFFF, 1);
  EXPECT_TRUE(Take().empty());
  CNineSliceData* d = NineSlice(s, 4);
  d->tileMode[4] = NINESLICE_MIRROR;
  d->Draw(0, 0, 1e30f, nan, 0, 0xFFFFFF, nan, 0, s, false);
  for (const Vert& p : Take()) EXPECT_EQ(p.colour >> 24, 0u);
}

TEST_F(SpriteDrawing, TiledCoversTheAreaFromTheGridThroughThePosition) {
  CSprite* s = Sprite(16, 16, 1);
  s->DrawTiled(0, 5, 7, 1, 1, true, true, 0, 0, 40, 20, 0xFFFFFF, 1);
  const std::vector<Vert> v = Take();
  // Columns at -11, 5, 21, 37 and rows at -9, 7: eight tiles.
  ASSERT_EQ(v.size(), 8u * 6u);
  EXPECT_EQ(*Xs(v).begin(), -11);
  EXPECT_EQ(*Xs(v).rbegin(), 53);
}

TEST_F(SpriteDrawing, NineSliceBoxesStretch) {
  CSprite* s = Sprite(32, 32, 1, 16, 16);
  NineSlice(s, 8);
  g_CollisionCompatibility = false;
  CollisionBox b = s->ComputeBoundingBox(2, 1);
  EXPECT_FLOAT_EQ(b.left, -32);
  EXPECT_FLOAT_EQ(b.top, -16);
  EXPECT_FLOAT_EQ(b.right, 32);
  EXPECT_FLOAT_EQ(b.bottom, 16);
  // A box inside the frame: edges in the corners stay, edges in the middle stretch.
  s->bboxLeft = 4;
  s->bboxTop = 12;
  s->bboxRight = 29;
  s->bboxBottom = 19;
  b = s->ComputeBoundingBox(4, 4);
  // x: 4 stays; 30 lies in the right column: 30 - 24 + (128 - 16) + 8 = 126; minus 16 x 4.
  EXPECT_FLOAT_EQ(b.left, 4 - 64);
  EXPECT_FLOAT_EQ(b.right, 126 - 64);
  // y: 12 in the middle: (12 - 8) / 16 x 112 + 8 = 36; 20: (20 - 8) / 16 x 112 + 8 = 92.
  EXPECT_FLOAT_EQ(b.top, 36 - 64);
  EXPECT_FLOAT_EQ(b.bottom, 92 - 64);
  // Negative scales mirror the box.
  b = s->ComputeBoundingBox(-4, 4);
  EXPECT_FLOAT_EQ(b.left, -(126 - 64));
  EXPECT_FLOAT_EQ(b.right, -(4 - 64));
  g_CollisionCompatibility = true;
  b = s->ComputeBoundingBox(-4, 4);
  EXPECT_FLOAT_EQ(b.right, -(4 - 64) - 1);
  g_CollisionCompatibility = false;
}

// --- Properties ---------------------------------------------------------------------------------

class NineSliceProperties : public gctest::World {
 protected:
  void TearDown() override {
    ScratchArena_Reset();
    World::TearDown();
  }
  static KXObjectBase* Accessor(KXObjectBase* o, const char* name) {
    RValue* slot = o->prototype->FindHashedVariable(gctest::Id(name));
    EXPECT_TRUE(slot && RValueIsProperty(slot)) << name;
    return slot ? slot->pObj : nullptr;
  }
  static std::string Get(KXObjectBase* o, const char* name, int64_t index, RValue* out) {
    try {
      Property_Get(Accessor(o, name), o, out, index);
    } catch (const KXTSLException& e) {
      return e.Message() ? e.Message() : "?";
    }
    return "";
  }
  static std::string Put(KXObjectBase* o, const char* name, int64_t index, const RValue& v) {
    try {
      Property_Set(Accessor(o, name), o, &v, index);
    } catch (const KXTSLException& e) {
      return e.Message() ? e.Message() : "?";
    }
    return "";
  }
  static RValue Array(std::vector<double> items) {
    RValue v{};
    v.kind = RVK_ARRAY;
    v.pArray = Array_CreateEmpty();
    Array_SetLength(v.pArray, static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) RValueFromReal(&v.pArray->items[i], items[i]);
    return v;
  }
  static RValue Num(double d) {
    RValue v{};
    RValueFromReal(&v, d);
    return v;
  }
};

TEST_F(NineSliceProperties, TileModeArraysAreCheckedAndCopied) {
  auto* d = new CNineSliceData();
  EXPECT_STREQ(d->className, "NineSlice");
  RValue modes = Array({0, 1, 7, 2, -1});
  EXPECT_EQ(Put(d, "tilemode", ARRAY_INDEX_WHOLE, modes), "");
  const int32_t want[5] = {0, 1, 0, 2, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d->tileMode[i], want[i]) << i;
  RValueDestroy(&modes);
  // Too small: raised, nothing changed.
  RValue four = Array({3, 3, 3, 3});
  EXPECT_EQ(Put(d, "tilemode", ARRAY_INDEX_WHOLE, four),
            "Array passed to tilemode property is too small - should have 5 elements");
  EXPECT_EQ(d->tileMode[2], 0);
  RValueDestroy(&four);
  // A read is a fresh array; changing it leaves the settings alone.
  RValue read{};
  read.kind = RVK_UNDEFINED;
  EXPECT_EQ(Get(d, "tilemode", ARRAY_INDEX_WHOLE, &read), "");
  ASSERT_EQ(RValueKindOf(&read), RVK_ARRAY);
  ASSERT_EQ(read.pArray->length, 5);
  EXPECT_EQ(read.pArray->items[1].val, 1);
  RValueFromReal(&read.pArray->items[1], 4);
  EXPECT_EQ(d->tileMode[1], 1);
  RValueDestroy(&read);
  // Indexed: stored unchecked; past the end raised.
  EXPECT_EQ(Put(d, "tilemode", 3, Num(9)), "");
  EXPECT_EQ(d->tileMode[3], 9);
  EXPECT_EQ(Put(d, "tilemode", 5, Num(1)), "trying to access index 5 from an array with 5 elements");
  EXPECT_EQ(Put(d, "tilemode", -1, Num(1)), "trying to access index -1 from an array with 5 elements");
  // Not an array: nothing.
  EXPECT_EQ(Put(d, "tilemode", ARRAY_INDEX_WHOLE, Num(2)), "");
}

TEST_F(NineSliceProperties, BordersMarkTheMeshStaleAndEnabledDoesNot) {
  auto* d = new CNineSliceData();
  d->meshStale = 0;
  EXPECT_EQ(Put(d, "enabled", ARRAY_INDEX_WHOLE, Num(1)), "");
  EXPECT_EQ(d->enabled, 1);
  EXPECT_EQ(d->meshStale, 0);
  EXPECT_EQ(Put(d, "left", ARRAY_INDEX_WHOLE, Num(12.7)), "");
  EXPECT_EQ(d->left, 12);
  EXPECT_EQ(d->meshStale, 1);
  RValue out{};
  out.kind = RVK_UNDEFINED;
  EXPECT_EQ(Get(d, "left", 0, &out), "trying to index a property which is not an array");
  EXPECT_EQ(Put(d, "bottom", 2, Num(3)), "trying to index a property which is not an array");
  EXPECT_EQ(d->bottom, 0);
  EXPECT_EQ(Get(d, "enabled", ARRAY_INDEX_WHOLE, &out), "");
  EXPECT_EQ(out.val, 1);
}

TEST_F(NineSliceProperties, TheProxyKeepsSettingsAliveUntilDetached) {
  CSprite sprite;
  auto* d = new CNineSliceData();
  d->AddInt("tag", 1, 0);
  sprite.SetNineSlice(d);
  ASSERT_NE(sprite.gcProxy, nullptr);
  KXObjectBase* first = sprite.gcProxy;
  GC_CollectAll();
  EXPECT_TRUE(gctest::Alive(d));
  sprite.SetNineSlice(nullptr);
  EXPECT_EQ(sprite.gcProxy, nullptr);
  sprite.SetNineSlice(d);
  EXPECT_NE(sprite.gcProxy, nullptr);
  (void)first;
  GC_CollectAll();
  EXPECT_TRUE(gctest::Alive(d));
  sprite.SetNineSlice(nullptr);
  GC_CollectAll();
  EXPECT_TRUE(gctest::LiveTags().empty());
}

}  // namespace
