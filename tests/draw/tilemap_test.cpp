// Tilemaps and tiles on the recording back end: the texture coordinates each cell's bits give,
// which cells the cull rectangle lets through, the batch reservation given back, frame tables,
// masks, and the checks that keep a cell or frame inside the tileset's tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/draw/background.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/tilemap.h"
#include "engine/gpu/device.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "tests/draw/draw_device.h"

namespace {

struct Vert {
  float u, v;
  uint32_t colour;
  float x, y, z;
};

const TileCullRect kView{0, 0, 64, 64};

class Tilemaps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device_.ok);
    DrawState_ResetAll();
    Tilemap_SetGlobalMask(TILE_DEFAULT_GLOBAL_MASK);
    Background_FreeAll();
  }
  void TearDown() override {
    VertexBuilder_Flush();
    Background_FreeAll();
    GR_Texture_FreeAll();
    Tilemap_SetGlobalMask(TILE_DEFAULT_GLOBAL_MASK);
  }

  // A 64 x 32 tileset image of its own texture: 8 x 8 tiles in 8 columns, `frames` frames a
  // tile; the frame table is given (default: tile t shows image tile t).
  int32_t AddTileset(int32_t frames = 1, std::vector<uint32_t> table = {}) {
    auto* b = new CBackground();
    b->texture = GR_Texture_CreateBlank(64, 32, GPU_FORMAT_RGBA8);
    b->width = 64;
    b->height = 32;
    b->tile_width = b->tile_height = 8;
    b->tile_columns = 8;
    b->frame_count = frames;
    if (table.empty())
      for (uint32_t t = 0; t < 32; ++t)
        for (int32_t f = 0; f < frames; ++f) table.push_back(t);
    b->tile_count = static_cast<int32_t>(table.size()) / frames;
    tables_.push_back(table);
    b->frameTable = reinterpret_cast<const uint8_t*>(tables_.back().data());
    return Background_Add(b, "ts");
  }

  // The vertices waiting in the batch.
  std::vector<Vert> Pending() const {
    if (g_VertexBatch.count == 0) return {};
    EXPECT_EQ(g_VertexBatch.format, VF_TEXTURED);
    EXPECT_EQ(g_VertexBatch.kind, PR_TRIANGLELIST);
    std::vector<Vert> v(static_cast<size_t>(g_VertexBatch.count));
    std::memcpy(v.data(), g_VertexBatch.staging, v.size() * sizeof(Vert));
    return v;
  }

  TilemapElementData Map(int32_t tileset, int32_t w, int32_t h, std::vector<uint32_t>* cells) {
    TilemapElementData e;
    e.tileset = tileset;
    e.width = w;
    e.height = h;
    e.cells = cells->data();
    return e;
  }

  drawtest::DrawDevice device_;
  std::vector<std::vector<uint32_t>> tables_;
};

// Image tile 5 lies at column 5, row 0: u 40/64 .. 48/64, v 0 .. 8/32.
TEST_F(Tilemaps, CellBitsGiveTheCornerTable) {
  const float a = 40 / 64.0f, b = 48 / 64.0f, c = 0.0f, d = 8 / 32.0f;
  struct Case {
    uint32_t bits;
    float tl[2], tr[2], bl[2], br[2];
  };
  const Case cases[] = {
      {0, {a, c}, {b, c}, {a, d}, {b, d}},
      {TILE_MIRROR, {b, c}, {a, c}, {b, d}, {a, d}},
      {TILE_FLIP, {a, d}, {b, d}, {a, c}, {b, c}},
      {TILE_MIRROR | TILE_FLIP, {b, d}, {a, d}, {b, c}, {a, c}},
      // Rotated: the image's left edge lies along the top of the cell.
      {TILE_ROTATE, {a, d}, {a, c}, {b, d}, {b, c}},
      {TILE_ROTATE | TILE_MIRROR, {b, d}, {b, c}, {a, d}, {a, c}},
      {TILE_ROTATE | TILE_FLIP, {a, c}, {a, d}, {b, c}, {b, d}},
      {TILE_ROTATE | TILE_MIRROR | TILE_FLIP, {b, c}, {b, d}, {a, c}, {a, d}},
  };
  const int32_t ts = AddTileset();
  for (const Case& k : cases) {
    VertexBuilder_Flush();
    std::vector<uint32_t> cells{5u | k.bits};
    DrawTilemap(kView, nullptr, Map(ts, 1, 1, &cells), 16, 24, 7);
    const std::vector<Vert> v = Pending();
    ASSERT_EQ(v.size(), 6u) << std::hex << k.bits;
    // top-left, top-right, bottom-left, bottom-left, top-right, bottom-right
    const float* want[6] = {k.tl, k.tr, k.bl, k.bl, k.tr, k.br};
    const float xy[6][2] = {{16, 24}, {24, 24}, {16, 32}, {16, 32}, {24, 24}, {24, 32}};
    for (int i = 0; i < 6; ++i) {
      EXPECT_FLOAT_EQ(v[i].u, want[i][0]) << std::hex << k.bits << " vertex " << i;
      EXPECT_FLOAT_EQ(v[i].v, want[i][1]) << std::hex << k.bits << " vertex " << i;
      EXPECT_EQ(v[i].x, xy[i][0]);
      EXPECT_EQ(v[i].y, xy[i][1]);
      EXPECT_EQ(v[i].z, 7.0f);
      EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
    }
  }
}

