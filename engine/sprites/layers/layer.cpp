// Layer and element records, their pools, ids, a room's layer state and the lookups.
#include "engine/sprites/layers/layer.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/draw/tilemap.h"
#include "engine/platform/console.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_list.h"
#include "engine/sprites/layers/layer_effect.h"

LayerGlobals g_Layers;

namespace {

// A pool of records of one kind: a free list through the records' own links, refilled in
// batches that double each time. Batches live for the whole run (they are never given back).
template <typename T>
struct Pool {
  explicit Pool(int32_t firstGrowth) : growth(firstGrowth) {}
  T* freeHead = nullptr;
  int32_t freeCount = 0;
  int32_t growth;
  std::vector<T*> batches;  // keeps every batch reachable

  void Push(T* record) {
    record->prev = nullptr;
    record->next = freeHead;
    if (freeHead) freeHead->prev = record;
    freeHead = record;
    ++freeCount;
  }
  void Grow() {
    T* batch = new T[static_cast<size_t>(growth)];
    batches.push_back(batch);
    for (int32_t i = growth - 1; i >= 0; --i) Push(&batch[i]);
    growth *= 2;
  }
  T* Take() {
    if (!freeHead) Grow();
    T* record = freeHead;
    freeHead = static_cast<T*>(record->next);
    if (freeHead) freeHead->prev = nullptr;
    record->next = record->prev = nullptr;
    --freeCount;
    return record;
  }
};

// Element pools link through CLayerElement's own next/prev; casts back are to the pool's kind.
template <typename T>
struct ElementPoolOf {
  explicit ElementPoolOf(int32_t firstGrowth) : growth(firstGrowth) {}
  CLayerElement* freeHead = nullptr;
  int32_t freeCount = 0;
  int32_t growth;
  std::vector<T*> batches;

  void Push(CLayerElement* record) {
    record->prev = nullptr;
    record->next = freeHead;
    if (freeHead) freeHead->prev = record;
    freeHead = record;
    ++freeCount;
  }
  void Grow() {
    T* batch = new T[static_cast<size_t>(growth)];
    batches.push_back(batch);
    for (int32_t i = growth - 1; i >= 0; --i) Push(&batch[i]);
    growth *= 2;
  }
  CLayerElement* Take() {
    if (!freeHead) Grow();
    CLayerElement* record = freeHead;
    freeHead = record->next;
    if (freeHead) freeHead->prev = nullptr;
    record->next = record->prev = nullptr;
    --freeCount;
    return record;
  }
  void Return(CLayerElement* record) {
    *static_cast<T*>(record) = T();
    Push(record);
  }
};

struct Pools {
  Pool<CLayer> layers{32};
  ElementPoolOf<CLayerBackgroundElement> backgrounds{32};
  ElementPoolOf<CLayerInstanceElement> instances{256};
  ElementPoolOf<CLayerOldTilemapElement> oldTilemaps{32};
  ElementPoolOf<CLayerSpriteElement> sprites{64};
  ElementPoolOf<CLayerTilemapElement> tilemaps{32};
  ElementPoolOf<CLayerParticleElement> particles{32};
  ElementPoolOf<CLayerTileElement> tiles{1024};
  ElementPoolOf<CLayerSequenceElement> sequences{32};
  Pool<OldTileBlock> blocks{32};
};
Pools* s_Pools = nullptr;

Pools& P() {
  LayerPools_Init();
  return *s_Pools;
}

bool IsObject(const RValue* v) { return RValueKindOf(v) == RVK_STRUCT && v->pObj; }

bool IsMethod(const RValue* v) { return IsObject(v) && v->pObj->objectKind == OBJECT_KIND_METHOD; }

// A number-like script index or a callable method.
bool ValidScriptRef(const RValue* v, const char* name) {
  switch (RValueKindOf(v)) {
    case RVK_NUMBER: case RVK_INT32: case RVK_INT64: case RVK_BOOL:
      return true;
    default:
      if (IsMethod(v)) return true;
      Error_Raise("%s :: invalid script reference", name);
      return false;
  }
}

// Stores a copy under the proxy, made first when the value is an object.
void StoreValue(CLayer* layer, RValue* slot, const RValue* value) {
  if (IsObject(value) && !layer->proxy) layer->proxy = new Layer_GCProxy(layer);
  // The owner stack takes nothing while the collector is off.
  const bool pushed = GC_IsEnabled();
  if (pushed) GC_PushWriteOwner(layer->proxy);
  RValueAssign(slot, value);
  if (pushed) GC_PopWriteOwners(1);
}

bool HasScript(const RValue* v) {
  if (IsObject(v)) return IsMethod(v);
  switch (RValueKindOf(v)) {
    case RVK_NUMBER: case RVK_INT32: case RVK_INT64: case RVK_BOOL:
      return RValueToInt32(v) >= 0;
    default:
      return false;
  }
}

void FreeLayerParts(CLayer* layer) {
  Layer_ReleaseProxy(layer->proxy);
  layer->proxy = nullptr;
  if (layer->ownsName) VN_FREE(const_cast<char*>(layer->name));
  RValueFree(&layer->beginScript);
  RValueFree(&layer->endScript);
  RValueFree(&layer->effect);
  LayerEffectInfo_Free(layer->effectInfo);
  layer->effectInfo = nullptr;
}

}  // namespace

