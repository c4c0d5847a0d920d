// The built-ins of background, sprite, legacy tile and tilemap elements and of tile cells.
#include "engine/sprites/layers/layer_element_builtins.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/current_builtin.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/draw/tilemap.h"
#include "engine/lib/array_support.h"
#include "engine/platform/console.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_builtins.h"
#include "engine/sprites/layers/layer_manage.h"
#include "engine/sprites/sprite_table.h"

namespace {

#define EL_FN(name)                                                                                    \
  void name([[maybe_unused]] RValue& result, [[maybe_unused]] KXObjectBase* self,                     \
            [[maybe_unused]] KXObjectBase* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

constexpr uint32_t kIndexMask = 0x7FFFF;
constexpr uint32_t kMirror = 0x10000000, kFlip = 0x20000000, kRotate = 0x40000000;

void Real(RValue& r, double v) { RValueAssignReal(&r, v); }

// The built-in's own name, followed by the count message; true when the count differs.
bool WrongCount(int argc, int want, bool quoted = false) {
  if (argc == want) return false;
  if (quoted) Error_Raise("\"%s\"() - wrong number of arguments", Builtin_CurrentName());
  else Error_Raise("%s() - wrong number of arguments", Builtin_CurrentName());
  return true;
}

// The element of argument 0 when it is of that kind, in the target room.
template <typename T>
T* Element(const RValue* args, int32_t type) {
  CLayerElement* e = Layer_FindElement(Layer_GetTargetRoom(), Arg_GetInt32(args, 0));
  return e && e->type == type ? static_cast<T*>(e) : nullptr;
}

// Walks the layer's elements for the first with that id; true when it is of that kind.
bool FirstWithIdIs(const CLayer* l, int32_t id, int32_t type) {
  for (const CLayerElement* e = l->head; e; e = e->next)
    if (e->id == id) return e->type == type;
  return false;
}

// The first element whose name equals the text ignoring case; its id when of that kind, else -1.
int32_t NamedIdOf(const CLayer* l, const char* name, int32_t type) {
  if (!name) return -1;
  for (const CLayerElement* e = l->head; e; e = e->next)
    if (e->name && strcasecmp(e->name, name) == 0) return e->type == type ? e->id : -1;
  return -1;
}

// Adds a made element; it is set up only in the running room.
int32_t AddMade(CRoom* room, CLayer* layer, CLayerElement* e) {
  return Layer_AddElement(room, layer, e, room == Room_Current());
}

// A frame wrapped to the frame count of the sprite; unchanged without frames.
float WrapToSprite(float value, int32_t sprite) {
  const int32_t n = Sprite_GetFrameCount(sprite);
  if (n <= 0) return value;
  const float count = static_cast<float>(n);
  return std::fmod(std::fmod(value, count) + count, count);
}

void DestroyAnyKind(RValue& result, int argc, RValue* args) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  Layer_DestroyElement(Layer_GetTargetRoom(), Arg_GetInt32(args, 0), true, false);
}

// --- Backgrounds -------------------------------------------------------------------------------

LayerBackgroundData* Background(const RValue* args) {
  auto* e = Element<CLayerBackgroundElement>(args, LAYER_ELEMENT_BACKGROUND);
  return e ? e->data : nullptr;
}

EL_FN(F_BackgroundCreate) {
  Real(result, -1);
  if (WrongCount(argc, 2)) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* l = Layer_ArgToLayer(room, &args[0]);
  if (!l) {
    Error_Raise("layer_background_create() - could not find specified layer in current room");
    return;
  }
  auto* d = static_cast<LayerBackgroundData*>(VN_ALLOC_CLEAR(sizeof(LayerBackgroundData)));
  if (!d) return;
  *d = LayerBackgroundData{true, false, Arg_GetInt32(args, 1), false, false, 1.0f, 1.0f, false,
                           static_cast<int32_t>(0xFFFFFFFFu), 1.0f, 0.0f, 1.0f, 0};
  auto* e = static_cast<CLayerBackgroundElement*>(ElementPool_Take(LAYER_ELEMENT_BACKGROUND));
  e->data = d;
  Real(result, AddMade(room, l, e));
}

EL_FN(F_BackgroundDestroy) { DestroyAnyKind(result, argc, args); }

EL_FN(F_BackgroundExists) {
  Real(result, 0);
  if (WrongCount(argc, 2)) return;
  if (CLayer* l = Layer_ArgToLayer(Layer_GetTargetRoom(), &args[0]))
    Real(result, FirstWithIdIs(l, Arg_GetInt32(args, 1), LAYER_ELEMENT_BACKGROUND) ? 1 : 0);
}

EL_FN(F_BackgroundGetId) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  CLayer* l = Layer_ArgToLayer(Layer_GetTargetRoom(), &args[0]);
  if (l && l->name) Real(result, NamedIdOf(l, l->name, LAYER_ELEMENT_BACKGROUND));
}

