// Room layers and their elements: the records of every element kind, the pools they come from,
// layer and element ids, a room's layer list with its three id maps, and the lookups every other
// layer operation starts with.
#pragma once
#include <cstdint>

#include "engine/core/object.h"
#include "engine/core/rvalue.h"

class CInstance;
class CRoom;
struct IntHashMap;

enum LayerElementType : int32_t {
  LAYER_ELEMENT_BACKGROUND = 1,
  LAYER_ELEMENT_INSTANCE = 2,
  LAYER_ELEMENT_OLD_TILEMAP = 3,
  LAYER_ELEMENT_SPRITE = 4,
  LAYER_ELEMENT_TILEMAP = 5,
  LAYER_ELEMENT_PARTICLE = 6,
  LAYER_ELEMENT_TILE = 7,
  LAYER_ELEMENT_SEQUENCE = 8,
};

struct CLayer;
struct LayerEffectInfo;
class Layer_GCProxy;

// The head every element kind shares. Pooled records link their free list through next/prev.
struct CLayerElement {
  int32_t type;
  int32_t id = -1;
  bool runtimeReady = false;
  const char* name = nullptr;  // borrowed: the data-file image's or its layer's
  CLayer* layer = nullptr;
  CLayerElement* next = nullptr;
  CLayerElement* prev = nullptr;

  explicit CLayerElement(int32_t t) : type(t) {}
};

struct LayerBackgroundData {
  bool visible, foreground;
  int32_t sprite;
  bool htiled, vtiled;
  float xScale, yScale;
  bool stretch;
  int32_t blend;
  float alpha, imageIndex, imageSpeed;
  int32_t speedType;  // 0 frames per second, 1 frames per game frame
};

struct CLayerBackgroundElement : CLayerElement {
  CLayerBackgroundElement() : CLayerElement(LAYER_ELEMENT_BACKGROUND) {}
  LayerBackgroundData* data = nullptr;  // owned
};

struct CLayerInstanceElement : CLayerElement {
  CLayerInstanceElement() : CLayerElement(LAYER_ELEMENT_INSTANCE) {}
  int32_t instanceId = -1;
  CInstance* instance = nullptr;  // set only while its room runs
};

// 32 old-style tiles of 14 words each.
struct OldTileBlock {
  uint32_t words[32][14];
  int32_t fill = 0;
  OldTileBlock* next = nullptr;
  OldTileBlock* prev = nullptr;
};

struct CLayerOldTilemapElement : CLayerElement {
  CLayerOldTilemapElement() : CLayerElement(LAYER_ELEMENT_OLD_TILEMAP) {}
  uint8_t* tiles = nullptr;  // owned: int32 count, then count tiles of 48 bytes
  int32_t tileCount = 0;
  OldTileBlock* blocksHead = nullptr;
  OldTileBlock* blocksTail = nullptr;
  int32_t blockCount = 0;
};

struct CLayerSpriteElement : CLayerElement {
  CLayerSpriteElement() : CLayerElement(LAYER_ELEMENT_SPRITE) {}
  int32_t sprite = -1;
  float framePosition = 0.0f;
  float playDirection = 1.0f;
  float imageIndex = 0.0f;
  float imageSpeed = 1.0f;
  int32_t speedType = 0;
  float xScale = 1.0f, yScale = 1.0f, angle = 0.0f;
  int32_t blend = static_cast<int32_t>(0xFFFFFFFF);
  float alpha = 1.0f, x = 0.0f, y = 0.0f;
};

struct CLayerTilemapElement : CLayerElement {
  CLayerTilemapElement() : CLayerElement(LAYER_ELEMENT_TILEMAP) {}
  int32_t tileset = -1;
  float x = 0.0f, y = 0.0f;
  int32_t width = 0, height = 0;
  float frame = 0.0f;
  uint32_t* cells = nullptr;  // width x height, row order; owned unless in the data-file image
  uint32_t mask = 0x7FFFFFFF;
};

struct CLayerParticleElement : CLayerElement {
  CLayerParticleElement() : CLayerElement(LAYER_ELEMENT_PARTICLE) {}
  int32_t systemId = -1;
  int32_t systemAsset = -1;
  float xScale = 1.0f, yScale = 1.0f, angle = 0.0f;
  int32_t blend = 0xFFFFFF;
  float alpha = 1.0f, x = 0.0f, y = 0.0f;
};

struct CLayerTileElement : CLayerElement {
  CLayerTileElement() : CLayerElement(LAYER_ELEMENT_TILE) {}
  bool visible = false;
  int32_t sprite = -1;
  float x = 0.0f, y = 0.0f;
  int32_t width = 0, height = 0;
  float xScale = 1.0f, yScale = 1.0f;
  float spare = 0.0f;
  int32_t blend = static_cast<int32_t>(0xFFFFFFFF);
  float alpha = 1.0f;
  int32_t left = 0, top = 0;
};