CLayer::CLayer() {
  beginScript.flags = 0;
  RValueFromReal(&beginScript, -1.0);
  endScript.flags = 0;
  RValueFromReal(&endScript, -1.0);
  effect.flags = 0;
  effect.kind = RVK_UNDEFINED;
  effect.ptr = nullptr;
}

// --- Collector proxy and script values ---------------------------------------------------------

Layer_GCProxy::Layer_GCProxy(CLayer* l) : KXObjectBase(0, RVK_UNSET), layer(l) {
  KXObjectBase_Register(this, OBJECT_KIND_CONTAINER);
  GC_AddRootObject(this);
}

bool Layer_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
  if (layer) {
    GC_QueueValueForMark(&layer->beginScript);
    GC_QueueValueForMark(&layer->endScript);
    GC_QueueValueForMark(&layer->effect);
  }
  return true;
}

void Layer_GCProxy::Free(bool keepSmallMap) {
  ClearVariables(keepSmallMap, nullptr);
  delete this;
}

void Layer_GCProxy::FreeForGeneration(int32_t, GCDeferredList* deferred) {
  ClearVariables(false, deferred);
  delete this;
}

void Layer_ReleaseProxy(Layer_GCProxy* proxy) {
  if (!proxy) return;
  proxy->layer = nullptr;
  GC_RemoveRootObject(proxy);
  // Made while the collector was off, no table of the collector holds it.
  if (proxy->gcSlot < 0) delete proxy;
}

void Layer_SetBeginScript(CLayer* layer, const RValue* value) {
  if (layer && value && ValidScriptRef(value, "layer_script_begin")) StoreValue(layer, &layer->beginScript, value);
}

void Layer_SetEndScript(CLayer* layer, const RValue* value) {
  if (layer && value && ValidScriptRef(value, "layer_script_end")) StoreValue(layer, &layer->endScript, value);
}

bool Layer_HasBeginScript(const CLayer* layer) { return layer && HasScript(&layer->beginScript); }
bool Layer_HasEndScript(const CLayer* layer) { return layer && HasScript(&layer->endScript); }

void Layer_SetEffect(CLayer* layer, const RValue* value) {
  if (layer && value) StoreValue(layer, &layer->effect, value);
}

// --- Pools -------------------------------------------------------------------------------------

void LayerPools_Init() {
  if (!s_Pools) {
    s_Pools = new Pools();
    // Every pool starts with its first batch.
    s_Pools->layers.Grow();
    s_Pools->backgrounds.Grow();
    s_Pools->instances.Grow();
    s_Pools->oldTilemaps.Grow();
    s_Pools->sprites.Grow();
    s_Pools->tilemaps.Grow();
    s_Pools->particles.Grow();
    s_Pools->tiles.Grow();
    s_Pools->sequences.Grow();
    s_Pools->blocks.Grow();
  }
  Tilemap_SetGlobalMask(0x7FFFFFFF);
}