template <bool LayerBackgroundData::*F>
EL_FN(F_BackgroundSetFlag) {
  Real(result, -1);
  if (WrongCount(argc, 2)) return;
  if (LayerBackgroundData* d = Background(args)) d->*F = Arg_GetBool(args, 1);
}
template <float LayerBackgroundData::*F>
EL_FN(F_BackgroundSetFloat) {
  Real(result, -1);
  if (WrongCount(argc, 2)) return;
  if (LayerBackgroundData* d = Background(args)) d->*F = Arg_GetFloat(args, 1);
}
template <int32_t LayerBackgroundData::*F>
EL_FN(F_BackgroundSetInt) {
  Real(result, -1);
  if (WrongCount(argc, 2)) return;
  if (LayerBackgroundData* d = Background(args)) d->*F = Arg_GetInt32(args, 1);
}
EL_FN(F_BackgroundIndex) {
  Real(result, -1);
  if (WrongCount(argc, 2)) return;
  if (LayerBackgroundData* d = Background(args)) d->imageIndex = WrapToSprite(Arg_GetFloat(args, 1), d->sprite);
}

template <bool LayerBackgroundData::*F, int Missing>
EL_FN(F_BackgroundGetFlag) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  Real(result, Missing);
  if (LayerBackgroundData* d = Background(args)) Real(result, d->*F ? 1 : 0);
}
template <float LayerBackgroundData::*F, int Missing>
EL_FN(F_BackgroundGetFloat) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  Real(result, Missing);
  if (LayerBackgroundData* d = Background(args)) Real(result, d->*F);
}
EL_FN(F_BackgroundGetSprite) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  if (LayerBackgroundData* d = Background(args)) Real(result, d->sprite);
}
EL_FN(F_BackgroundGetBlend) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  Real(result, 0);
  if (LayerBackgroundData* d = Background(args)) Real(result, static_cast<uint32_t>(d->blend));
}

// --- Sprites -----------------------------------------------------------------------------------

CLayerSpriteElement* Sprite(const RValue* args) { return Element<CLayerSpriteElement>(args, LAYER_ELEMENT_SPRITE); }

EL_FN(F_SpriteCreate) {
  Real(result, -1);
  if (WrongCount(argc, 4)) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* l = Layer_ArgToLayer(room, &args[0]);
  if (!l) {
    Error_Raise("layer_sprite_create() - could not find specified layer in current room\n");
    return;
  }
  auto* e = static_cast<CLayerSpriteElement*>(ElementPool_Take(LAYER_ELEMENT_SPRITE));
  e->sprite = Arg_GetInt32(args, 3);
  e->x = Arg_GetFloat(args, 1);
  e->y = Arg_GetFloat(args, 2);
  Real(result, AddMade(room, l, e));
}

EL_FN(F_SpriteDestroy) { DestroyAnyKind(result, argc, args); }

EL_FN(F_SpriteExists) {
  Real(result, 0);
  if (WrongCount(argc, 2)) return;
  if (CLayer* l = Layer_ArgToLayer(Layer_GetTargetRoom(), &args[0]))
    Real(result, FirstWithIdIs(l, Arg_GetInt32(args, 1), LAYER_ELEMENT_SPRITE) ? 1 : 0);
}

EL_FN(F_SpriteGetId) {
  Real(result, -1);
  if (WrongCount(argc, 2)) return;
  if (CLayer* l = Layer_ArgToLayer(Layer_GetTargetRoom(), &args[0]))
    Real(result, NamedIdOf(l, Arg_GetString(args, 1), LAYER_ELEMENT_SPRITE));
}

