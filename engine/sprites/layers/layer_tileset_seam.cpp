// Tile sets for the tile and tilemap built-ins: the background table's tilesets, their drawing
// through the tilemap code, and the four tile-set queries registered among the layer names.
#include <cstddef>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/rvalue.h"
#include "engine/draw/background.h"
#include "engine/draw/room_draw.h"
#include "engine/draw/tilemap.h"
#include "engine/draw/tileset_builtins.h"
#include "engine/gpu/texture_table.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_builtins.h"
#include "engine/sprites/layers/layer_tileset_seam.h"
#include "engine/sprites/tileset_info.h"

namespace {

const CBackground* Tileset(int32_t index) {
  const CBackground* b = Background_Exists(index) ? Background_Get(index) : nullptr;
  return b && b->IsTileset() ? b : nullptr;
}

bool TilesetInfo(int32_t tileset, int32_t* tileWidth, int32_t* tileHeight, int32_t* tileCount) {
  const CBackground* b = Tileset(tileset);
  if (!b) return false;
  *tileWidth = b->tile_width;
  *tileHeight = b->tile_height;
  *tileCount = b->tile_count;
  return true;
}

// Script drawing culls against the view being drawn.
TileCullRect Cull() {
  const float* c = g_RoomDraw.cull;
  return TileCullRect{c[0], c[1], c[2], c[3]};
}

void DrawOneTile(int32_t tileset, int32_t tileData, int32_t frame, float x, float y, float depth) {
  DrawTile(Cull(), tileset, static_cast<uint32_t>(tileData), static_cast<float>(frame), x, y, GR_ClampDepth(depth));
}

void DrawOneTilemap(const CLayerTilemapElement* map, float x, float y, float depth) {
  const TilemapElementData data{map->tileset, map->x, map->y, map->width, map->height, map->frame, map->cells, map->mask};
  DrawTilemap(Cull(), nullptr, data, x, y, GR_ClampDepth(depth));
}

void F_TilesetGetName(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueSetString(&result, Background_GetName(argc > 0 ? Arg_GetInt32(args, 0) : -1));
}

void F_TilesetGetInfo(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  const CBackground* b = Tileset(argc > 0 ? Arg_GetInt32(args, 0) : -1);
  if (!b) return;
  TilesetDescription d;
  d.width = b->width;
  d.height = b->height;
  d.texture = b->pageEntry ? b->pageEntry->tp : b->texture;
  d.tileWidth = b->tile_width;
  d.tileHeight = b->tile_height;
  d.tileHorizontalSeparator = b->tile_horizontal_separator;
  d.tileVerticalSeparator = b->tile_vertical_separator;
  d.tileColumns = b->tile_columns;
  d.tileCount = b->tile_count;
  d.frameCount = b->frame_count;
  d.frameLength = b->frameLength;
  // The frame table lies unaligned in the image: read it through the checked accessor.
  std::vector<int32_t> frames;
  if (b->frameTable && b->tile_count > 0 && b->frame_count > 0) {
    frames.resize(static_cast<size_t>(b->tile_count) * b->frame_count);
    for (int64_t t = 0; t < b->tile_count; ++t)
      for (int64_t f = 0; f < b->frame_count; ++f)
        frames[static_cast<size_t>(t * b->frame_count + f)] = static_cast<int32_t>(b->FrameTile(t, f));
    d.frames = frames.data();
  }
  Tileset_MakeInfo(d, &result);
}

const LayerTilesetSeam kTilesets{TilesetInfo, DrawOneTile, DrawOneTilemap};

}  // namespace

void LayerTilesets_Install() {
  if (!g_LayerTilesetSeam) g_LayerTilesetSeam = &kTilesets;  // a test's own tile sets stay
  g_LayerForeignBuiltins = LayerForeignBuiltins{F_TilesetGetTexture, F_TilesetGetUvs, F_TilesetGetName, F_TilesetGetInfo};
}

void LayerTilesets_Uninstall() {
  if (g_LayerTilesetSeam == &kTilesets) g_LayerTilesetSeam = nullptr;
  g_LayerForeignBuiltins = LayerForeignBuiltins{};
}
