// The tileset_get_info struct.
#include "engine/sprites/tileset_info.h"

#include <string>

#include "engine/core/array.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/vm_call.h"

namespace {

// A tile is animated when its row starts with a tile and names another tile than itself.
bool Animated(const int32_t* row, int32_t count, int32_t tile) {
  if (count <= 0 || row[0] == 0) return false;
  for (int32_t i = 0; i < count; ++i)
    if (row[i] != 0 && row[i] != tile) return true;
  return false;
}

}  // namespace

void Tileset_MakeInfo(const TilesetDescription& t, RValue* out) {
  RValueNewStruct(out);
  KXObjectBase* o = out->pObj;
  o->AddReal("width", t.width, 0);
  o->AddReal("height", t.height, 0);
  o->AddReal("texture", t.texture, 0);
  o->AddReal("tile_width", t.tileWidth, 0);
  o->AddReal("tile_height", t.tileHeight, 0);
  o->AddReal("tile_horizontal_separator", t.tileHorizontalSeparator, 0);
  o->AddReal("tile_vertical_separator", t.tileVerticalSeparator, 0);
  o->AddReal("tile_columns", t.tileColumns, 0);
  o->AddReal("tile_count", t.tileCount, 0);
  o->AddReal("frame_count", t.frameCount, 0);
  o->AddReal("frame_length_ms", static_cast<double>(t.frameLength) / 1000.0, 0);
  RValue frames{};
  RValueNewStruct(&frames);
  for (int32_t tile = 0; t.frames && tile < t.tileCount; ++tile) {
    const int32_t* row = t.frames + static_cast<int64_t>(tile) * t.frameCount;
    if (!Animated(row, t.frameCount, tile)) continue;
    int32_t n = 0;
    while (n < t.frameCount && row[n] != 0) ++n;
    RValue list{};
    list.kind = RVK_ARRAY;
    list.pArray = Array_CreateEmpty();
    if (Array_SetLength(list.pArray, n))
      for (int32_t i = 0; i < n; ++i) RValueFromReal(&list.pArray->items[i], row[i]);
    frames.pObj->AddRValue(std::to_string(tile).c_str(), &list, 0);
    RValueDestroy(&list);
  }
  o->AddRValue("frames", &frames, 0);
  RValueDestroy(&frames);
}