template <float CLayerSpriteElement::*F>
EL_FN(F_SpriteSetFloat) {
  Real(result, -1);
  if (WrongCount(argc, 2)) return;
  if (CLayerSpriteElement* e = Sprite(args)) e->*F = Arg_GetFloat(args, 1);
}
template <int32_t CLayerSpriteElement::*F>
EL_FN(F_SpriteSetInt) {
  Real(result, -1);
  if (WrongCount(argc, 2)) return;
  if (CLayerSpriteElement* e = Sprite(args)) e->*F = Arg_GetInt32(args, 1);
}
EL_FN(F_SpriteIndex) {
  Real(result, 0);
  if (WrongCount(argc, 2)) return;
  // Sprites timed by a sequence keep their frame position with the sequence runtime; until then
  // the frame is stored as given.
  if (CLayerSpriteElement* e = Sprite(args)) e->imageIndex = Arg_GetFloat(args, 1);
}
template <float CLayerSpriteElement::*F, int Missing>
EL_FN(F_SpriteGetFloat) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  Real(result, Missing);
  if (CLayerSpriteElement* e = Sprite(args)) Real(result, e->*F);
}
EL_FN(F_SpriteGetSprite) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  if (CLayerSpriteElement* e = Sprite(args)) Real(result, e->sprite);
}
EL_FN(F_SpriteGetBlend) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  Real(result, 0);
  if (CLayerSpriteElement* e = Sprite(args)) Real(result, static_cast<uint32_t>(e->blend));
}

// --- Legacy tiles ------------------------------------------------------------------------------

CLayerTileElement* Tile(const RValue* args) { return Element<CLayerTileElement>(args, LAYER_ELEMENT_TILE); }

EL_FN(F_TileCreate) {
  Real(result, -1);
  if (WrongCount(argc, 8)) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* l = Layer_ArgToLayer(room, &args[0]);
  if (!l) {
    g_DebugConsole->Output("layer_tile_create() - could not find specified layer in current room\n");
    return;
  }
  auto* e = static_cast<CLayerTileElement*>(ElementPool_Take(LAYER_ELEMENT_TILE));
  e->sprite = Arg_GetInt32(args, 3);
  e->x = Arg_GetFloat(args, 1);
  e->y = Arg_GetFloat(args, 2);
  e->left = Arg_GetInt32(args, 4);
  e->top = Arg_GetInt32(args, 5);
  e->width = Arg_GetInt32(args, 6);
  e->height = Arg_GetInt32(args, 7);
  e->visible = true;
  Real(result, AddMade(room, l, e));
}

EL_FN(F_TileDestroy) { DestroyAnyKind(result, argc, args); }

EL_FN(F_TileExists) {
  Real(result, 0);
  if (argc != 1 && argc != 2) {
    Error_Raise("layer_tile_exists() - takes one or two parameters");
    return;
  }
  CRoom* room = Layer_GetTargetRoom();
  if (argc == 1) {
    Real(result, Layer_FindElement(room, Arg_GetInt32(args, 0)) ? 1 : 0);
    return;
  }
  if (CLayer* l = Layer_ArgToLayer(room, &args[0]))
    Real(result, FirstWithIdIs(l, Arg_GetInt32(args, 1), LAYER_ELEMENT_TILE) ? 1 : 0);
}

