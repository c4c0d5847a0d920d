// The layer built-ins and the registrar of every layer, element, tile and tilemap built-in.
#pragma once
#include <cstdint>

#include "engine/core/tsl_function.h"

struct CLayerTilemapElement;

// What the tile built-ins ask of tile sets and tilemap drawing; filled in by the subsystem that
// draws them. Without it no tile set exists and draw_tilemap draws nothing.
struct LayerTilesetSeam {
  // The tile set's tile size in pixels and its tile count; false for no such tile set.
  bool (*tilesetInfo)(int32_t tileset, int32_t* tileWidth, int32_t* tileHeight, int32_t* tileCount);
  void (*drawTile)(int32_t tileset, int32_t tileData, int32_t frame, float x, float y, float depth);
  void (*drawTilemap)(const CLayerTilemapElement* tilemap, float x, float y, float depth);
};
extern const LayerTilesetSeam* g_LayerTilesetSeam;

// Built-ins of other subsystems that register among the layer names (the tile-set queries);
// an entry left null registers a built-in that raises "<name>: <service> is not available".
struct LayerForeignBuiltins {
  TSLBuiltinFn tilesetGetTexture;
  TSLBuiltinFn tilesetGetUvs;
  TSLBuiltinFn tilesetGetName;
  TSLBuiltinFn tilesetGetInfo;
};
extern LayerForeignBuiltins g_LayerForeignBuiltins;

// The 184 names in their fixed order.
void Layer_RegisterBuiltins();
// The names and registered argument counts, for checks.
struct LayerBuiltinName {
  const char* name;
  int32_t argumentCount;
};
const LayerBuiltinName* Layer_BuiltinNames(int32_t* count);
