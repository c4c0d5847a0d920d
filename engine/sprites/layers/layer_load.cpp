// The ROOM chunk's layer records into a room template's layers and elements.
#include "engine/sprites/layers/layer_load.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/io/chunk_view.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_effect.h"
#include "engine/sprites/layers/layer_manage.h"
#include "engine/sprites/layers/layer_room.h"

namespace {

enum DataLayerType : int32_t {
  DATA_LAYER_BACKGROUND = 1,
  DATA_LAYER_INSTANCES = 2,
  DATA_LAYER_ASSETS = 3,
  DATA_LAYER_TILES = 4,
  DATA_LAYER_EFFECT = 6,
};

constexpr uint32_t kLayerHeader = 48;
constexpr uint32_t kPropertySize = 12;
constexpr uint32_t kBackgroundData = 40;
constexpr uint32_t kLegacyTileRecord = 48;
constexpr uint32_t kSpriteRecord = 44;
constexpr uint32_t kSequenceRecord = 44;
constexpr uint32_t kParticleRecord = 32;

char* CopyText(const char* text) {
  const size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(VN_ALLOC(length));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

// Reads of one record, each checked against the chunk; the first failed read marks it broken.
struct Reader {
  const ChunkView& chunk;
  bool ok = true;

  int32_t I32(uint64_t at) {
    int32_t v = 0;
    ok = ok && chunk.I32(at, &v);
    return v;
  }
  uint32_t U32(uint64_t at) {
    uint32_t v = 0;
    ok = ok && chunk.U32(at, &v);
    return v;
  }
  float F32(uint64_t at) {
    float v = 0.0f;
    ok = ok && chunk.F32(at, &v);
    return v;
  }
  const char* Text(uint32_t offset) {
    const char* t = nullptr;
    ok = ok && chunk.Text(offset, &t);
    return t;
  }
  bool Fits(uint64_t at, uint64_t count, uint64_t size) { return ok = ok && chunk.Fits(at, count, size); }
};

void SetColour(uint32_t colour, int32_t* blend, float* alpha) {
  *blend = static_cast<int32_t>(colour & 0xFFFFFFu);
  *alpha = static_cast<float>(colour >> 24) / 255.0f;
}

// The effect type and its properties; a property list that leaves the chunk or names a text
// outside the image marks the reader broken.
LayerEffectInfo* ReadEffect(Reader& r, uint32_t typeNameOffset, uint64_t properties, int32_t count) {
  const char* typeName = r.Text(typeNameOffset);
  if (!r.ok || !typeName) return nullptr;
  auto* info = new LayerEffectInfo();
  info->typeName = CopyText(typeName);
  info->singleLayer = true;
  info->params = count > 0 ? static_cast<LayerEffectParam*>(
                                 VN_ALLOC_CLEAR(static_cast<size_t>(count) * sizeof(LayerEffectParam)))
                           : nullptr;
  uint32_t runName = 0;
  LayerEffectParam* param = nullptr;
  for (int32_t i = 0; i < count && r.ok && info->params; ++i) {
    const uint64_t at = properties + uint64_t{kPropertySize} * static_cast<uint64_t>(i);
    const int32_t type = r.I32(at);
    const uint32_t nameOffset = r.U32(at + 4);
    const char* name = r.Text(nameOffset);
    const char* value = r.Text(r.U32(at + 8));
    if (!r.ok) break;
    if (!value) value = "";
    // Image values are resolved elsewhere; kinds the format does not have are left out.
    if (std::strstr(value, ".png") || std::strstr(value, ".jpg") || type < 0 || type > 2) continue;
    const int32_t kind = type == 2 ? LAYER_EFFECT_PARAM_SAMPLER : LAYER_EFFECT_PARAM_FLOAT;
    if (!param || nameOffset != runName || param->kind != kind) {
      param = &info->params[info->paramCount++];
      param->name = CopyText(name ? name : "");
      param->kind = kind;
      runName = nameOffset;
    }
    if (type == 0) {
      const float v = std::strtof(value, nullptr);
      LayerEffectParam_AppendFloats(param, &v, 1);
    } else if (type == 1) {
      float v[4];
      LayerEffect_ParseColour(value, v);
      LayerEffectParam_AppendFloats(param, v, 4);
    } else {
      LayerEffectParam_AppendText(param, value);
    }
  }
  return info;
}

void Insert(CRoom* room, CLayer* layer, CLayerElement* e) {
  e->id = Layer_NewElementId();
  Layer_InsertElement(room, layer, e, false);
}

void ReadBackground(Reader& r, CRoom* room, CLayer* layer, uint64_t t) {
  if (!r.Fits(t, 1, kBackgroundData)) return;
  auto* d = static_cast<LayerBackgroundData*>(VN_ALLOC_CLEAR(sizeof(LayerBackgroundData)));
  if (!d) return;
  d->visible = r.I32(t) != 0;
  d->foreground = r.I32(t + 4) != 0;
  d->sprite = r.I32(t + 8);
  d->htiled = r.I32(t + 12) != 0;
  d->vtiled = r.I32(t + 16) != 0;
  d->stretch = r.I32(t + 20) != 0;
  d->xScale = d->yScale = 1.0f;
  SetColour(r.U32(t + 24), &d->blend, &d->alpha);
  d->imageIndex = r.F32(t + 28);
  d->imageSpeed = r.F32(t + 32);
  d->speedType = r.I32(t + 36);
  auto* e = static_cast<CLayerBackgroundElement*>(ElementPool_Take(LAYER_ELEMENT_BACKGROUND));
  e->data = d;
  e->name = layer->name;
  Insert(room, layer, e);
}

void ReadInstances(Reader& r, CRoom* room, CLayer* layer, uint64_t t) {
  const int32_t n = r.I32(t);
  if (!r.ok || n < 0 || !r.Fits(t + 4, static_cast<uint64_t>(n), 4)) {
    r.ok = false;
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    auto* e = static_cast<CLayerInstanceElement*>(ElementPool_Take(LAYER_ELEMENT_INSTANCE));
    e->instanceId = r.I32(t + 4 + 4 * static_cast<uint64_t>(i));
    Insert(room, layer, e);
  }
}

// One asset list's records, each checked to lie whole inside the chunk; 0 is an empty list.
template <typename Each>
void ReadAssetList(Reader& r, uint32_t list, uint32_t recordSize, Each each) {
  if (list == 0 || !r.ok) return;
  uint32_t n = 0;
  if (!r.chunk.PointerList(list, &n) || n > uint32_t{INT32_MAX}) {
    r.ok = false;
    return;
  }
  for (uint32_t i = 0; i < n && r.ok; ++i) {
    const uint32_t at = r.U32(uint64_t{list} + 4 + 4 * uint64_t{i});
    if (!r.Fits(at, 1, recordSize)) return;
    each(uint64_t{at});
  }
}

void ReadAssets(Reader& r, CRoom* room, CLayer* layer, uint64_t t) {
  if (!r.Fits(t, 1, 16)) return;
  const uint32_t tiles = r.U32(t), sprites = r.U32(t + 4), sequences = r.U32(t + 8), particles = r.U32(t + 12);
  ReadAssetList(r, tiles, kLegacyTileRecord, [&](uint64_t a) {
    auto* e = static_cast<CLayerTileElement*>(ElementPool_Take(LAYER_ELEMENT_TILE));
    e->visible = true;
    e->x = static_cast<float>(r.I32(a));
    e->y = static_cast<float>(r.I32(a + 4));
    e->sprite = r.I32(a + 8);
    e->left = r.I32(a + 12);
    e->top = r.I32(a + 16);
    e->width = r.I32(a + 20);
    e->height = r.I32(a + 24);
    e->xScale = r.F32(a + 36);
    e->yScale = r.F32(a + 40);
    SetColour(r.U32(a + 44), &e->blend, &e->alpha);
    e->spare = 0.0f;
    Insert(room, layer, e);
  });
  ReadAssetList(r, sprites, kSpriteRecord, [&](uint64_t a) {
    const char* name = r.Text(r.U32(a));
    if (!r.ok) return;
    auto* e = static_cast<CLayerSpriteElement*>(ElementPool_Take(LAYER_ELEMENT_SPRITE));
    e->name = name;
    e->sprite = r.I32(a + 4);
    e->x = static_cast<float>(r.I32(a + 8));
    e->y = static_cast<float>(r.I32(a + 12));
    e->xScale = r.F32(a + 16);
    e->yScale = r.F32(a + 20);
    SetColour(r.U32(a + 24), &e->blend, &e->alpha);
    e->imageSpeed = r.F32(a + 28);
    e->speedType = r.I32(a + 32);
    e->imageIndex = e->framePosition = r.F32(a + 36);
    e->angle = r.F32(a + 40);
    Insert(room, layer, e);
  });
  ReadAssetList(r, sequences, kSequenceRecord, [&](uint64_t a) {
    const char* name = r.Text(r.U32(a));
    if (!r.ok) return;
    auto* e = static_cast<CLayerSequenceElement*>(ElementPool_Take(LAYER_ELEMENT_SEQUENCE));
    e->name = name;
    e->sequence = r.I32(a + 4);
    e->x = static_cast<float>(r.I32(a + 8));
    e->y = static_cast<float>(r.I32(a + 12));
    e->xScale = r.F32(a + 16);
    e->yScale = r.F32(a + 20);
    SetColour(r.U32(a + 24), &e->blend, &e->alpha);
    e->speedScale = r.F32(a + 28);
    e->speedType = r.I32(a + 32);
    e->headPosition = r.F32(a + 36);
    e->angle = r.F32(a + 40);
    Insert(room, layer, e);
  });
  ReadAssetList(r, particles, kParticleRecord, [&](uint64_t a) {
    const char* name = r.Text(r.U32(a));
    if (!r.ok) return;
    auto* e = static_cast<CLayerParticleElement*>(ElementPool_Take(LAYER_ELEMENT_PARTICLE));
    e->name = name;
    e->systemAsset = r.I32(a + 4);
    e->systemId = -1;
    e->x = static_cast<float>(r.I32(a + 8));
    e->y = static_cast<float>(r.I32(a + 12));
    e->xScale = r.F32(a + 16);
    e->yScale = r.F32(a + 20);
    SetColour(r.U32(a + 24), &e->blend, &e->alpha);
    e->angle = r.F32(a + 28);
    Insert(room, layer, e);
  });
}

void ReadTiles(Reader& r, CRoom* room, CLayer* layer, uint64_t t) {
  if (!r.Fits(t, 1, 12)) return;
  const int32_t tileset = r.I32(t), width = r.I32(t + 4), height = r.I32(t + 8);
  if (width < 0 || height < 0) {
    r.ok = false;
    return;
  }
  const uint64_t cells = uint64_t(uint32_t(width)) * uint64_t(uint32_t(height));
  if (!r.Fits(t + 12, cells, 4) || tileset < 0) return;
  auto* e = static_cast<CLayerTilemapElement*>(ElementPool_Take(LAYER_ELEMENT_TILEMAP));
  e->tileset = tileset;
  e->name = layer->name;
  if (cells > 0) {
    const uint8_t* at = r.chunk.image + t + 12;
    // Cells stay in the image where they can be read in place; others get a copy of their own.
    if (reinterpret_cast<uintptr_t>(at) % alignof(uint32_t) == 0 && IsStaticText(at)) {
      e->cells = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(at));
    } else {
      e->cells = static_cast<uint32_t*>(VN_ALLOC(static_cast<size_t>(cells) * sizeof(uint32_t)));
      if (e->cells) std::memcpy(e->cells, at, static_cast<size_t>(cells) * sizeof(uint32_t));
    }
    if (e->cells) {
      e->width = width;
      e->height = height;
    }
  }
  Insert(room, layer, e);
}

// One layer record; false when it is broken (what it made so far is already in the room).
bool ReadLayer(Reader& r, CRoom* room, RoomLayerState* s, uint32_t at) {
  if (!r.Fits(at, 1, kLayerHeader)) return false;
  const char* name = r.Text(r.U32(at));
  const int32_t properties = r.I32(at + 44);
  if (!r.ok || properties < 0 || !r.Fits(uint64_t{at} + kLayerHeader, static_cast<uint64_t>(properties), kPropertySize))
    return false;
  CLayer* l = LayerPool_Take();
  l->name = name;  // the image's own text
  l->id = r.I32(at + 4);
  const int32_t type = r.I32(at + 8);
  l->depth = r.I32(at + 12);
  l->xOffset = r.F32(at + 16);
  l->yOffset = r.F32(at + 20);
  l->hSpeed = r.F32(at + 24);
  l->vSpeed = r.F32(at + 28);
  l->visible = r.I32(at + 32) != 0;
  l->effectEnabled = l->effectEnabledRequested = r.I32(at + 36) != 0;
  // Linked and mapped first, so that a failure further in frees it with the rest.
  CLayer* before = s->head;
  while (before && before->depth <= l->depth) before = before->next;
  l->next = before;
  l->prev = before ? before->prev : s->tail;
  (l->prev ? l->prev->next : s->head) = l;
  (before ? before->prev : s->tail) = l;
  ++s->count;
  IntHashMap_Insert(s->layerMap, l->id, l);
  Layer_RaiseIdFloor(l->id);

  const uint32_t effectType = r.U32(at + 40);
  if (effectType != 0) l->effectInfo = ReadEffect(r, effectType, uint64_t{at} + kLayerHeader, properties);
  const uint64_t data = uint64_t{at} + kLayerHeader + uint64_t{kPropertySize} * static_cast<uint64_t>(properties);
  switch (type) {
    case DATA_LAYER_BACKGROUND: ReadBackground(r, room, l, data); break;
    case DATA_LAYER_INSTANCES: ReadInstances(r, room, l, data); break;
    case DATA_LAYER_ASSETS: ReadAssets(r, room, l, data); break;
    case DATA_LAYER_TILES: ReadTiles(r, room, l, data); break;
    case DATA_LAYER_EFFECT:
      if (l->effectInfo) l->effectInfo->singleLayer = false;
      break;
    default: break;  // a kind this runner does not know holds no elements
  }
  return r.ok;
}

}  // namespace

bool Room_LoadLayers(CRoom* room, const ChunkView& chunk, uint32_t listOffset) {
  LayerPools_Init();
  if (!room || listOffset == 0) return true;
  uint32_t count = 0;
  if (!chunk.PointerList(listOffset, &count) || count > uint32_t{INT32_MAX}) return false;
  RoomLayerState* s = Layer_RoomState(room);
  Reader r{chunk};
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = r.U32(uint64_t{listOffset} + 4 + 4 * uint64_t{i});
    if (at == 0) continue;
    if (!ReadLayer(r, room, s, at)) {
      Room_DeleteAllLayers(room);
      return false;
    }
  }
  return true;
}