struct CLayerSequenceElement : CLayerElement {
  CLayerSequenceElement() : CLayerElement(LAYER_ELEMENT_SEQUENCE) {}
  int32_t sequence = -1;
  int32_t instanceId = -1;
  float speedScale = 1.0f;
  int32_t speedType = 0;
  float xScale = 1.0f, yScale = 1.0f, angle = 0.0f;
  int32_t blend = static_cast<int32_t>(0xFFFFFFFF);
  float alpha = 1.0f, x = 0.0f, y = 0.0f;
  float headPosition = 0.0f;
  int32_t changedFlags = 0;
};

struct CLayer {
  CLayer();
  int32_t id = -1;
  int32_t depth = 0;
  float xOffset = 0.0f, yOffset = 0.0f;
  float hSpeed = 0.0f, vSpeed = 0.0f;
  bool visible = true;
  bool deleting = false;  // a delete in progress: a second one, and inserts, are refused
  bool dynamic = false;   // made for an instance depth; goes when its last element leaves
  const char* name = nullptr;
  bool ownsName = false;
  RValue beginScript;
  RValue endScript;
  bool effectEnabled = true;
  bool effectEnabledRequested = true;
  RValue effect;
  LayerEffectInfo* effectInfo = nullptr;  // the data file's effect description, owned
  int32_t shader = -1;
  CLayerElement* head = nullptr;
  CLayerElement* tail = nullptr;
  int32_t count = 0;
  CLayer* next = nullptr;
  CLayer* prev = nullptr;
  Layer_GCProxy* proxy = nullptr;  // made when a script value object is first stored
};

// Keeps the object values a layer holds (its scripts and effect) alive for the collector.
class Layer_GCProxy : public KXObjectBase {
 public:
  explicit Layer_GCProxy(CLayer* layer);  // registered (object kind 7) and made a root
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void Free(bool keepSmallMap) override;
  void FreeForGeneration(int32_t flag, GCDeferredList* deferred) override;
  CLayer* layer;
};
// The layer lets go of its proxy; the collector frees it later.
void Layer_ReleaseProxy(Layer_GCProxy* proxy);

// Begin and end scripts: a script index as a number or a method. A value of another kind
// raises "<name> :: invalid script reference" and is not stored.
void Layer_SetBeginScript(CLayer* layer, const RValue* value);
void Layer_SetEndScript(CLayer* layer, const RValue* value);
bool Layer_HasBeginScript(const CLayer* layer);
bool Layer_HasEndScript(const CLayer* layer);
// The effect value, stored under the layer's proxy.
void Layer_SetEffect(CLayer* layer, const RValue* value);

// A room's layers, ascending by depth, with the maps by layer id, element id and instance id.
struct RoomLayerState {
  CLayer* head = nullptr;
  CLayer* tail = nullptr;
  int32_t count = 0;
  IntHashMap* layerMap = nullptr;
  IntHashMap* elementMap = nullptr;
  CLayerElement* lastElement = nullptr;
  IntHashMap* instanceElementMap = nullptr;
};

// The room's state, made on first use (null room: null).
RoomLayerState* Layer_RoomState(CRoom* room);
// The room's state when it has one; never makes it.
RoomLayerState* Layer_RoomStateIfAny(const CRoom* room);

// --- Process-wide state ------------------------------------------------------------------------

struct LayerGlobals {
  int32_t targetRoom = -1;  // room the layer built-ins act on; -1 the current room
  int32_t nextElementId = 0;
  int32_t lastNewLayerId = 0;
  int32_t layerIdFloor = 0;
  bool drawDepthForced = false;
  float forcedDepth = 0.0f;
};
extern LayerGlobals g_Layers;

// Makes the pools once (later calls do nothing) and resets the tile mask.
void LayerPools_Init();
// Records on a pool's free list, for tests: layers (kind 0), element kinds 1-8, blocks (9).
int32_t LayerPool_FreeCount(int32_t pool);

CLayer* LayerPool_Take();
void LayerPool_Return(CLayer* layer);  // the layer's own parts freed, fields reset
CLayerElement* ElementPool_Take(int32_t type);  // null for a type outside 1..8
void ElementPool_Return(CLayerElement* element);  // payload already freed; fields reset here
OldTileBlock* TileBlockPool_Take();
void TileBlockPool_Return(OldTileBlock* block);

// A new run-time layer id: above every id given out and every id the data file holds.
int32_t Layer_NewId();
int32_t Layer_NewElementId();
void Layer_RaiseIdFloor(int32_t id);

// --- Lookups -----------------------------------------------------------------------------------

CRoom* Layer_GetTargetRoom();
CLayer* Layer_Find(CRoom* room, int32_t layerId);
CLayer* Layer_FindByName(CRoom* room, const char* name);
CLayer* Layer_ArgToLayer(CRoom* room, const RValue* value);
CLayerElement* Layer_FindElement(CRoom* room, int32_t elementId, CLayer** layerOut = nullptr);
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId);
CLayerInstanceElement* Layer_FindInstanceElement(CRoom* room, int32_t instanceId);
CLayerParticleElement* Layer_NewParticleSystemElement();
CLayerSequenceElement* Layer_NewSequenceElement();

// Resizes a tilemap's cell grid, keeping the overlap; sizes below 2 become 1.
void Tilemap_Resize(CLayerTilemapElement* tilemap, int32_t width, int32_t height);
