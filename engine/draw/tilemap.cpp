// Tilemap and tile drawing over the vertex batch and the tileset's part drawing.
#include "engine/draw/tilemap.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/draw/background.h"
#include "engine/draw/draw_state.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"

namespace {

using V24 = VertexPCT;
static_assert(sizeof(V24) == VF_TEXTURED);

uint32_t s_GlobalMask = TILE_DEFAULT_GLOBAL_MASK;
int64_t s_Visited = 0;

// Truncation toward zero that stays finite for any float a script or file can give.
int64_t Trunc(double v) {
  if (!(v == v)) return 0;
  if (v > 1e15) return static_cast<int64_t>(1e15);
  if (v < -1e15) return static_cast<int64_t>(-1e15);
  return static_cast<int64_t>(v);
}

// Where a tileset's image tiles lie in its texture. whole: the image sits uncropped in one
// texture, so tile k's coordinates follow from a step per column and row.
struct TileSource {
  CTexture* texture = nullptr;
  bool whole = false;
  float uBorder = 0, vBorder = 0, uSize = 0, vSize = 0, uStep = 0, vStep = 0, uBase = 0, vBase = 0;
  float xStretch = 1, yStretch = 1;
};

bool SourceOf(const CBackground& b, TileSource* s) {
  if (!b.IsTileset()) return false;
  const BackgroundTexture t = b.GetTexture();
  if (!t.entry) {
    s->texture = GR_Texture_Get(t.id);
    if (!s->texture || b.width <= 0 || b.height <= 0) return false;
    const float w = static_cast<float>(b.width), h = static_cast<float>(b.height);
    s->whole = true;
    s->uBorder = b.tile_horizontal_separator / w;
    s->vBorder = b.tile_vertical_separator / h;
    s->uSize = b.tile_width / w;
    s->vSize = b.tile_height / h;
    s->uStep = 2 * s->uBorder + s->uSize;
    s->vStep = 2 * s->vBorder + s->vSize;
    s->uBase = s->uBorder;
    s->vBase = s->vBorder;
    return true;
  }
  TPageEntry e;
  std::memcpy(&e, t.entry, sizeof e);  // entries lie unaligned in the data image
  s->texture = GR_Texture_Get(e.tp);
  if (!s->texture || e.cropWidth <= 0 || e.cropHeight <= 0) return false;
  // Page texels per image pixel: the region against its drawn size. (Against the untrimmed size
  // a trimmed page would shrink every tile by the share trimmed away.)
  s->xStretch = static_cast<float>(e.w) / e.cropWidth;
  s->yStretch = static_cast<float>(e.h) / e.cropHeight;
  s->whole = e.xOffset == 0 && e.yOffset == 0 && e.cropWidth == e.originalWidth && e.cropHeight == e.originalHeight;
  if (!s->whole) return true;
  const float txw = s->texture->texelWidth, txh = s->texture->texelHeight;
  s->uBorder = b.tile_horizontal_separator * txw * s->xStretch;
  s->vBorder = b.tile_vertical_separator * txh * s->yStretch;
  s->uSize = b.tile_width * txw * s->xStretch;
  s->vSize = b.tile_height * txh * s->yStretch;
  s->uStep = 2 * s->uBorder + s->uSize;
  s->vStep = 2 * s->vBorder + s->vSize;
  s->uBase = e.x * txw + s->uBorder;
  s->vBase = e.y * txh + s->vBorder;
  return true;
}

uint32_t CellAt(const uint32_t* cells, int64_t index) {
  uint32_t c;
  std::memcpy(&c, cells + index, 4);
  return c;
}

// One tile's six vertices: top-left, top-right, bottom-left, bottom-left, top-right, bottom-right.
void WriteTile(V24* v, const TileSource& s, const CBackground& b, uint32_t k, uint32_t cell, float left, float top,
               float z, uint32_t colour) {
  const int64_t columns = b.tile_columns;
  const float lu = static_cast<float>(static_cast<int64_t>(k) % columns) * s.uStep + s.uBase;
  const float tv = static_cast<float>(static_cast<int64_t>(k) / columns) * s.vStep + s.vBase;
  float uv[8];
  Tile_CornerUVs(lu, tv, lu + s.uSize, tv + s.vSize, cell, uv);
  const float right = left + static_cast<float>(b.tile_width), bottom = top + static_cast<float>(b.tile_height);
  const float xy[8] = {left, top, right, top, left, bottom, right, bottom};
  static const int kOrder[6] = {0, 1, 2, 2, 1, 3};
  for (int i = 0; i < 6; ++i) {
    const int c = kOrder[i];
    v[i] = V24{uv[2 * c], uv[2 * c + 1], colour, xy[2 * c], xy[2 * c + 1], z};
  }
}

// One tile through the tileset's part drawing, turned and mirrored about its cell.
void DrawTileGeneral(CBackground& b, const TileSource& s, uint32_t k, uint32_t cell, float x, float y, uint32_t colour,
                     float alpha) {
  const float tw = static_cast<float>(b.tile_width), th = static_cast<float>(b.tile_height);
  const float hw = tw / 2, hh = th / 2;
  const float mirror = (cell & TILE_MIRROR) ? 1.0f : 0.0f, flip = (cell & TILE_FLIP) ? 1.0f : 0.0f;
  const bool rotate = (cell & TILE_ROTATE) != 0;
  const float sx = 1 - 2 * mirror, sy = 1 - 2 * flip;
  float ox = hw - sx * hw, oy;
  if (!rotate) {
    oy = hh - hh * sy;
  } else {
    oy = ox;
    ox = hh + sy * hh;
  }
  const float bx = static_cast<float>(b.tile_horizontal_separator), by = static_cast<float>(b.tile_vertical_separator);
  const int64_t columns = b.tile_columns;
  const float left = (2 * bx * s.xStretch + tw * s.xStretch) * static_cast<float>(static_cast<int64_t>(k) % columns) +
                     bx * s.xStretch;
  const float top = (2 * by * s.yStretch + th * s.yStretch) * static_cast<float>(static_cast<int64_t>(k) / columns) +
                    by * s.yStretch;
  b.DrawPart(left, top, tw * s.xStretch, th * s.yStretch, x + ox, y + oy, sx / s.xStretch, sy / s.yStretch,
             rotate ? -90.0f : 0.0f, colour, colour, colour, colour, alpha);
}

}  // namespace

