// Layers to and from saved layer records.
#include "engine/sprites/layers/layer_save.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/convert.h"
#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/saves/game_save_format.h"
#include "engine/runner/saves/game_save_rooms.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_manage.h"

namespace {

// A script or effect as a saved number: objects (methods, effect instances) and nothing are -1.
int32_t SavedNumber(const RValue* v) {
  switch (RValueKindOf(v)) {
    case RVK_NUMBER: case RVK_INT32: case RVK_INT64: case RVK_BOOL:
      return RValueToInt32(v);
    default:
      return -1;
  }
}

}  // namespace

void Layer_CollectSaved(CRoom* room, std::vector<SavedLayer>* out) {
  RoomLayerState* s = Layer_RoomStateIfAny(room);
  for (CLayer* l = s ? s->head : nullptr; l; l = l->next) {
    SavedLayer& o = out->emplace_back();
    o.id = l->id;
    o.name = l->name ? l->name : "";
    o.depth = l->depth;
    o.xOffset = l->xOffset;
    o.yOffset = l->yOffset;
    o.hspeed = l->hSpeed;
    o.vspeed = l->vSpeed;
    o.visible = l->visible;
    o.dynamic = l->dynamic;
    o.beginScript = SavedNumber(&l->beginScript);
    o.endScript = SavedNumber(&l->endScript);
    o.effect = SavedNumber(&l->effect);
    o.shader = l->shader;
    for (CLayerElement* e = l->head; e; e = e->next) {
      switch (e->type) {
        case LAYER_ELEMENT_BACKGROUND: {
          const LayerBackgroundData* d = static_cast<CLayerBackgroundElement*>(e)->data;
          if (!d) break;
          o.backgrounds.push_back(SavedLayerBackground{d->visible, d->foreground, d->sprite, d->htiled, d->vtiled,
                                                       d->xScale, d->yScale, d->stretch, d->blend, d->alpha,
                                                       d->imageIndex, d->imageSpeed, d->speedType});
          break;
        }
        case LAYER_ELEMENT_TILEMAP: {
          const auto* t = static_cast<CLayerTilemapElement*>(e);
          SavedLayerTilemap m;
          m.tileSet = t->tileset;
          m.name = t->name ? t->name : "";
          m.x = t->x;
          m.y = t->y;
          const bool cells = t->cells && t->width > 0 && t->height > 0;
          m.width = cells ? t->width : 0;
          m.height = cells ? t->height : 0;
          m.frame = t->frame;
          if (cells) m.cells.assign(t->cells, t->cells + static_cast<size_t>(t->width) * static_cast<size_t>(t->height));
          m.mask = t->mask;
          o.tilemaps.push_back(std::move(m));
          break;
        }
        case LAYER_ELEMENT_SPRITE: {
          const auto* p = static_cast<CLayerSpriteElement*>(e);
          o.sprites.push_back(SavedLayerSprite{p->sprite, p->imageSpeed, p->speedType, p->xScale, p->yScale,
                                               p->angle, static_cast<uint32_t>(p->blend), p->alpha, p->x, p->y});
          break;
        }
        case LAYER_ELEMENT_TILE: {
          const auto* t = static_cast<CLayerTileElement*>(e);
          SavedLayerTile s2;
          s2.visible = t->visible;
          s2.sprite = t->sprite;
          s2.x = t->x;
          s2.y = t->y;
          s2.left = t->left;
          s2.top = t->top;
          s2.xscale = t->xScale;
          s2.yscale = t->yScale;
          s2.spare = t->spare;
          s2.blend = static_cast<uint32_t>(t->blend);
          s2.alpha = t->alpha;
          s2.width = t->width;
          s2.height = t->height;
          o.tiles.push_back(s2);
          break;
        }
        default:
          break;  // instances come back with their own records; the other kinds are not saved
      }
    }
  }
}

