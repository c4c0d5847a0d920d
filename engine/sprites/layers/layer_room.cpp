// A room's layers as a whole, and the runner's seam over the layer operations.
#include "engine/sprites/layers/layer_room.h"
#include "engine/sprites/layers/layer_draw_seam.h"
#include "engine/sprites/layers/layer_tileset_seam.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/core/convert.h"
#include "engine/core/double_convert.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/io/chunk_view.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_layers.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_builtins.h"
#include "engine/sprites/layers/layer_effect.h"
#include "engine/sprites/layers/effects_manager.h"
#include "engine/gpu/effects.h"
#include "engine/sprites/layers/layer_load.h"
#include "engine/sprites/layers/layer_sequences.h"
#include "engine/sprites/layers/layer_manage.h"
#include "engine/sprites/layers/layer_save.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"
#include "engine/sprites/particles/particles.h"

const LayerAssetSeam* g_LayerAssetSeam = nullptr;

namespace {

char* CopyText(const char* text) {
  const size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(VN_ALLOC(length));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

// The copy of one stored element; null for kinds that copy nothing (a background without data,
// an old tilemap without tiles).
CLayerElement* CopyElement(const CLayerElement* e) {
  CLayerElement* c = ElementPool_Take(e->type);
  if (!c) return nullptr;
  c->id = e->id;
  c->name = e->name;
  switch (e->type) {
    case LAYER_ELEMENT_BACKGROUND: {
      const auto* s = static_cast<const CLayerBackgroundElement*>(e);
      if (!s->data) break;
      auto* d = static_cast<CLayerBackgroundElement*>(c);
      d->data = static_cast<LayerBackgroundData*>(VN_ALLOC_CLEAR(sizeof(LayerBackgroundData)));
      if (d->data) *d->data = *s->data;
      return c;
    }
    case LAYER_ELEMENT_INSTANCE:
      static_cast<CLayerInstanceElement*>(c)->instanceId = static_cast<const CLayerInstanceElement*>(e)->instanceId;
      return c;
    case LAYER_ELEMENT_OLD_TILEMAP: {
      const auto* s = static_cast<const CLayerOldTilemapElement*>(e);
      if (!s->tiles) break;
      int32_t n;
      std::memcpy(&n, s->tiles, 4);
      const size_t bytes = 4 + static_cast<size_t>(n < 0 ? 0 : n) * 48;
      auto* d = static_cast<CLayerOldTilemapElement*>(c);
      d->tiles = static_cast<uint8_t*>(VN_ALLOC(bytes));
      if (d->tiles) std::memcpy(d->tiles, s->tiles, bytes);
      d->tileCount = s->tileCount;
      return c;
    }
    case LAYER_ELEMENT_SPRITE: {
      auto* d = static_cast<CLayerSpriteElement*>(c);
      *d = *static_cast<const CLayerSpriteElement*>(e);
      d->next = d->prev = nullptr;
      d->layer = nullptr;
      d->runtimeReady = false;
      d->framePosition = d->imageIndex;
      d->playDirection = 1.0f;
      return c;
    }
    case LAYER_ELEMENT_TILEMAP: {
      const auto* s = static_cast<const CLayerTilemapElement*>(e);
      auto* d = static_cast<CLayerTilemapElement*>(c);
      d->tileset = s->tileset;
      d->x = s->x;
      d->y = s->y;
      d->frame = s->frame;
      if (s->cells && s->width > 0 && s->height > 0) {
        const size_t bytes = static_cast<size_t>(s->width) * static_cast<size_t>(s->height) * sizeof(uint32_t);
        d->cells = static_cast<uint32_t*>(VN_ALLOC(bytes));
        if (d->cells) {
          std::memcpy(d->cells, s->cells, bytes);
          d->width = s->width;
          d->height = s->height;
        }
      }
      return c;
    }
    case LAYER_ELEMENT_PARTICLE: {
      auto* d = static_cast<CLayerParticleElement*>(c);
      *d = *static_cast<const CLayerParticleElement*>(e);
      d->next = d->prev = nullptr;
      d->layer = nullptr;
      d->runtimeReady = false;
      return c;
    }
    case LAYER_ELEMENT_TILE: {
      auto* d = static_cast<CLayerTileElement*>(c);
      *d = *static_cast<const CLayerTileElement*>(e);
      d->next = d->prev = nullptr;
      d->layer = nullptr;
      d->runtimeReady = false;
      return c;
    }
    case LAYER_ELEMENT_SEQUENCE: {
      auto* d = static_cast<CLayerSequenceElement*>(c);
      *d = *static_cast<const CLayerSequenceElement*>(e);
      d->next = d->prev = nullptr;
      d->layer = nullptr;
      d->runtimeReady = false;
      d->instanceId = -1;
      return c;
    }
    default:
      break;
  }
  ElementPool_Return(c);
  return nullptr;
}

// Wraps a value into [0, count): one frame count added or taken.
float WrapFrame(float index, float count) {
  if (count <= 0.0f) return index;
  if (index >= count) return index - count;
  if (index < 0.0f) return index + count;
  return index;
}

void AnimateElement(CLayerElement* e, double fps) {
  const LayerAssetSeam* assets = g_LayerAssetSeam;
  switch (e->type) {
    case LAYER_ELEMENT_BACKGROUND: {
      LayerBackgroundData* b = static_cast<CLayerBackgroundElement*>(e)->data;
      if (!b) return;
      if (b->speedType == 1) b->imageIndex += b->imageSpeed;
      else if (fps != 0.0) b->imageIndex += static_cast<float>(b->imageSpeed / fps);
      const int32_t frames = assets && assets->spriteFrameCount ? assets->spriteFrameCount(b->sprite) : 0;
      b->imageIndex = WrapFrame(b->imageIndex, static_cast<float>(frames));
      return;
    }
    case LAYER_ELEMENT_SPRITE: {
      auto* s = static_cast<CLayerSpriteElement*>(e);
      float speed = 0.0f;
      bool perFrame = false;
      if (!assets || !assets->spriteSpeed || !assets->spriteSpeed(s->sprite, &speed, &perFrame)) return;
      if (!perFrame) {
        if (fps == 0.0) return;
        speed = static_cast<float>(speed / fps);
      }
      s->imageIndex += speed * s->imageSpeed;
      const int32_t frames = assets->spriteFrameCount ? assets->spriteFrameCount(s->sprite) : 0;
      s->imageIndex = WrapFrame(s->imageIndex, static_cast<float>(frames));
      return;
    }
    case LAYER_ELEMENT_TILEMAP: {
      auto* t = static_cast<CLayerTilemapElement*>(e);
      int32_t framesPerTile = 0;
      int64_t lengthUs = 0;
      if (!assets || !assets->tilesetAnimation || !assets->tilesetAnimation(t->tileset, &framesPerTile, &lengthUs) ||
          lengthUs <= 0 || framesPerTile <= 0 || fps == 0.0)
        return;
      t->frame += static_cast<float>(1000000.0 / static_cast<double>(lengthUs) / fps);
      t->frame = std::fmod(t->frame, static_cast<float>(framesPerTile));
      return;
    }
    default:
      return;
  }
}

// --- The seam ----------------------------------------------------------------------------------

bool AddInstanceToLayer(CRoom* room, int32_t layerId, CInstance* in) {
  CLayer* layer = Layer_Find(room, layerId);
  if (!layer) return false;
  Layer_AddInstance(room, layer, in);
  return true;
}

void RemoveInstance(CRoom* room, CInstance* in) {
  Layer_RemoveInstance(room, in);
  // An instance leaving its room leaves no element pointing at it, whatever its flags said.
  CLayerInstanceElement* e = Layer_FindInstanceElement(room, in->id);
  if (e && e->instance == in) {
    if (e->layer) Layer_FreeElement(room, e->layer, e, false);
    else e->instance = nullptr;
  }
}

void DropInstanceElement(CRoom* room, int32_t instanceId) {
  CLayerInstanceElement* e = Layer_FindInstanceElement(room, instanceId);
  if (e && e->layer) Layer_FreeElement(room, e->layer, e, false);
}

void DisposeRoom(CRoom* room) {
  RoomLayerState* s = room ? room->layerState : nullptr;
  if (!s) return;
  Room_DeleteAllLayers(room);
  IntHashMap_Delete(s->layerMap);
  IntHashMap_Delete(s->elementMap);
  IntHashMap_Delete(s->instanceElementMap);
  delete s;
  room->layerState = nullptr;
}

void Suspend(CRoom* room, bool keep) {
  if (keep) {
    Room_ReleaseLayerRuntime(room);
    return;
  }
  Room_DeleteAllLayers(room);
  Layer_DropScriptInstance();
}

void SetUp(CRoom* room) {
  if (Layers_Active()) Room_SetUpLayers(room);
}

bool LayerDepth(CRoom* room, int32_t layerId, int32_t* depth) {
  CLayer* layer = Layer_Find(room, layerId);
  if (!layer) return false;
  *depth = layer->depth;
  return true;
}

int32_t FindByName(CRoom* room, const char* name) {
  CLayer* layer = Layer_FindByName(room, name);
  return layer ? layer->id : -1;
}

int32_t Create(CRoom* room, int32_t depth, const char* name) { return Layer_Create(room, depth, name)->id; }

const char* CarryName(CRoom* room, int32_t layerId) {
  CLayer* layer = Layer_Find(room, layerId);
  return layer && !layer->dynamic ? layer->name : nullptr;
}

bool LoadLayers(CRoom* room, const uint8_t* image, uint32_t imageSize, uint32_t chunkBegin, uint32_t chunkEnd,
                uint32_t listOffset) {
  const ChunkView chunk{image, imageSize, chunkBegin, chunkEnd};
  return Room_LoadLayers(room, chunk, listOffset) &&
         Sequence_PlaceRoomSequences(room, chunk, room ? room->sequenceListOffset : 0);
}

// The `layer` variable: the layer holding the instance, -1 off layers and on dynamic ones.
bool ReadVariable(const char* name, KXObjectBase* self, int32_t, RValue* out) {
  double value = -1.0;
  if (std::strcmp(name, "layer") == 0 && self && self->objectKind == OBJECT_KIND_INSTANCE) {
    const auto* in = static_cast<const CInstance*>(self);
    const CLayer* l = (in->flags & INSTANCE_FLAG_ON_LAYER) ? Layer_Find(Room_Current(), in->layerId) : nullptr;
    if (l && !l->dynamic) value = in->layerId;
  }
  RValueAssignReal(out, value);
  return true;
}

// Writing it moves the instance off its layer and onto the one of that id, when the room has it.
bool WriteVariable(const char* name, KXObjectBase* self, int32_t, const RValue* value) {
  if (std::strcmp(name, "layer") != 0 || !self || self->objectKind != OBJECT_KIND_INSTANCE) return false;
  auto* in = static_cast<CInstance*>(self);
  CRoom* room = Room_Current();
  Layer_RemoveInstance(room, in);
  in->layerId = Double_TruncateToInt32Saturating(RValueToReal(value));
  if (CLayer* l = Layer_Find(room, in->layerId)) Layer_AddInstance(room, l, in);
  return true;
}

const VariableServiceCores kVariables{ReadVariable, WriteVariable};

// Element frames advance by their sprites, from the sprite table beside the layers.
int32_t SpriteFrames(int32_t sprite) { return Sprite_GetFrameCount(sprite); }
bool SpriteSpeed(int32_t sprite, float* speed, bool* perGameFrame) {
  const CSprite* s = Sprite_Get(sprite);
  if (!s) return false;
  *speed = s->playbackSpeed;
  *perGameFrame = s->playbackSpeedType == 1;
  return true;
}
const LayerAssetSeam kSpriteAssets{SpriteFrames, SpriteSpeed, nullptr};

constexpr RoomLayerSeam kSeam{AddInstanceToLayer,
                              Layer_AddInstanceToRoom,
                              RemoveInstance,
                              Layer_GetInstanceLayerId,
                              DropInstanceElement,
                              Room_DeleteAllLayers,
                              Room_CopyLayers,
                              DisposeRoom,
                              Layer_UpdateInstanceElementOrder,
                              Layer_UpdateInstanceDepth,
                              Suspend,
                              SetUp,
                              Room_AnimateLayers,
                              LayerDepth,
                              FindByName,
                              Create,
                              CarryName,
                              LoadLayers};

}  // namespace

void Room_DeleteAllLayers(CRoom* room) {
  RoomLayerState* s = room ? room->layerState : nullptr;
  if (!s) return;
  while (CLayer* layer = s->head) {
    while (CLayerElement* e = layer->head) Layer_FreeElement(room, layer, e, false);
    (layer->next ? layer->next->prev : s->tail) = nullptr;
    s->head = layer->next;
    layer->next = layer->prev = nullptr;
    --s->count;
    LayerPool_Return(layer);
  }
  IntHashMap_Clear(s->layerMap);
  IntHashMap_Clear(s->elementMap);
  IntHashMap_Clear(s->instanceElementMap);
  s->lastElement = nullptr;
}

void Room_CopyLayers(CRoom* d, CRoom* source) {
  if (!d) return;
  Room_DeleteAllLayers(d);
  d->ClearEffectLayerIds();
  RoomLayerState* from = source ? source->layerState : nullptr;
  if (!from || !from->head) return;
  RoomLayerState* to = Layer_RoomState(d);
  for (const CLayer* s = from->head; s; s = s->next) {
    CLayer* l = LayerPool_Take();
    l->id = s->id;
    l->depth = s->depth;
    l->xOffset = s->xOffset;
    l->yOffset = s->yOffset;
    l->hSpeed = s->hSpeed;
    l->vSpeed = s->vSpeed;
    l->visible = s->visible;
    Layer_SetBeginScript(l, &s->beginScript);
    Layer_SetEndScript(l, &s->endScript);
    Layer_SetEffect(l, &s->effect);
    if (Effect_IsEffectValue(&l->effect)) d->AddEffectLayerId(l->id);
    l->effectEnabled = s->effectEnabled;
    l->effectEnabledRequested = s->effectEnabledRequested;
    l->shader = s->shader;
    l->effectInfo = LayerEffectInfo_Copy(s->effectInfo);
    Layer_EnsureScriptInstance(l);
    if (s->name && !IsStaticText(s->name)) {
      l->name = CopyText(s->name);
      l->ownsName = l->name != nullptr;
    } else {
      l->name = s->name;
    }
    l->prev = to->tail;
    (to->tail ? to->tail->next : to->head) = l;
    to->tail = l;
    ++to->count;
    IntHashMap_Insert(to->layerMap, l->id, l);
    for (const CLayerElement* e = s->head; e; e = e->next)
      if (CLayerElement* c = CopyElement(e)) Layer_InsertElement(d, l, c, false);
  }
}

void Room_SetUpLayers(CRoom* room) {
  RoomLayerState* s = Layer_RoomState(room);
  if (!s) return;
  // Setting an instance element up may free another element: walk a snapshot and skip what
  // left its layer meanwhile.
  std::vector<CLayerElement*> all;
  for (CLayer* l = s->head; l; l = l->next)
    for (CLayerElement* e = l->head; e; e = e->next) all.push_back(e);
  for (CLayerElement* e : all)
    if (e->layer) Layer_SetUpElement(room, e->layer, e);
  for (RoomInstances* list : {&room->active, &room->inactive})
    for (CInstance* in = list->first; in; in = in->roomNext)
      if (!(in->flags & INSTANCE_FLAG_ON_LAYER)) Layer_AddInstanceToRoom(room, in);
  // Deactivated instances go behind everything else of their layer.
  for (CLayer* l = s->head; l; l = l->next) {
    CLayerElement* e = l->tail;
    CLayerElement* stop = nullptr;  // the first element moved: the walk ends there
    while (e && e != stop) {
      CLayerElement* before = e->prev;
      const auto* ie = e->type == LAYER_ELEMENT_INSTANCE ? static_cast<CLayerInstanceElement*>(e) : nullptr;
      if (ie && ie->instance && (ie->instance->flags & INSTANCE_FLAG_DEACTIVATED) && e != l->tail) {
        (e->prev ? e->prev->next : l->head) = e->next;
        e->next->prev = e->prev;
        e->prev = l->tail;
        e->next = nullptr;
        l->tail->next = e;
        l->tail = e;
        if (!stop) stop = e;
      }
      e = before;
    }
  }
}

void Room_ReleaseLayerRuntime(CRoom* room) {
  RoomLayerState* s = room ? room->layerState : nullptr;
  if (!s) return;
  for (CLayer* l = s->head; l; l = l->next)
    for (CLayerElement* e = l->head; e; e = e->next) Layer_ReleaseElementRuntime(room, e);
  Layer_DropScriptInstance();
}

void Room_AnimateLayers(CRoom* room) {
  RoomLayerState* s = room ? room->layerState : nullptr;
  if (!s || !Layers_Active()) return;
  const double fps = GameSpeed_GetFPS();
  for (CLayer* l = s->head; l; l = l->next) {
    l->xOffset += l->hSpeed;
    l->yOffset += l->vSpeed;
    for (CLayerElement* e = l->head; e; e = e->next) {
      // Nothing behind the first deactivated instance takes part.
      if (e->type == LAYER_ELEMENT_INSTANCE) {
        const CInstance* in = static_cast<CLayerInstanceElement*>(e)->instance;
        if (in && (in->flags & INSTANCE_FLAG_DEACTIVATED)) break;
        continue;
      }
      AnimateElement(e, fps);
    }
  }
}

void Layers_Install() {
  LayerPools_Init();
  g_RoomLayerSeam = &kSeam;
  LayerDraw_Install();
  LayerTilesets_Install();
  g_RegisterLayerBuiltins = Layer_RegisterBuiltins;
  g_VariableServices[VARIABLE_SERVICE_LAYERS] = &kVariables;
  if (!g_LayerAssetSeam) g_LayerAssetSeam = &kSpriteAssets;
  LayerSave_Install();
  Particles_Install();
  Effects_Install();
}

void Layers_Uninstall() {
  if (g_RoomLayerSeam == &kSeam) g_RoomLayerSeam = nullptr;
  LayerDraw_Uninstall();
  LayerTilesets_Uninstall();
  if (g_RegisterLayerBuiltins == Layer_RegisterBuiltins) g_RegisterLayerBuiltins = nullptr;
  if (g_VariableServices[VARIABLE_SERVICE_LAYERS] == &kVariables) g_VariableServices[VARIABLE_SERVICE_LAYERS] = nullptr;
  if (g_LayerAssetSeam == &kSpriteAssets) g_LayerAssetSeam = nullptr;
  LayerSave_Uninstall();
  Particles_Uninstall();
  Effects_Uninstall();
}