template <float CLayerTileElement::*F>
EL_FN(F_TileSetFloat) {
  Real(result, -1);
  if (WrongCount(argc, 2, true)) return;
  if (CLayerTileElement* e = Tile(args)) e->*F = Arg_GetFloat(args, 1);
}
template <int32_t CLayerTileElement::*F>
EL_FN(F_TileSetInt) {
  Real(result, -1);
  if (WrongCount(argc, 2, true)) return;
  if (CLayerTileElement* e = Tile(args)) e->*F = Arg_GetInt32(args, 1);
}
EL_FN(F_TileVisible) {
  Real(result, -1);
  if (WrongCount(argc, 2, true)) return;
  // Anything but 0 shows it; NaN too.
  if (CLayerTileElement* e = Tile(args)) e->visible = !(Arg_GetFloat(args, 1) == 0.0f);
}
EL_FN(F_TileRegion) {
  Real(result, -1);
  if (WrongCount(argc, 5)) return;
  if (CLayerTileElement* e = Tile(args)) {
    e->left = Arg_GetInt32(args, 1);
    e->top = Arg_GetInt32(args, 2);
    e->width = Arg_GetInt32(args, 3);
    e->height = Arg_GetInt32(args, 4);
  }
}
EL_FN(F_TileGetRegion) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  CLayerTileElement* e = Tile(args);
  if (!e) return;
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(result);
  if (!a || !Array_SetLength(a, 4)) return;
  const int32_t v[4] = {e->left, e->top, e->width, e->height};
  for (int32_t i = 0; i < 4; ++i) RValueFromReal(&a->items[i], v[i]);
}
template <float CLayerTileElement::*F, int Missing>
EL_FN(F_TileGetFloat) {
  Real(result, -1);
  if (WrongCount(argc, 1, true)) return;
  Real(result, Missing);
  if (CLayerTileElement* e = Tile(args)) Real(result, e->*F);
}
EL_FN(F_TileGetSprite) {
  Real(result, -1);
  if (WrongCount(argc, 1, true)) return;
  if (CLayerTileElement* e = Tile(args)) Real(result, e->sprite);
}
EL_FN(F_TileGetVisible) {
  Real(result, -1);
  if (WrongCount(argc, 1, true)) return;
  Real(result, 0);
  if (CLayerTileElement* e = Tile(args)) Real(result, e->visible ? 1 : 0);
}
EL_FN(F_TileGetBlend) {
  Real(result, -1);
  if (WrongCount(argc, 1, true)) return;
  Real(result, 0);
  if (CLayerTileElement* e = Tile(args)) Real(result, static_cast<uint32_t>(e->blend));
}

// --- Tilemaps ----------------------------------------------------------------------------------

void NotFound() { g_DebugConsole->Output("%s() - couldn't find specified tilemap\n", Builtin_CurrentName()); }

// The tilemap of argument 0; with note, a miss writes the not-found line.
CLayerTilemapElement* Tilemap(const RValue* args, bool note) {
  auto* t = Element<CLayerTilemapElement>(args, LAYER_ELEMENT_TILEMAP);
  if (!t && note) NotFound();
  return t;
}

bool HasCells(const CLayerTilemapElement* t) { return t->cells && t->width > 0 && t->height > 0; }

// Raises "<name>() - tilemap element corrupted" for a tilemap without cells; true then.
bool Corrupted(const CLayerTilemapElement* t, const char* ending = "") {
  if (HasCells(t)) return false;
  Error_Raise("%s() - tilemap element corrupted%s", Builtin_CurrentName(), ending);
  return true;
}

struct TilesetInfo {
  int32_t tileWidth = 0, tileHeight = 0, tileCount = 0;
};

bool FindTileset(int32_t tileset, TilesetInfo* out) {
  const LayerTilesetSeam* s = g_LayerTilesetSeam;
  return s && s->tilesetInfo && s->tilesetInfo(tileset, &out->tileWidth, &out->tileHeight, &out->tileCount);
}

// The tile set of the tilemap, raising "<name>() - could not find tileset for this map" without.
bool NeedTileset(const CLayerTilemapElement* t, TilesetInfo* out, const char* ending = "") {
  if (FindTileset(t->tileset, out)) return true;
  Error_Raise("%s() - could not find tileset for this map%s", Builtin_CurrentName(), ending);
  return false;
}

// Cells that lie in the data-file image are shared by every copy of the room: a write first
// gives the tilemap cells of its own.
bool OwnCells(CLayerTilemapElement* t) {
  if (!t->cells || !IsStaticText(t->cells)) return t->cells != nullptr;
  const size_t bytes = static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * sizeof(uint32_t);
  auto* own = static_cast<uint32_t*>(VN_ALLOC(bytes));
  if (!own) return false;
  std::memcpy(own, t->cells, bytes);
  t->cells = own;
  return true;
}

// The cell under a room position, in single precision; false outside the map.
bool CellAt(const CLayerTilemapElement* t, const TilesetInfo& ts, float px, float py, int32_t* cx, int32_t* cy) {
  const float left = t->x + (t->layer ? t->layer->xOffset : 0.0f);
  const float top = t->y + (t->layer ? t->layer->yOffset : 0.0f);
  const auto spanW = static_cast<float>(static_cast<int64_t>(ts.tileWidth) * t->width);
  const auto spanH = static_cast<float>(static_cast<int64_t>(ts.tileHeight) * t->height);
  const float dx = px - left, dy = py - top;
  if (!(dx >= 0.0f) || dx >= spanW || !(dy >= 0.0f) || dy >= spanH || ts.tileWidth == 0 || ts.tileHeight == 0)
    return false;
  const float rw = 1.0f / static_cast<float>(ts.tileWidth), rh = 1.0f / static_cast<float>(ts.tileHeight);
  *cx = static_cast<int32_t>(std::floor(rw * dx));
  *cy = static_cast<int32_t>(std::floor(rh * dy));
  return true;
}