uint32_t Tilemap_GetGlobalMask() { return s_GlobalMask; }
void Tilemap_SetGlobalMask(uint32_t mask) { s_GlobalMask = mask; }
int64_t Tilemap_LastVisitedCells() { return s_Visited; }

void Tile_CornerUVs(float left, float top, float right, float bottom, uint32_t cell, float out[8]) {
  float a = left, b = right, c = top, d = bottom;
  if (cell & TILE_MIRROR) std::swap(a, b);
  if (cell & TILE_FLIP) std::swap(c, d);
  if (!(cell & TILE_ROTATE)) {
    const float r[8] = {a, c, b, c, a, d, b, d};
    std::memcpy(out, r, sizeof r);
  } else {
    const float r[8] = {a, d, a, c, b, d, b, c};
    std::memcpy(out, r, sizeof r);
  }
}

void DrawTilemap(const TileCullRect& rect, const TilemapLayerOffset* layer, const TilemapElementData& element,
                 float x, float y, float depth) {
  s_Visited = 0;
  if (layer) {
    x = element.x + layer->x;
    y = element.y + layer->y;
    depth = GR_GetDrawDepth();
  }
  CBackground* b = Background_Get(element.tileset);
  TileSource s;
  if (!b || !element.cells || element.width <= 0 || element.height <= 0 || !SourceOf(*b, &s)) return;
  // The animation frame picks a column of the frame table; one outside the tileset's frames
  // would read another tile's entries.
  const int64_t frame = Trunc(element.frame);
  if (frame < 0 || frame >= b->frame_count) return;
  const uint32_t mask = element.mask & s_GlobalMask;
  const int64_t tw = b->tile_width, th = b->tile_height;

  if (!s.whole) {
    for (int64_t row = 0; row < element.height; ++row) {
      for (int64_t col = 0; col < element.width; ++col) {
        ++s_Visited;
        const uint32_t cell = CellAt(element.cells, row * element.width + col) & mask;
        if (!(cell & TILE_INDEX_MASK)) continue;
        const uint32_t k = b->FrameTile(cell & TILE_INDEX_MASK, frame);
        if (!k) continue;
        DrawTileGeneral(*b, s, k, cell, static_cast<float>(col * tw) + x, static_cast<float>(row * th) + y, 0xFFFFFFFF,
                        1.0f);
      }
    }
    return;
  }

  const int64_t X = Trunc(x), Y = Trunc(y);
  const int64_t firstCol = std::max<int64_t>(0, Trunc((rect.left - static_cast<double>(X)) / tw));
  const int64_t endCol = std::min<int64_t>(element.width, Trunc((rect.right - static_cast<double>(X) + tw) / tw));
  const int64_t firstRow = std::max<int64_t>(0, Trunc((rect.top - static_cast<double>(Y)) / th));
  const int64_t endRow = std::min<int64_t>(element.height, Trunc((rect.bottom - static_cast<double>(Y) + th) / th));
  if (firstRow >= endRow || firstCol >= endCol) return;
  int64_t remaining = (endRow - firstRow) * (endCol - firstCol);
  CDeviceTexture* device = s.texture->device;
  V24* out = nullptr;
  int64_t reserved = 0;  // tiles of the current reservation not yet written
  for (int64_t row = firstRow; row < endRow; ++row) {
    for (int64_t col = firstCol; col < endCol; ++col, --remaining) {
      ++s_Visited;
      const uint32_t cell = CellAt(element.cells, row * element.width + col) & mask;
      if (!(cell & TILE_INDEX_MASK)) continue;
      const uint32_t k = b->FrameTile(cell & TILE_INDEX_MASK, frame);
      if (!k) continue;
      if (reserved == 0) {
        const int64_t n = std::min<int64_t>(remaining, TILEMAP_TILES_PER_RUN);
        out = static_cast<V24*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, device, VF_TEXTURED, static_cast<int32_t>(n * 6)));
        if (!out) return;
        reserved = n;
      }
      WriteTile(out, s, *b, k, cell, static_cast<float>(col * tw) + x, static_cast<float>(row * th) + y, depth,
                0xFFFFFFFF);
      out += 6;
      --reserved;
    }
  }
  if (reserved > 0) VertexBuilder_UnallocVerts(static_cast<int32_t>(reserved * 6));
}

void DrawTile(const TileCullRect& rect, int32_t tileset, uint32_t cell, float frame, float x, float y, float depth) {
  (void)rect;
  CBackground* b = Background_Get(tileset);
  TileSource s;
  if (!b || b->frame_count <= 0 || !SourceOf(*b, &s)) return;
  const int64_t f = Trunc(frame) % b->frame_count;  // keeps the frame's sign
  if (s.whole) {
    if (!(cell & TILE_INDEX_MASK)) return;
    const uint32_t k = b->FrameTile(cell & TILE_INDEX_MASK, f);
    if (!k) return;
    auto* v = static_cast<V24*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, s.texture->device, VF_TEXTURED, 6));
    if (v) WriteTile(v, s, *b, k, cell, x, y, depth, g_DrawState.colour);
    return;
  }
  cell &= s_GlobalMask;
  if (!(cell & TILE_INDEX_MASK)) return;
  const uint32_t k = b->FrameTile(cell & TILE_INDEX_MASK, f);
  if (!k) return;
  DrawTileGeneral(*b, s, k, cell, x, y, g_DrawState.colour & 0xFFFFFF, static_cast<float>(g_DrawState.alpha) / 255.0f);
}