// The first visible column is never negative: a map that starts right of the view's left edge
// is walked from column 0, one that starts left of it from the first column the view reaches;
// the walk stops a tile past the right edge, and tiles reserved but not drawn go back.
TEST_F(Tilemaps, VisibleCellsStartAtColumnZeroAndUnusedReservationsGoBack) {
  const int32_t ts = AddTileset();
  std::vector<uint32_t> cells(60, 0);
  cells[0] = 1;        // row 0, column 0
  cells[20 + 5] = 2;   // row 1, column 5
  cells[40 + 19] = 3;  // row 2, column 19: never in the view
  const TileCullRect view{0, 0, 40, 24};

  DrawTilemap(view, nullptr, Map(ts, 20, 3, &cells), 12, 0, 0);
  // columns 0 (not trunc(-12 / 8) = -1) .. trunc((40 - 12 + 8) / 8) = 4, rows 0 .. 3
  EXPECT_EQ(Tilemap_LastVisitedCells(), 4 * 3);
  std::vector<Vert> v = Pending();
  ASSERT_EQ(v.size(), 6u);  // one tile of the twelve reserved
  EXPECT_EQ(v[0].x, 12.0f);
  EXPECT_EQ(v[0].y, 0.0f);

  VertexBuilder_Flush();
  DrawTilemap(view, nullptr, Map(ts, 20, 3, &cells), -20, 0, 0);
  // columns trunc(20 / 8) = 2 .. trunc((40 + 20 + 8) / 8) = 8
  EXPECT_EQ(Tilemap_LastVisitedCells(), 6 * 3);
  v = Pending();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].x, 5 * 8 - 20.0f);
  EXPECT_EQ(v[0].y, 8.0f);

  VertexBuilder_Flush();
  DrawTilemap(view, nullptr, Map(ts, 20, 3, &cells), 48, 0, 0);  // wholly right of the view
  EXPECT_EQ(Tilemap_LastVisitedCells(), 0);
  EXPECT_EQ(g_VertexBatch.count, 0);
}

// More drawn tiles than one reservation holds: a second run is reserved, nothing is lost.
TEST_F(Tilemaps, LargeMapsReserveInRuns) {
  const int32_t ts = AddTileset();
  const int32_t w = 60, h = 50;  // 3000 cells, all drawn
  std::vector<uint32_t> cells(static_cast<size_t>(w * h), 1);
  const TileCullRect view{0, 0, 480, 400};
  const int32_t before = g_VertexBatch.allocations;
  DrawTilemap(view, nullptr, Map(ts, w, h, &cells), 0, 0, 0);
  EXPECT_EQ(Tilemap_LastVisitedCells(), w * h);
  EXPECT_EQ(g_VertexBatch.allocations - before, 2);
  EXPECT_EQ(g_VertexBatch.count, w * h * 6);
}

TEST_F(Tilemaps, LayerOffsetsAndDrawDepthPlaceTheMap) {
  const int32_t ts = AddTileset();
  std::vector<uint32_t> cells{1};
  TilemapElementData e = Map(ts, 1, 1, &cells);
  e.x = 3;
  e.y = 4;
  const TilemapLayerOffset layer{10, 20};
  GR_SetDrawDepth(-50);
  DrawTilemap(kView, &layer, e, 999, 999, 999);
  const std::vector<Vert> v = Pending();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].x, 13.0f);
  EXPECT_EQ(v[0].y, 24.0f);
  EXPECT_EQ(v[0].z, -50.0f);
}