int32_t Clamp(int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; }

EL_FN(F_TilemapCreate) {
  Real(result, -1);
  if (WrongCount(argc, 6)) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* l = Layer_ArgToLayer(room, &args[0]);
  if (!l) {
    Error_Raise("layer_tilemap_create() - could not find specified layer in current room\n");
    return;
  }
  const int32_t tileset = Arg_GetInt32(args, 3);
  const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
  const int32_t w = Arg_GetInt32(args, 4), h = Arg_GetInt32(args, 5);
  uint32_t* cells = nullptr;
  if (w > 0 && h > 0) {
    // The product is checked before it sizes anything.
    const uint64_t count = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    if (count > static_cast<uint64_t>(INT32_MAX) / sizeof(uint32_t)) {
      g_DebugConsole->Output("Tilemap of %d x %d cells is too large\n", w, h);
      return;
    }
    cells = static_cast<uint32_t*>(VN_ALLOC_CLEAR(static_cast<size_t>(count) * sizeof(uint32_t)));
    if (!cells) return;
  }
  auto* e = static_cast<CLayerTilemapElement*>(ElementPool_Take(LAYER_ELEMENT_TILEMAP));
  e->tileset = tileset;
  e->x = x;
  e->y = y;
  e->width = w;
  e->height = h;
  e->cells = cells;
  Real(result, AddMade(room, l, e));
}

EL_FN(F_TilemapDestroy) { DestroyAnyKind(result, argc, args); }

EL_FN(F_TilemapExists) {
  Real(result, 0);
  if (WrongCount(argc, 2)) return;
  CLayer* l = Layer_ArgToLayer(Layer_GetTargetRoom(), &args[0]);
  if (!l) {
    g_DebugConsole->Output("layer_tilemap_exists() - specified tilemap not found\n");
    return;
  }
  Real(result, FirstWithIdIs(l, Arg_GetInt32(args, 1), LAYER_ELEMENT_TILEMAP) ? 1 : 0);
}

EL_FN(F_TilemapGetId) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  CLayer* l = Layer_ArgToLayer(Layer_GetTargetRoom(), &args[0]);
  if (!l) {
    g_DebugConsole->Output("layer_tilemap_get_id() - specified tilemap not found\n");
    return;
  }
  if (l->name) Real(result, NamedIdOf(l, l->name, LAYER_ELEMENT_TILEMAP));
}

EL_FN(F_TilemapTileset) {
  Real(result, -1);
  if (WrongCount(argc, 2)) return;
  if (CLayerTilemapElement* t = Tilemap(args, false)) t->tileset = Arg_GetInt32(args, 1);
}
template <float CLayerTilemapElement::*F>
EL_FN(F_TilemapSetFloat) {
  Real(result, -1);
  if (WrongCount(argc, 2)) return;
  if (CLayerTilemapElement* t = Tilemap(args, false)) t->*F = Arg_GetFloat(args, 1);
}
template <float CLayerTilemapElement::*F>
EL_FN(F_TilemapGetFloat) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  if (CLayerTilemapElement* t = Tilemap(args, false)) Real(result, t->*F);
}
template <int32_t CLayerTilemapElement::*F>
EL_FN(F_TilemapGetInt) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  if (CLayerTilemapElement* t = Tilemap(args, false)) Real(result, t->*F);
}
template <bool Width>
EL_FN(F_TilemapSetSize) {
  Real(result, -1);
  if (WrongCount(argc, 2)) return;
  CLayerTilemapElement* t = Tilemap(args, false);
  if (!t) return;
  const int32_t v = Arg_GetInt32(args, 1);
  // A size below 1 becomes 1, so an unchanged request is one that ends at the same size.
  if (Width) Tilemap_Resize(t, v, t->height < 1 ? 1 : t->height);
  else Tilemap_Resize(t, t->width < 1 ? 1 : t->width, v);
}
template <bool Width>
EL_FN(F_TilemapGetTileSize) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  CLayerTilemapElement* t = Tilemap(args, false);
  TilesetInfo ts;
  if (t && NeedTileset(t, &ts)) Real(result, Width ? ts.tileWidth : ts.tileHeight);
}

