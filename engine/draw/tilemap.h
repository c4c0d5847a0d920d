// Tilemap and tile drawing: a grid of tile cells drawn from a tileset, straight into the vertex
// batch when the tileset's image sits whole in its page, else tile by tile through the
// tileset's part drawing.
#pragma once
#include <cstdint>

class CBackground;

// Tile cell bits.
constexpr uint32_t TILE_INDEX_MASK = 0x7FFFF;
constexpr uint32_t TILE_MIRROR = 1u << 28;
constexpr uint32_t TILE_FLIP = 1u << 29;
constexpr uint32_t TILE_ROTATE = 1u << 30;
constexpr uint32_t TILE_DEFAULT_GLOBAL_MASK = 0x7FFFFFFF;
// Tiles one reservation of the batch holds (16384 vertices, six a tile).
constexpr int32_t TILEMAP_TILES_PER_RUN = 16384 / 6;

// The region of the room that is drawn; cells outside it are skipped on the fast path.
struct TileCullRect {
  float left, top, right, bottom;
};

// What drawing reads of a tilemap element: its tileset, position, size in cells, animation
// frame, cells (width x height, row order; read with unaligned loads) and mask.
struct TilemapElementData {
  int32_t tileset = -1;
  float x = 0.0f, y = 0.0f;
  int32_t width = 0, height = 0;
  float frame = 0.0f;
  const uint32_t* cells = nullptr;
  uint32_t mask = TILE_DEFAULT_GLOBAL_MASK;
};

// A layer's offsets, for an element drawn from the layer walk.
struct TilemapLayerOffset {
  float x, y;
};

// The global tile mask every cell is ANDed with (0x7FFFFFFF at start).
uint32_t Tilemap_GetGlobalMask();
void Tilemap_SetGlobalMask(uint32_t mask);

// With a layer the element is drawn at its position plus the layer's offsets at the current
// drawing depth; without one at (x, y) and depth as given.
void DrawTilemap(const TileCullRect& rect, const TilemapLayerOffset* layer, const TilemapElementData& element,
                 float x, float y, float depth);
// One cell at (x, y); the cull rectangle is not consulted.
void DrawTile(const TileCullRect& rect, int32_t tileset, uint32_t cell, float frame, float x, float y, float depth);

// The texture coordinates the fast path gives a tile's corners: top-left, top-right,
// bottom-left, bottom-right as (u, v) pairs, from the image tile's left/top/right/bottom
// coordinates and the cell's mirror, flip and rotate bits.
void Tile_CornerUVs(float left, float top, float right, float bottom, uint32_t cell, float out[8]);

// Cells the last DrawTilemap visited (for tests and the benchmark).
int64_t Tilemap_LastVisitedCells();