int32_t LayerPool_FreeCount(int32_t pool) {
  Pools& p = P();
  switch (pool) {
    case 0: return p.layers.freeCount;
    case LAYER_ELEMENT_BACKGROUND: return p.backgrounds.freeCount;
    case LAYER_ELEMENT_INSTANCE: return p.instances.freeCount;
    case LAYER_ELEMENT_OLD_TILEMAP: return p.oldTilemaps.freeCount;
    case LAYER_ELEMENT_SPRITE: return p.sprites.freeCount;
    case LAYER_ELEMENT_TILEMAP: return p.tilemaps.freeCount;
    case LAYER_ELEMENT_PARTICLE: return p.particles.freeCount;
    case LAYER_ELEMENT_TILE: return p.tiles.freeCount;
    case LAYER_ELEMENT_SEQUENCE: return p.sequences.freeCount;
    case 9: return p.blocks.freeCount;
    default: return -1;
  }
}

CLayer* LayerPool_Take() { return P().layers.Take(); }

void LayerPool_Return(CLayer* layer) {
  if (!layer) return;
  FreeLayerParts(layer);
  *layer = CLayer();
  P().layers.Push(layer);
}

CLayerElement* ElementPool_Take(int32_t type) {
  Pools& p = P();
  switch (type) {
    case LAYER_ELEMENT_BACKGROUND: return p.backgrounds.Take();
    case LAYER_ELEMENT_INSTANCE: return p.instances.Take();
    case LAYER_ELEMENT_OLD_TILEMAP: return p.oldTilemaps.Take();
    case LAYER_ELEMENT_SPRITE: return p.sprites.Take();
    case LAYER_ELEMENT_TILEMAP: return p.tilemaps.Take();
    case LAYER_ELEMENT_PARTICLE: return p.particles.Take();
    case LAYER_ELEMENT_TILE: return p.tiles.Take();
    case LAYER_ELEMENT_SEQUENCE: return p.sequences.Take();
    default: return nullptr;
  }
}

void ElementPool_Return(CLayerElement* e) {
  if (!e) return;
  Pools& p = P();
  switch (e->type) {
    case LAYER_ELEMENT_BACKGROUND: p.backgrounds.Return(e); break;
    case LAYER_ELEMENT_INSTANCE: p.instances.Return(e); break;
    case LAYER_ELEMENT_OLD_TILEMAP: p.oldTilemaps.Return(e); break;
    case LAYER_ELEMENT_SPRITE: p.sprites.Return(e); break;
    case LAYER_ELEMENT_TILEMAP: p.tilemaps.Return(e); break;
    case LAYER_ELEMENT_PARTICLE: p.particles.Return(e); break;
    case LAYER_ELEMENT_TILE: p.tiles.Return(e); break;
    case LAYER_ELEMENT_SEQUENCE: p.sequences.Return(e); break;
    default: break;
  }
}

OldTileBlock* TileBlockPool_Take() { return P().blocks.Take(); }

void TileBlockPool_Return(OldTileBlock* block) {
  if (!block) return;
  *block = OldTileBlock();
  P().blocks.Push(block);
}

// --- Ids ---------------------------------------------------------------------------------------

int32_t Layer_NewId() {
  const int32_t above = g_Layers.lastNewLayerId > g_Layers.layerIdFloor ? g_Layers.lastNewLayerId : g_Layers.layerIdFloor;
  g_Layers.lastNewLayerId = above + 1;
  return g_Layers.lastNewLayerId;
}

int32_t Layer_NewElementId() { return g_Layers.nextElementId++; }

void Layer_RaiseIdFloor(int32_t id) {
  if (id > g_Layers.layerIdFloor) g_Layers.layerIdFloor = id;
}

// --- Room state --------------------------------------------------------------------------------

RoomLayerState* Layer_RoomState(CRoom* room) {
  if (!room) return nullptr;
  if (!room->layerState) {
    auto* s = new RoomLayerState();
    s->layerMap = IntHashMap_Create(128);
    s->elementMap = IntHashMap_Create(128);
    s->instanceElementMap = IntHashMap_Create(128);
    room->layerState = s;
  }
  return room->layerState;
}

RoomLayerState* Layer_RoomStateIfAny(const CRoom* room) { return room ? room->layerState : nullptr; }