EL_FN(F_TilemapGet) {
  Real(result, -1);
  if (WrongCount(argc, 3)) return;
  CLayerTilemapElement* t = Tilemap(args, true);
  if (!t || Corrupted(t)) return;
  const int32_t cx = Arg_GetInt32(args, 1), cy = Arg_GetInt32(args, 2);
  if (cx < 0 || cy < 0 || cx >= t->width || cy >= t->height) return;
  Real(result, t->cells[static_cast<size_t>(cx) + static_cast<size_t>(cy) * static_cast<size_t>(t->width)]);
}

// The cell under (x, y) of arguments first and first + 1: -1 results and false outside.
bool PixelCell(CLayerTilemapElement* t, const RValue* args, int first, int32_t* cx, int32_t* cy,
               const char* ending = "") {
  TilesetInfo ts;
  if (!NeedTileset(t, &ts, ending)) return false;
  return CellAt(t, ts, Arg_GetFloat(args, first), Arg_GetFloat(args, first + 1), cx, cy);
}

EL_FN(F_TilemapGetAtPixel) {
  Real(result, -1);
  if (WrongCount(argc, 3)) return;
  CLayerTilemapElement* t = Tilemap(args, true);
  int32_t cx, cy;
  if (!t || Corrupted(t) || !PixelCell(t, args, 1, &cx, &cy)) return;
  cx = Clamp(cx, t->width - 1);
  cy = Clamp(cy, t->height - 1);
  Real(result, t->cells[static_cast<size_t>(cx) + static_cast<size_t>(cy) * static_cast<size_t>(t->width)]);
}

template <bool X>
EL_FN(F_TilemapCellAtPixel) {
  Real(result, -1);
  if (WrongCount(argc, 3)) return;
  CLayerTilemapElement* t = Tilemap(args, true);
  int32_t cx, cy;
  if (!t || Corrupted(t) || !PixelCell(t, args, 1, &cx, &cy)) return;
  Real(result, X ? cx : cy);
}

// The index test of a write: the masked index must name a tile of the set.
bool IndexFits(const CLayerTilemapElement* t, uint32_t data, int32_t tileCount) {
  const uint32_t index = data & t->mask & Tilemap_GetGlobalMask() & kIndexMask;
  return static_cast<int64_t>(index) < tileCount;
}

void StoreCell(CLayerTilemapElement* t, int32_t cx, int32_t cy, uint32_t data) {
  if (!OwnCells(t)) return;
  t->cells[static_cast<size_t>(cx) + static_cast<size_t>(cy) * static_cast<size_t>(t->width)] = data;
}

EL_FN(F_TilemapSet) {
  RValueAssignBool(&result, false);
  if (argc != 4) {
    Error_Raise("tilemap_set() - wrong number of arguments\n");
    return;
  }
  CLayerTilemapElement* t = Tilemap(args, true);
  if (!t) return;
  if (!HasCells(t)) {
    g_DebugConsole->Output("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    return;
  }
  const int32_t cx = Arg_GetInt32(args, 2), cy = Arg_GetInt32(args, 3);
  if (cx < 0 || cy < 0 || cx >= t->width || cy >= t->height) return;
  const auto data = static_cast<uint32_t>(Arg_GetInt32(args, 1));
  TilesetInfo ts;
  // Without a tile set the index is not tested.
  if (FindTileset(t->tileset, &ts) && !IndexFits(t, data, ts.tileCount)) {
    g_DebugConsole->Output("tilemap_set() - tile index outside tile set size\n");
    return;
  }
  StoreCell(t, cx, cy, data);
  RValueAssignBool(&result, true);
}

EL_FN(F_TilemapSetAtPixel) {
  RValueAssignBool(&result, false);
  if (WrongCount(argc, 4)) return;
  CLayerTilemapElement* t = Tilemap(args, true);
  if (!t || Corrupted(t, "\n")) return;
  TilesetInfo ts;
  if (!NeedTileset(t, &ts, "\n")) return;
  int32_t cx, cy;
  if (!CellAt(t, ts, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), &cx, &cy)) return;
  const auto data = static_cast<uint32_t>(Arg_GetInt32(args, 1));
  if (!IndexFits(t, data, ts.tileCount)) {
    g_DebugConsole->Output("tilemap_set_at_pixel() - tile index outside tile set count\n");
    return;
  }
  StoreCell(t, Clamp(cx, t->width - 1), Clamp(cy, t->height - 1), data);
  RValueAssignBool(&result, true);
}

