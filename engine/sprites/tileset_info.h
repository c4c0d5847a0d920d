// The struct tileset_get_info answers, made from what the background table knows of a
// tileset. The built-in itself is registered with the layer built-ins once the tileset table
// (BGND) is read; this is the part that does not depend on it.
#pragma once
#include <cstdint>

struct RValue;

struct TilesetDescription {
  int32_t width = 0;   // the tileset image
  int32_t height = 0;
  int32_t texture = -1;  // its page entry's texture, else its own
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  int32_t tileHorizontalSeparator = 0;
  int32_t tileVerticalSeparator = 0;
  int32_t tileColumns = 0;
  int32_t tileCount = 0;
  int32_t frameCount = 0;
  int64_t frameLength = 0;  // as stored: microseconds
  // tileCount rows of frameCount tile indices; null when the tileset has no frame table.
  const int32_t* frames = nullptr;
};

// out (fresh storage) becomes a new plain struct with the tileset's members and "frames": one
// member per animated tile, named by its index, holding its frame tiles up to the first 0.
void Tileset_MakeInfo(const TilesetDescription& tileset, RValue* out);