// --- Lookups -----------------------------------------------------------------------------------

CRoom* Layer_GetTargetRoom() {
  if (g_Layers.targetRoom != -1)
    if (CRoom* room = Room_Find(g_Layers.targetRoom)) return room;
  return Room_Current();
}

CLayer* Layer_Find(CRoom* room, int32_t layerId) {
  RoomLayerState* s = Layer_RoomStateIfAny(room);
  if (!s) return nullptr;
  IntHashSlot* slot = IntHashMap_Find(s->layerMap, layerId);
  return slot ? static_cast<CLayer*>(slot->value) : nullptr;
}

CLayer* Layer_FindByName(CRoom* room, const char* name) {
  RoomLayerState* s = Layer_RoomStateIfAny(room);
  if (!s || !name) return nullptr;
  for (CLayer* l = s->head; l; l = l->next)
    if (l->name && strcasecmp(l->name, name) == 0) return l;
  return nullptr;
}

CLayer* Layer_ArgToLayer(CRoom* room, const RValue* value) {
  if (!value) return nullptr;
  // A string is always a name, even one of digits.
  if (RValueKindOf(value) == RVK_STRING) return Layer_FindByName(room, Arg_GetString(value, 0));
  return Layer_Find(room, Arg_GetInt32(value, 0));
}

CLayerElement* Layer_FindElement(CRoom* room, int32_t elementId, CLayer** layerOut) {
  RoomLayerState* s = Layer_RoomStateIfAny(room);
  CLayerElement* found = nullptr;
  if (s) {
    if (s->lastElement && s->lastElement->id == elementId) {
      found = s->lastElement;
    } else if (IntHashSlot* slot = IntHashMap_Find(s->elementMap, elementId)) {
      found = static_cast<CLayerElement*>(slot->value);
      s->lastElement = found;
    }
  }
  if (layerOut) *layerOut = found ? found->layer : nullptr;
  return found;
}

CLayerInstanceElement* Layer_FindInstanceElement(CRoom* room, int32_t instanceId) {
  RoomLayerState* s = Layer_RoomStateIfAny(room);
  if (!s) return nullptr;
  IntHashSlot* slot = IntHashMap_Find(s->instanceElementMap, instanceId);
  return slot ? static_cast<CLayerInstanceElement*>(slot->value) : nullptr;
}

int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId) {
  CLayerInstanceElement* e = Layer_FindInstanceElement(room, instanceId);
  return e && e->layer ? e->layer->id : -1;
}

CLayerParticleElement* Layer_NewParticleSystemElement() {
  return static_cast<CLayerParticleElement*>(ElementPool_Take(LAYER_ELEMENT_PARTICLE));
}

CLayerSequenceElement* Layer_NewSequenceElement() {
  return static_cast<CLayerSequenceElement*>(ElementPool_Take(LAYER_ELEMENT_SEQUENCE));
}

// --- Tilemaps ----------------------------------------------------------------------------------

void Tilemap_Resize(CLayerTilemapElement* t, int32_t w, int32_t h) {
  if (!t) return;
  if (w == t->width && h == t->height) return;
  if (w < 2) w = 1;
  if (h < 2) h = 1;
  // A grid whose byte size does not fit is refused, not wrapped into a small allocation.
  const uint64_t cells = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  if (cells > static_cast<uint64_t>(INT32_MAX) / sizeof(uint32_t)) {
    g_DebugConsole->Output("Tilemap of %d x %d cells is too large\n", w, h);
    return;
  }
  auto* grid = static_cast<uint32_t*>(VN_ALLOC_CLEAR(static_cast<size_t>(cells) * sizeof(uint32_t)));
  if (!grid) return;
  if (t->cells) {
    const int32_t rows = h < t->height ? h : t->height;
    const int32_t columns = w < t->width ? w : t->width;
    for (int32_t j = 0; j < rows; ++j)
      std::memcpy(grid + static_cast<size_t>(j) * w, t->cells + static_cast<size_t>(j) * t->width,
                  static_cast<size_t>(columns) * sizeof(uint32_t));
    if (!IsStaticText(t->cells)) VN_FREE(t->cells);
  }
  t->cells = grid;
  t->width = w;
  t->height = h;
}