EL_FN(F_TilemapClear) {
  Real(result, -1);
  if (WrongCount(argc, 2)) return;
  CLayerTilemapElement* t = Tilemap(args, false);
  if (!t || !t->layer || Corrupted(t) || !OwnCells(t)) return;
  const auto data = static_cast<uint32_t>(Arg_GetInt32(args, 1));
  std::fill_n(t->cells, static_cast<size_t>(t->width) * static_cast<size_t>(t->height), data);
}

EL_FN(F_TilemapGetFrame) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  if (CLayerTilemapElement* t = Tilemap(args, true)) Real(result, t->frame);
}
EL_FN(F_TilemapGetMask) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  if (CLayerTilemapElement* t = Tilemap(args, true)) Real(result, t->mask);
}
EL_FN(F_TilemapSetMask) {
  Real(result, -1);
  if (WrongCount(argc, 2)) return;
  if (CLayerTilemapElement* t = Tilemap(args, true)) t->mask = Arg_GetUInt32(args, 1);
}
EL_FN(F_TilemapGetGlobalMask) { Real(result, Tilemap_GetGlobalMask()); }
EL_FN(F_TilemapSetGlobalMask) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  Tilemap_SetGlobalMask(Arg_GetUInt32(args, 0));
}

// --- Tile cell words ---------------------------------------------------------------------------

uint32_t Word(const RValue* args) { return static_cast<uint32_t>(Arg_GetInt32(args, 0)); }
void Signed(RValue& result, uint32_t word) { Real(result, static_cast<int32_t>(word)); }

EL_FN(F_TileSetEmpty) {
  Real(result, -1);
  if (WrongCount(argc, 1)) return;
  Signed(result, Word(args) & ~kIndexMask);
}
EL_FN(F_TileSetIndex) {
  Real(result, -1);
  if (WrongCount(argc, 2)) return;
  Signed(result, (Word(args) & 0xFFF80000u) | static_cast<uint32_t>(Arg_GetInt32(args, 1)));
}
template <uint32_t Bit>
EL_FN(F_TileSetBit) {
  Real(result, -1);
  if (WrongCount(argc, 2)) return;
  const uint32_t w = Word(args);
  Signed(result, Arg_GetFloat(args, 1) > 0.5f ? w | Bit : w & ~Bit);
}

// The tile readers name themselves in their count messages as tilemap_tile_get_*.
bool ReaderCount(int argc) {
  if (argc == 1) return false;
  Error_Raise("tilemap_%s() - wrong number of arguments", Builtin_CurrentName());
  return true;
}
EL_FN(F_TileGetIndex) {
  Real(result, -1);
  if (ReaderCount(argc)) return;
  Real(result, Word(args) & kIndexMask);
}
EL_FN(F_TileGetEmpty) {
  Real(result, -1);
  if (ReaderCount(argc)) return;
  Real(result, (Word(args) & kIndexMask) == 0 ? 1 : 0);
}
template <uint32_t Bit>
EL_FN(F_TileGetBit) {
  Real(result, -1);
  if (ReaderCount(argc)) return;
  Real(result, (Word(args) & Bit) ? 1 : 0);
}

using BD = LayerBackgroundData;
using SE = CLayerSpriteElement;
using TE = CLayerTileElement;
using ME = CLayerTilemapElement;

