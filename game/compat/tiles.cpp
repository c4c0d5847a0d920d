// Tiles of older engine versions as legacy tile elements on room layers: a tile's depth is its
// layer's depth, its id the element's id.
#include <utility>

#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

constexpr double kTileElement = 7;

// Entry k of the tile's region, 0 when the id has none.
Value RegionEntry(const Value& region, int32_t k) {
  if (!region.is_array() || region.length() == 0) return 0;
  return region[k];
}

}  // namespace

KIT_SCRIPT(tile_add) {
  Value layer = -1;
  const Value layers = call(B<"layer_get_all">);
  const Value count = call(B<"array_length">, layers);
  for (Value i = 0; i < count; i += 1) {
    if (call(B<"layer_get_depth">, layers[i.i32()]) == arg(7)) {
      layer = layers[i.i32()];
      break;
    }
  }
  if (layer == -1) layer = call(B<"layer_create">, arg(7));
  return call(B<"layer_tile_create">, layer, arg(5), arg(6), arg(0), arg(1), arg(2), arg(3), arg(4));
}

KIT_SCRIPT(tile_exists) { return call(B<"layer_tile_exists">, arg(0)); }

KIT_SCRIPT(tile_get_height) { return RegionEntry(call(B<"layer_tile_get_region">, arg(0)), 3); }

KIT_SCRIPT(tile_layer_find) {
  const Value& depth = arg(0);
  const Value& x = arg(1);
  const Value& y = arg(2);
  const Value layers = call(B<"layer_get_all">);
  const Value count = call(B<"array_length">, layers);
  for (Value i = 0; i < count; i += 1) {
    const Value layer = layers[i.i32()];
    if (!(call(B<"layer_get_depth">, layer) == depth)) continue;
    const Value elements = call(B<"layer_get_all_elements">, layer);
    const Value n = call(B<"array_length">, elements);
    for (Value j = 0; j < n; j += 1) {
      const Value tile = elements[j.i32()];
      if (!(call(B<"layer_get_element_type">, tile) == kTileElement)) continue;
      const Value xs = call(B<"layer_tile_get_xscale">, tile);
      const Value ys = call(B<"layer_tile_get_yscale">, tile);
      if (xs >= 0 && ys >= 0) {
        const Value tx = call(B<"layer_tile_get_x">, tile);
        if (x < tx) continue;
        const Value ty = call(B<"layer_tile_get_y">, tile);
        if (y < ty) continue;
        const Value region = call(B<"layer_tile_get_region">, tile);
        if (!(x < tx + xs * region[2])) continue;
        if (y < ty + ys * region[3]) return tile;
        continue;
      }
      // A negative scale stretches the tile to the left of, or above, its position.
      const Value region = call(B<"layer_tile_get_region">, tile);
      Value x1 = call(B<"layer_tile_get_x">, tile);
      Value x2 = x1 + xs * region[2];
      if (x1 > x2) std::swap(x1, x2);
      if (!(x1 <= x && x < x2)) continue;
      Value y1 = call(B<"layer_tile_get_y">, tile);
      Value y2 = y1 + ys * region[3];
      if (y1 > y2) std::swap(y1, y2);
      if (y1 <= y && y < y2) return tile;
    }
  }
  return -1;
}

KIT_SCRIPT(tile_layer_delete) {
  const Value layers = call(B<"layer_get_all">);
  const Value count = call(B<"array_length">, layers);
  for (Value i = 0; i < count; i += 1) {
    const Value layer = layers[i.i32()];
    if (!(call(B<"layer_get_depth">, layer) == arg(0))) continue;
    const Value elements = call(B<"layer_get_all_elements">, layer);
    const Value n = call(B<"array_length">, elements);
    for (Value j = 0; j < n; j += 1) {
      const Value e = elements[j.i32()];
      if (call(B<"layer_get_element_type">, e) == kTileElement) call(B<"layer_tile_destroy">, e);
    }
  }
  return {};
}

KIT_SCRIPT(tile_layer_shift) {
  const Value layers = call(B<"layer_get_all">);
  const Value count = call(B<"array_length">, layers);
  for (Value i = 0; i < count; i += 1) {
    const Value layer = layers[i.i32()];
    if (!(call(B<"layer_get_depth">, layer) == arg(0))) continue;
    const Value elements = call(B<"layer_get_all_elements">, layer);
    const Value n = call(B<"array_length">, elements);
    for (Value j = 0; j < n; j += 1) {
      const Value e = elements[j.i32()];
      if (!(call(B<"layer_get_element_type">, e) == kTileElement)) continue;
      call(B<"layer_tile_x">, e, call(B<"layer_tile_get_x">, e) + arg(1));
      call(B<"layer_tile_y">, e, call(B<"layer_tile_get_y">, e) + arg(2));
    }
  }
  return {};
}

KIT_GLOBAL_SCRIPT(tile_add) { bind_function(kit::var<"tile_add">, kit::script<"tile_add">); }
KIT_GLOBAL_SCRIPT(tile_exists) { bind_function(kit::var<"tile_exists">, kit::script<"tile_exists">); }
KIT_GLOBAL_SCRIPT(tile_get_height) { bind_function(kit::var<"tile_get_height">, kit::script<"tile_get_height">); }
KIT_GLOBAL_SCRIPT(tile_layer_find) { bind_function(kit::var<"tile_layer_find">, kit::script<"tile_layer_find">); }
KIT_GLOBAL_SCRIPT(tile_layer_delete) {
  bind_function(kit::var<"tile_layer_delete">, kit::script<"tile_layer_delete">);
}
KIT_GLOBAL_SCRIPT(tile_layer_shift) { bind_function(kit::var<"tile_layer_shift">, kit::script<"tile_layer_shift">); }

KIT_SCRIPT(tile_get_background) { return call(B<"layer_tile_get_sprite">, arg(0)); }
KIT_SCRIPT(tile_get_left) { return RegionEntry(call(B<"layer_tile_get_region">, arg(0)), 0); }
KIT_SCRIPT(tile_get_top) { return RegionEntry(call(B<"layer_tile_get_region">, arg(0)), 1); }
KIT_SCRIPT(tile_get_width) { return RegionEntry(call(B<"layer_tile_get_region">, arg(0)), 2); }

KIT_SCRIPT(tile_set_scale) {
  call(B<"layer_tile_xscale">, arg(0), arg(1));
  call(B<"layer_tile_yscale">, arg(0), arg(2));
  return {};
}

KIT_GLOBAL_SCRIPT(tile_get_background) {
  bind_function(kit::var<"tile_get_background">, kit::script<"tile_get_background">);
}
KIT_GLOBAL_SCRIPT(tile_get_left) { bind_function(kit::var<"tile_get_left">, kit::script<"tile_get_left">); }
KIT_GLOBAL_SCRIPT(tile_get_top) { bind_function(kit::var<"tile_get_top">, kit::script<"tile_get_top">); }
KIT_GLOBAL_SCRIPT(tile_get_width) { bind_function(kit::var<"tile_get_width">, kit::script<"tile_get_width">); }
KIT_GLOBAL_SCRIPT(tile_set_scale) { bind_function(kit::var<"tile_set_scale">, kit::script<"tile_set_scale">); }