TEST_F(Tilemaps, FramesMasksAndOutOfRangeCells) {
  // Four frames a tile; tile 1 shows 9, 10, 11, 12 and tile 2 shows 13 .. 16.
  const int32_t ts = AddTileset(4, {0, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16});
  const float tileU = 8 / 64.0f;
  struct Case {
    const char* what;
    uint32_t cell;
    float frame;
    uint32_t globalMask;
    int32_t imageTile;  // -1: nothing drawn
    bool mirrored;
  };
  const Case cases[] = {
      {"frame 2.7 shows frame 2", 1, 2.7f, TILE_DEFAULT_GLOBAL_MASK, 11, false},
      {"bit 31 is cleared by the default mask", 2u | 0x80000000u, 0, TILE_DEFAULT_GLOBAL_MASK, 13, false},
      {"mask 0x7FFFF ignores the mirror bit", 2u | TILE_MIRROR, 1, 0x7FFFF, 14, false},
      {"the mirror bit applies under the default mask", 2u | TILE_MIRROR, 1, TILE_DEFAULT_GLOBAL_MASK, 14, true},
      {"a masked-out index is an empty cell", 1, 0, 0x7FFFFFFE, -1, false},
      {"a tile index past the tileset draws nothing", 3, 0, TILE_DEFAULT_GLOBAL_MASK, -1, false},
      {"a huge tile index draws nothing", 0x7FFFF, 3, TILE_DEFAULT_GLOBAL_MASK, -1, false},
      {"a frame past the tileset's frames draws nothing", 1, 4, TILE_DEFAULT_GLOBAL_MASK, -1, false},
      {"a negative frame draws nothing", 2, -1, TILE_DEFAULT_GLOBAL_MASK, -1, false},
  };
  for (const Case& k : cases) {
    VertexBuilder_Flush();
    Tilemap_SetGlobalMask(k.globalMask);
    std::vector<uint32_t> cells{k.cell};
    TilemapElementData e = Map(ts, 1, 1, &cells);
    e.frame = k.frame;
    DrawTilemap(kView, nullptr, e, 0, 0, 0);
    const std::vector<Vert> v = Pending();
    if (k.imageTile < 0) {
      EXPECT_TRUE(v.empty()) << k.what;
      continue;
    }
    ASSERT_EQ(v.size(), 6u) << k.what;
    const float left = (k.imageTile % 8) * tileU;
    EXPECT_FLOAT_EQ(v[0].u, k.mirrored ? left + tileU : left) << k.what;
    EXPECT_FLOAT_EQ(v[0].v, (k.imageTile / 8) * 0.25f) << k.what;
  }
}

TEST_F(Tilemaps, DrawTileTakesTheFrameRemainderAndTheDrawColour) {
  const int32_t ts = AddTileset(4, {0, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16});
  GR_Draw_SetColour(0x00FF00);
  GR_Draw_SetAlpha(0.5f);
  struct Case {
    uint32_t cell;
    float frame;
    int32_t imageTile;
  };
  // Frame 5 of 4 is frame 1; frame -1 keeps its sign and shows the entry before the tile's first.
  const Case cases[] = {{2, 5, 14}, {2, -1, 12}, {2, 3.9f, 16}, {1, -5, 0}, {0, 0, -1}, {7, 0, -1}};
  for (const Case& k : cases) {
    VertexBuilder_Flush();
    DrawTile(kView, ts, k.cell, k.frame, 100, 200, 3);  // outside the cull rectangle: still drawn
    const std::vector<Vert> v = Pending();
    if (k.imageTile <= 0) {
      EXPECT_TRUE(v.empty()) << k.cell << " " << k.frame;
      continue;
    }
    ASSERT_EQ(v.size(), 6u) << k.cell << " " << k.frame;
    EXPECT_FLOAT_EQ(v[0].u, (k.imageTile % 8) * (8 / 64.0f)) << k.frame;
    EXPECT_EQ(v[0].x, 100.0f);
    EXPECT_EQ(v[5].y, 208.0f);
    EXPECT_EQ(v[0].colour, g_DrawState.colour);
    EXPECT_EQ(v[0].colour >> 24, 127u);
  }
  EXPECT_TRUE(Background_Get(99) == nullptr);
  DrawTile(kView, 99, 1, 0, 0, 0, 0);  // no such tileset
  EXPECT_EQ(g_VertexBatch.count, 0);
}

// A trimmed page entry takes the general path: every cell is drawn, also those outside the view.
TEST_F(Tilemaps, TrimmedPagesDrawEveryCellThroughPartDrawing) {
  const int32_t page = GR_Texture_CreateBlank(128, 64, GPU_FORMAT_RGBA8);
  auto* b = new CBackground();
  static TPageEntry entry{0, 0, 64, 32, 2, 0, 62, 32, 64, 32, 0};
  entry.tp = static_cast<int16_t>(page);
  b->pageEntry = &entry;
  b->width = 64;
  b->height = 32;
  b->tile_width = b->tile_height = 8;
  b->tile_columns = 8;
  b->frame_count = 1;
  b->tile_count = 4;
  static const uint32_t table[4] = {0, 1, 2, 3};
  b->frameTable = reinterpret_cast<const uint8_t*>(table);
  const int32_t ts = Background_Add(b, "trimmed");
  std::vector<uint32_t> cells{1, 0, 2, 3};
  const TileCullRect view{0, 0, 8, 8};
  DrawTilemap(view, nullptr, Map(ts, 4, 1, &cells), 0, 0, 0);
  EXPECT_EQ(Tilemap_LastVisitedCells(), 4);
  EXPECT_EQ(g_VertexBatch.count, 3 * 6);
  b->pageEntry = nullptr;  // static: not the record's to free
}

}  // namespace