const LayerElementBuiltins kTable{
    F_BackgroundGetId,
    F_BackgroundExists,
    F_BackgroundCreate,
    F_BackgroundDestroy,
    F_BackgroundSetFlag<&BD::visible>,
    F_BackgroundSetFlag<&BD::htiled>,
    F_BackgroundSetFlag<&BD::vtiled>,
    F_BackgroundSetFloat<&BD::xScale>,
    F_BackgroundSetFloat<&BD::yScale>,
    F_BackgroundSetFlag<&BD::stretch>,
    F_BackgroundSetInt<&BD::blend>,
    F_BackgroundSetFloat<&BD::alpha>,
    F_BackgroundIndex,
    F_BackgroundSetFloat<&BD::imageSpeed>,
    F_BackgroundSetInt<&BD::sprite>,
    F_BackgroundGetFlag<&BD::visible, 1>,
    F_BackgroundGetSprite,
    F_BackgroundGetFlag<&BD::htiled, 0>,
    F_BackgroundGetFlag<&BD::vtiled, 0>,
    F_BackgroundGetFloat<&BD::xScale, 1>,
    F_BackgroundGetFloat<&BD::yScale, 1>,
    F_BackgroundGetFlag<&BD::stretch, 0>,
    F_BackgroundGetBlend,
    F_BackgroundGetFloat<&BD::alpha, 0>,
    F_BackgroundGetFloat<&BD::imageIndex, -1>,
    F_BackgroundGetFloat<&BD::imageSpeed, 0>,
    F_SpriteGetId,
    F_SpriteExists,
    F_SpriteCreate,
    F_SpriteDestroy,
    F_SpriteSetInt<&SE::sprite>,
    F_SpriteIndex,
    F_SpriteSetFloat<&SE::imageSpeed>,
    F_SpriteSetFloat<&SE::xScale>,
    F_SpriteSetFloat<&SE::yScale>,
    F_SpriteSetFloat<&SE::angle>,
    F_SpriteSetInt<&SE::blend>,
    F_SpriteSetFloat<&SE::alpha>,
    F_SpriteSetFloat<&SE::x>,
    F_SpriteSetFloat<&SE::y>,
    F_SpriteGetSprite,
    F_SpriteGetFloat<&SE::imageIndex, -1>,
    F_SpriteGetFloat<&SE::imageSpeed, 0>,
    F_SpriteGetFloat<&SE::xScale, 1>,
    F_SpriteGetFloat<&SE::yScale, 1>,
    F_SpriteGetFloat<&SE::angle, 0>,
    F_SpriteGetBlend,
    F_SpriteGetFloat<&SE::alpha, 0>,
    F_SpriteGetFloat<&SE::x, 0>,
    F_SpriteGetFloat<&SE::y, 0>,
    F_TilemapGetId,
    F_TilemapExists,
    F_TilemapCreate,
    F_TilemapDestroy,
    F_TilemapTileset,
    F_TilemapSetFloat<&ME::x>,
    F_TilemapSetFloat<&ME::y>,
    F_TilemapSet,
    F_TilemapSetAtPixel,
    F_TilemapGetInt<&ME::tileset>,
    F_TilemapGetTileSize<true>,
    F_TilemapGetTileSize<false>,
    F_TilemapGetInt<&ME::width>,
    F_TilemapGetInt<&ME::height>,
    F_TilemapSetSize<true>,
    F_TilemapSetSize<false>,
    F_TilemapGetFloat<&ME::x>,
    F_TilemapGetFloat<&ME::y>,
    F_TilemapGet,
    F_TilemapGetAtPixel,
    F_TilemapCellAtPixel<true>,
    F_TilemapCellAtPixel<false>,
    F_TilemapClear,
    F_TilemapSetGlobalMask,
    F_TilemapGetGlobalMask,
    F_TilemapSetMask,
    F_TilemapGetMask,
    F_TilemapGetFrame,
    F_TileSetEmpty,
    F_TileSetIndex,
    F_TileSetBit<kFlip>,
    F_TileSetBit<kMirror>,
    F_TileSetBit<kRotate>,
    F_TileGetEmpty,
    F_TileGetIndex,
    F_TileGetBit<kFlip>,
    F_TileGetBit<kMirror>,
    F_TileGetBit<kRotate>,
    F_TileExists,
    F_TileCreate,
    F_TileDestroy,
    F_TileSetInt<&TE::sprite>,
    F_TileSetFloat<&TE::xScale>,
    F_TileSetFloat<&TE::yScale>,
    F_TileSetInt<&TE::blend>,
    F_TileSetFloat<&TE::alpha>,
    F_TileSetFloat<&TE::x>,
    F_TileSetFloat<&TE::y>,
    F_TileRegion,
    F_TileVisible,
    F_TileGetSprite,
    F_TileGetFloat<&TE::xScale, 1>,
    F_TileGetFloat<&TE::yScale, 1>,
    F_TileGetBlend,
    F_TileGetFloat<&TE::alpha, 0>,
    F_TileGetFloat<&TE::x, 0>,
    F_TileGetFloat<&TE::y, 0>,
    F_TileGetRegion,
    F_TileGetVisible,
};

}  // namespace

const LayerElementBuiltins& LayerElement_Builtins() { return kTable; }