namespace {

char* CopyText(const std::string& text) {
  auto* copy = static_cast<char*>(VN_ALLOC(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

void AddElement(CRoom* room, CLayer* layer, CLayerElement* e) {
  e->id = Layer_NewElementId();
  Layer_InsertElement(room, layer, e, false);
  if (room == Room_Current() &&
      (e->type == LAYER_ELEMENT_BACKGROUND || e->type == LAYER_ELEMENT_TILEMAP || e->type == LAYER_ELEMENT_SPRITE))
    Layer_SetUpElement(room, layer, e);
}

void CollectSlot(int32_t slot, std::vector<SavedLayer>* out) { Layer_CollectSaved(GameSave_RoomAt(slot), out); }
void RestoreSlot(int32_t slot, const SavedLayer& layer) { Layer_RestoreSaved(GameSave_RoomAt(slot), layer); }

const GameSaveLayers kLayers{CollectSlot, RestoreSlot};

}  // namespace

void Layer_RestoreSaved(CRoom* room, const SavedLayer& s) {
  if (!room) return;
  RoomLayerState* state = Layer_RoomState(room);
  CLayer* l = LayerPool_Take();
  l->id = s.id;
  l->dynamic = s.dynamic;
  if (!s.name.empty()) {
    l->name = CopyText(s.name);
    l->ownsName = l->name != nullptr;
  }
  l->depth = s.depth;
  l->xOffset = s.xOffset;
  l->yOffset = s.yOffset;
  l->hSpeed = s.hspeed;
  l->vSpeed = s.vspeed;
  l->visible = s.visible;
  RValue v;
  v.flags = 0;
  RValueFromReal(&v, s.beginScript);
  Layer_SetBeginScript(l, &v);
  RValueFromReal(&v, s.endScript);
  Layer_SetEndScript(l, &v);
  RValueFromReal(&v, s.effect);
  Layer_SetEffect(l, &v);
  l->shader = s.shader;
  Layer_EnsureScriptInstance(l);
  // Layers made later in this run must not take a restored id.
  if (l->id > g_Layers.lastNewLayerId) g_Layers.lastNewLayerId = l->id;
  CLayer* before = state->head;
  while (before && before->depth <= l->depth) before = before->next;
  l->next = before;
  l->prev = before ? before->prev : state->tail;
  (l->prev ? l->prev->next : state->head) = l;
  (before ? before->prev : state->tail) = l;
  ++state->count;
  IntHashMap_Insert(state->layerMap, l->id, l);

  for (const SavedLayerBackground& b : s.backgrounds) {
    auto* d = static_cast<LayerBackgroundData*>(VN_ALLOC_CLEAR(sizeof(LayerBackgroundData)));
    if (!d) continue;
    *d = LayerBackgroundData{b.visible, b.foreground, b.sprite, b.tileX,     b.tileY,      b.xscale,   b.yscale,
                             b.stretch, b.blend,      b.alpha,  b.imageIndex, b.imageSpeed, b.speedType};
    auto* e = static_cast<CLayerBackgroundElement*>(ElementPool_Take(LAYER_ELEMENT_BACKGROUND));
    e->data = d;
    AddElement(room, l, e);
  }
  for (const SavedLayerTilemap& m : s.tilemaps) {
    auto* e = static_cast<CLayerTilemapElement*>(ElementPool_Take(LAYER_ELEMENT_TILEMAP));
    e->tileset = m.tileSet;
    // Element names are borrowed: a tilemap named as its layer shares the layer's name.
    if (l->name && m.name == l->name) e->name = l->name;
    e->x = m.x;
    e->y = m.y;
    e->frame = m.frame;
    e->mask = m.mask;
    const size_t n = m.width > 0 && m.height > 0 ? static_cast<size_t>(m.width) * static_cast<size_t>(m.height) : 0;
    if (n > 0 && (e->cells = static_cast<uint32_t*>(VN_ALLOC_CLEAR(n * sizeof(uint32_t))))) {
      std::copy_n(m.cells.begin(), std::min(n, m.cells.size()), e->cells);
      e->width = m.width;
      e->height = m.height;
    }
    AddElement(room, l, e);
  }
  for (const SavedLayerSprite& p : s.sprites) {
    auto* e = static_cast<CLayerSpriteElement*>(ElementPool_Take(LAYER_ELEMENT_SPRITE));
    e->sprite = p.sprite;
    e->imageSpeed = p.imageSpeed;
    e->speedType = p.speedType;
    e->xScale = p.xscale;
    e->yScale = p.yscale;
    e->angle = p.angle;
    e->blend = static_cast<int32_t>(p.blend);
    e->alpha = p.alpha;
    e->x = p.x;
    e->y = p.y;
    AddElement(room, l, e);
  }
  for (const SavedLayerTile& t : s.tiles) {
    auto* e = static_cast<CLayerTileElement*>(ElementPool_Take(LAYER_ELEMENT_TILE));
    e->visible = t.visible;
    e->sprite = t.sprite;
    e->x = t.x;
    e->y = t.y;
    e->width = t.width;
    e->height = t.height;
    e->xScale = t.xscale;
    e->yScale = t.yscale;
    e->spare = t.spare;
    e->blend = static_cast<int32_t>(t.blend);
    e->alpha = t.alpha;
    e->left = t.left;
    e->top = t.top;
    AddElement(room, l, e);
  }
}

void LayerSave_Install() { GameSave_SetLayers(&kLayers); }
void LayerSave_Uninstall() { GameSave_SetLayers(nullptr); }
