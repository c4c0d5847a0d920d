// The room draw pass's view of the room layers and of sprite drawing. Every record the walk
// keeps across a script or an event is read again through its id, so a layer or element freed
// meanwhile (its record back in its pool, perhaps taken again) is never followed.
#include <cstring>

#include "engine/draw/room_draw.h"
#include "engine/draw/tilemap.h"  // its DrawTile function hides the walk's DrawTile record here
#include "engine/gpu/effects.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/layers/effects_manager.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_draw_seam.h"
#include "engine/sprites/layers/sequence_draw.h"
#include "engine/sprites/nine_slice.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_draw.h"
#include "engine/sprites/sprite_table.h"
#include "engine/sprites/particles/particles.h"

namespace {

bool HasValue(const RValue* v) { return RValueKindOf(v) != RVK_UNDEFINED; }

void Fill(CLayer* l, DrawLayer* out) {
  out->handle = l;
  out->id = l->id;
  out->depth = l->depth;
  out->xOffset = l->xOffset;
  out->yOffset = l->yOffset;
  out->visible = l->visible;
  out->beginScript = Layer_HasBeginScript(l) ? &l->beginScript : nullptr;
  out->endScript = Layer_HasEndScript(l) ? &l->endScript : nullptr;
  out->effect = l->effectEnabled && HasValue(&l->effect) ? &l->effect : nullptr;
  out->shader = l->shader;
}

// The layer that is live now under that id and record; null when it is gone.
CLayer* Live(CRoom* room, const DrawLayer& layer) {
  CLayer* l = Layer_Find(room, layer.id);
  return l && l == layer.handle && !l->deleting ? l : nullptr;
}

bool LastLayer(CRoom* room, DrawLayer* out) {
  RoomLayerState* s = Layer_RoomStateIfAny(room);
  if (!s || !s->tail) return false;
  Fill(s->tail, out);
  return true;
}

bool LayerBefore(CRoom* room, const DrawLayer& layer, DrawLayer* out) {
  CLayer* l = Live(room, layer);
  if (!l || !l->prev) return false;
  Fill(l->prev, out);
  return true;
}

bool ReadLayer(CRoom* room, const DrawLayer& layer, DrawLayer* out) {
  CLayer* l = Live(room, layer);
  if (!l) return false;
  Fill(l, out);
  return true;
}

bool FindLayer(CRoom* room, int32_t id, DrawLayer* out) {
  CLayer* l = Layer_Find(room, id);
  if (!l) return false;
  Fill(l, out);
  return true;
}

void FillElement(CLayerElement* e, DrawElement* out) {
  *out = DrawElement{};
  out->handle = e;
  out->id = e->id;
  out->kind = e->type;
  switch (e->type) {
    case LAYER_ELEMENT_BACKGROUND: {
      const LayerBackgroundData* b = static_cast<CLayerBackgroundElement*>(e)->data;
      if (!b) break;
      out->background = {b->visible, b->sprite, b->htiled, b->vtiled, b->stretch, b->xScale, b->yScale,
                         static_cast<uint32_t>(b->blend), b->alpha, b->imageIndex};
      break;
    }
    case LAYER_ELEMENT_INSTANCE: out->instance = static_cast<CLayerInstanceElement*>(e)->instance; break;
    case LAYER_ELEMENT_SPRITE: {
      const auto* s = static_cast<CLayerSpriteElement*>(e);
      out->sprite = {s->sprite, s->imageIndex, s->xScale, s->yScale, s->angle, static_cast<uint32_t>(s->blend),
                     s->alpha, s->x, s->y};
      break;
    }
    case LAYER_ELEMENT_PARTICLE: {
      const auto* p = static_cast<CLayerParticleElement*>(e);
      out->sprite = {p->systemId, 0.0f, p->xScale, p->yScale, p->angle, static_cast<uint32_t>(p->blend), p->alpha,
                     p->x, p->y};
      break;
    }
    case LAYER_ELEMENT_TILE: {
      const auto* t = static_cast<CLayerTileElement*>(e);
      out->tile = {t->visible, t->sprite, t->x, t->y, t->left, t->top, t->width, t->height, t->xScale, t->yScale,
                   static_cast<uint32_t>(t->blend), t->alpha};
      break;
    }
    default: break;
  }
}

CLayerElement* LiveElement(CRoom* room, const DrawLayer& layer, const DrawElement& e) {
  CLayer* l = Live(room, layer);
  if (!l) return nullptr;
  CLayer* on = nullptr;
  CLayerElement* found = Layer_FindElement(room, e.id, &on);
  return found && found == e.handle && on == l && found->layer == l ? found : nullptr;
}

bool FirstElement(CRoom* room, const DrawLayer& layer, DrawElement* out) {
  CLayer* l = Live(room, layer);
  if (!l || !l->head) return false;
  FillElement(l->head, out);
  return true;
}

bool ElementAfter(CRoom* room, const DrawLayer& layer, const DrawElement& e, DrawElement* out) {
  CLayerElement* live = LiveElement(room, layer, e);
  if (!live || !live->next) return false;
  FillElement(live->next, out);
  return true;
}

bool ReadElement(CRoom* room, const DrawLayer& layer, const DrawElement& e, DrawElement* out) {
  CLayerElement* live = LiveElement(room, layer, e);
  if (!live) return false;
  FillElement(live, out);
  return true;
}

// Old tile layers keep 32 records a block; a block's fill outside 0..32 counts as what fits.
int32_t BlockFill(const OldTileBlock* b) { return b->fill < 0 ? 0 : b->fill > 32 ? 32 : b->fill; }

int32_t OldTileCount(const DrawElement& e) {
  if (e.kind != LAYER_ELEMENT_OLD_TILEMAP || !e.handle) return 0;
  int64_t n = 0;
  for (const OldTileBlock* b = static_cast<CLayerOldTilemapElement*>(e.handle)->blocksHead; b; b = b->next)
    n += BlockFill(b);
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

bool OldTileAt(const DrawElement& e, int32_t index, struct DrawTile* out) {
  if (e.kind != LAYER_ELEMENT_OLD_TILEMAP || !e.handle || index < 0) return false;
  for (const OldTileBlock* b = static_cast<CLayerOldTilemapElement*>(e.handle)->blocksHead; b; b = b->next) {
    const int32_t fill = BlockFill(b);
    if (index >= fill) {
      index -= fill;
      continue;
    }
    const uint32_t* w = b->words[index];
    auto f = [w](int32_t i) {
      float v;
      std::memcpy(&v, &w[i], 4);
      return v;
    };
    auto n = [w](int32_t i) { return static_cast<int32_t>(w[i]); };
    out->x = f(0);
    out->y = f(1);
    out->sprite = n(2);
    out->left = n(3);
    out->top = n(4);
    out->width = n(5);
    out->height = n(6);
    out->xScale = f(9);
    out->yScale = f(10);
    out->blend = w[11];
    out->alpha = f(12);
    out->visible = (w[13] & 0xFF) != 0;
    return true;
  }
  return false;
}

bool ForcedDepth(float* depth) {
  if (!g_Layers.drawDepthForced) return false;
  *depth = g_Layers.forcedDepth;
  return true;
}

// A tilemap element at its position plus the layer's offsets, at the layer's drawing depth.
void DrawTilemapElement(const float cull[4], const DrawLayer& layer, const DrawElement& e) {
  if (e.kind != LAYER_ELEMENT_TILEMAP || !e.handle) return;
  const auto* t = static_cast<const CLayerTilemapElement*>(e.handle);
  TilemapElementData data;
  data.tileset = t->tileset;
  data.x = t->x;
  data.y = t->y;
  data.width = t->width;
  data.height = t->height;
  data.frame = t->frame;
  data.cells = t->cells;
  data.mask = t->mask;
  const TileCullRect rect{cull[0], cull[1], cull[2], cull[3]};
  const TilemapLayerOffset offset{layer.xOffset, layer.yOffset};
  DrawTilemap(rect, &offset, data, 0.0f, 0.0f, 0.0f);
}

void DrawSequence(const float cull[4], const DrawLayer& layer, const DrawElement& e) {
  if (e.kind != LAYER_ELEMENT_SEQUENCE || !e.handle) return;
  DrawSequenceElement(cull, static_cast<const CLayer*>(layer.handle), static_cast<CLayerSequenceElement*>(e.handle));
}

// "layer_begin" and "layer_end" to the layer's effect, with the layer id.
void CallEffectHook(const DrawLayer& layer, const char* name) {
  CLayer* l = Layer_Find(Room_Current(), layer.id);
  EffectInstance* fx = l ? Effect_FromValue(&l->effect) : nullptr;
  if (!fx || !fx->host) return;
  RValue id{};
  RValueFromInt(&id, layer.id);
  Effect_CallMethod(fx->host, name, 1, &id);
}

const RoomDrawLayerSeam kLayers = {
    LastLayer, LayerBefore, ReadLayer, FindLayer, FirstElement, ElementAfter, ReadElement, OldTileCount, OldTileAt,
    DrawTilemapElement,
    ParticleSystem_DrawsByItself, ParticleSystem_Draw,
    CallEffectHook,
    ForcedDepth,
    DrawSequence,
};

// --- Sprites ----------------------------------------------------------------------------------------

bool Exists(int32_t sprite) { return Sprite_Exists(sprite); }

bool Size(int32_t sprite, int32_t* w, int32_t* h) {
  CSprite* s = Sprite_Get(sprite);
  if (!s) return false;
  *w = s->width;
  *h = s->height;
  return true;
}

bool NineSliceOn(int32_t sprite) {
  CSprite* s = Sprite_Get(sprite);
  return s && NineSlice_Enabled(s);
}

void DrawTiledAtOrigin(int32_t sprite, int32_t frame, float x, float y, float xs, float ys, bool h, bool v, float left,
                       float top, float w, float hgt, uint32_t colour, float alpha) {
  CSprite* s = Sprite_Get(sprite);
  if (!s) return;
  const int32_t ox = s->originX, oy = s->originY;
  s->originX = s->originY = 0;
  s->DrawTiled(frame, x, y, xs, ys, h, v, left, top, w, hgt, colour, alpha);
  // A drawing error may have ended the draw early; the origin comes back all the same.
  s->originX = ox;
  s->originY = oy;
}

void DrawPart(int32_t sprite, int32_t frame, float left, float top, float w, float h, float x, float y, float xs,
              float ys, uint32_t colour, float alpha) {
  if (CSprite* s = Sprite_Get(sprite)) s->DrawPart(frame, left, top, w, h, x, y, xs, ys, colour, alpha);
}

void Draw(int32_t sprite, float frame, float x, float y, float xs, float ys, float angle, uint32_t colour,
          float alpha) {
  if (CSprite* s = Sprite_Get(sprite)) SpriteDraw(s, frame, x, y, xs, ys, angle, colour, alpha);
}

bool DrawInstance(CInstance* in, bool simple) {
  CSprite* s = Sprite_Get(in->spriteIndex);
  if (!s) return false;
  if (simple) s->DrawInstanceSimple(in);
  else s->DrawInstance(in);
  return true;
}

void SetCurrentDrawInstance(CInstance* in) { Sprite_CurrentDrawInstance = in; }

const RoomDrawSpriteSeam kSprites = {Exists, Size, NineSliceOn, DrawTiledAtOrigin, DrawPart, Draw, DrawInstance,
                                     SetCurrentDrawInstance};

}  // namespace

void LayerDraw_Install() {
  g_RoomDrawLayers = &kLayers;
  g_RoomDrawSprites = &kSprites;
}

void LayerDraw_Uninstall() {
  if (g_RoomDrawLayers == &kLayers) g_RoomDrawLayers = nullptr;
  if (g_RoomDrawSprites == &kSprites) g_RoomDrawSprites = nullptr;
}
