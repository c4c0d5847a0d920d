// Layer and element management.
#include "engine/sprites/layers/layer_manage.h"

#include <cmath>
#include <cstring>

#include "engine/core/double_convert.h"
#include "engine/core/gc.h"
#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"

const LayerRuntimeSeam* g_LayerRuntimeSeam = nullptr;

namespace {

// Instance ids of elements that must not destroy their instance with the layer.
constexpr int32_t kNoDestroyInstanceId = -14;

char* CopyName(const char* text) {
  const size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(VN_ALLOC(length));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

CInstance* InstanceOf(const CLayerElement* e) {
  return e && e->type == LAYER_ELEMENT_INSTANCE ? static_cast<const CLayerInstanceElement*>(e)->instance : nullptr;
}

bool InstanceInactive(const CInstance* in) {
  return (in->flags & (INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_ON_INACTIVE_LIST)) != 0;
}

// An element of an instance that takes part in the game (the first group of the order).
bool ActiveInstanceElement(const CLayerElement* e) {
  const CInstance* in = InstanceOf(e);
  return in && !(in->flags & INSTANCE_FLAG_DEACTIVATED);
}

// The third group: elements of deactivated instances and of instances on the inactive list.
bool InactiveInstanceElement(const CLayerElement* e) {
  const CInstance* in = InstanceOf(e);
  return in && InstanceInactive(in);
}

int32_t TruncDepth(float depth) { return Double_TruncateToInt32Saturating(static_cast<double>(depth)); }

// --- Element list of a layer -------------------------------------------------------------------

void Unlink(CLayer* layer, CLayerElement* e) {
  (e->prev ? e->prev->next : layer->head) = e->next;
  (e->next ? e->next->prev : layer->tail) = e->prev;
  e->next = e->prev = nullptr;
  --layer->count;
}

// Links e before `before` (null: at the tail).
void LinkBefore(CLayer* layer, CLayerElement* e, CLayerElement* before) {
  e->next = before;
  e->prev = before ? before->prev : layer->tail;
  (e->prev ? e->prev->next : layer->head) = e;
  (before ? before->prev : layer->tail) = e;
  ++layer->count;
}

// The first element behind the leading run of active-instance elements (null: the tail).
CLayerElement* AfterActiveRun(CLayer* layer) {
  CLayerElement* e = layer->head;
  while (e && ActiveInstanceElement(e)) e = e->next;
  return e;
}

// --- Layer list of a room ----------------------------------------------------------------------

void UnlinkLayer(RoomLayerState* s, CLayer* l) {
  (l->prev ? l->prev->next : s->head) = l->next;
  (l->next ? l->next->prev : s->tail) = l->prev;
  l->next = l->prev = nullptr;
  --s->count;
}

void LinkLayerBefore(RoomLayerState* s, CLayer* l, CLayer* before) {
  l->next = before;
  l->prev = before ? before->prev : s->tail;
  (l->prev ? l->prev->next : s->head) = l;
  (before ? before->prev : s->tail) = l;
  ++s->count;
}

void MapElement(CRoom* room, CLayerElement* e) {
  RoomLayerState* s = Layer_RoomState(room);
  if (!s) return;
  IntHashMap_Insert(s->elementMap, e->id, e);
  if (e->type == LAYER_ELEMENT_INSTANCE)
    IntHashMap_Insert(s->instanceElementMap, static_cast<CLayerInstanceElement*>(e)->instanceId, e);
}

void ForgetElement(RoomLayerState* s, CLayerElement* e) {
  if (!s) return;
  IntHashSlot* slot = IntHashMap_Find(s->elementMap, e->id);
  if (slot && slot->value == e) IntHashMap_Remove(s->elementMap, e->id);
  if (s->lastElement == e) s->lastElement = nullptr;
}

void ForgetInstanceElement(RoomLayerState* s, CLayerInstanceElement* e) {
  if (!s) return;
  IntHashSlot* slot = IntHashMap_Find(s->instanceElementMap, e->instanceId);
  if (slot && slot->value == e) IntHashMap_Remove(s->instanceElementMap, e->instanceId);
}

void Bind(CLayerInstanceElement* e, CLayer* layer, CInstance* in) {
  e->instance = in;
  in->flags |= INSTANCE_FLAG_ON_LAYER;
  in->layerId = layer->id;
  e->runtimeReady = true;
}

void Unbind(CInstance* in) {
  in->flags &= ~INSTANCE_FLAG_ON_LAYER;
  in->layerId = -1;
}

// Destroys the instance a freed element named, as a destroy by id would.
void DestroyInstanceById(int32_t id) {
  CInstance* in = InstanceIdTable_Find(id);
  if (!in || (in->flags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED))) return;
  Instance_DestroyWithEvents(in);
}

// Moves every element of `from` into `to`, keeping the three groups, and retires `from`.
void Merge(RoomLayerState* s, CLayer* from, CLayer* to) {
  CLayerElement* active[2] = {nullptr, nullptr};  // head, tail of each collected group
  CLayerElement* other[2] = {nullptr, nullptr};
  CLayerElement* inactive[2] = {nullptr, nullptr};
  auto append = [](CLayerElement** group, CLayerElement* e) {
    e->prev = group[1];
    e->next = nullptr;
    (group[1] ? group[1]->next : group[0]) = e;
    group[1] = e;
  };
  while (CLayerElement* e = from->head) {
    Unlink(from, e);
    e->layer = to;
    if (CInstance* in = InstanceOf(e)) in->layerId = to->id;
    if (ActiveInstanceElement(e)) append(active, e);
    else if (InactiveInstanceElement(e)) append(inactive, e);
    else append(other, e);
  }
  auto splice = [to](CLayerElement** group, CLayerElement* before) {
    for (CLayerElement* e = group[0]; e;) {
      CLayerElement* following = e->next;
      LinkBefore(to, e, before);
      e = following;
    }
  };
  splice(active, to->head);
  splice(other, AfterActiveRun(to));
  CLayerElement* firstInactive = to->head;
  while (firstInactive && !InactiveInstanceElement(firstInactive)) firstInactive = firstInactive->next;
  splice(inactive, firstInactive);
  UnlinkLayer(s, from);
  IntHashMap_Remove(s->layerMap, from->id);
  LayerPool_Return(from);
}

void ReturnBlocks(CLayerOldTilemapElement* t) {
  while (OldTileBlock* b = t->blocksHead) {
    t->blocksHead = b->next;
    TileBlockPool_Return(b);
  }
  t->blocksTail = nullptr;
  t->blockCount = 0;
}

void BuildTileBlocks(CLayerOldTilemapElement* t) {
  int32_t n = 0;
  if (t->tiles) std::memcpy(&n, t->tiles, 4);
  if (n < 0) n = 0;
  OldTileBlock* block = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    if (i % 32 == 0) {
      block = TileBlockPool_Take();
      block->prev = t->blocksTail;
      (t->blocksTail ? t->blocksTail->next : t->blocksHead) = block;
      t->blocksTail = block;
      ++t->blockCount;
    }
    uint32_t* slot = block->words[i % 32];
    std::memcpy(slot, t->tiles + 4 + static_cast<size_t>(i) * 48, 12 * 4);
    int32_t depth;
    std::memcpy(&depth, &slot[7], 4);
    const float asFloat = static_cast<float>(depth);
    std::memcpy(&slot[7], &asFloat, 4);
    const uint32_t colour = slot[11];
    slot[11] = colour & 0xFFFFFF;
    const float alpha = static_cast<float>(colour >> 24) / 255.0f;
    std::memcpy(&slot[12], &alpha, 4);
    slot[13] = 1;  // visible
    ++block->fill;
  }
  t->tileCount = n;
  t->runtimeReady = true;
}

}  // namespace

bool Layers_Active() { return Data_NewFormat(); }

namespace {
CInstance* s_ScriptInstance = nullptr;
}  // namespace

CInstance* Layer_ScriptInstance() { return s_ScriptInstance; }

void Layer_EnsureScriptInstance(const CLayer* layer) {
  if (s_ScriptInstance || !layer || !(Layer_HasBeginScript(layer) || Layer_HasEndScript(layer))) return;
  const int32_t internal = Object_InternalIndex();
  if (internal < 0) return;
  s_ScriptInstance = new CInstance(0.0f, 0.0f, 0, internal, false);
  GC_AddRootObject(s_ScriptInstance);
}

void Layer_DropScriptInstance() {
  // Unrooted, it is the collector's to free, as every instance a room lets go of.
  if (s_ScriptInstance) GC_RemoveRootObject(s_ScriptInstance);
  s_ScriptInstance = nullptr;
}

// --- Layers ------------------------------------------------------------------------------------

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name) {
  CLayer* l = LayerPool_Take();
  l->id = Layer_NewId();
  l->depth = depth;
  l->dynamic = false;
  if (name) {
    l->name = CopyName(name);
    l->ownsName = l->name != nullptr;
  }
  if (RoomLayerState* s = Layer_RoomState(room)) {
    CLayer* before = s->head;
    while (before && before->depth <= depth) before = before->next;
    LinkLayerBefore(s, l, before);
    IntHashMap_Insert(s->layerMap, l->id, l);
  }
  return l;
}

CLayer* Layer_CreateDynamic(CRoom* room, int32_t depth) {
  CLayer* l = Layer_Create(room, depth, nullptr);
  l->dynamic = true;
  return l;
}

void Layer_InsertElement(CRoom* room, CLayer* layer, CLayerElement* e, bool atEnd) {
  if (!layer || !e) return;
  if (atEnd) LinkBefore(layer, e, nullptr);
  else if (e->type == LAYER_ELEMENT_INSTANCE) LinkBefore(layer, e, layer->head);
  else LinkBefore(layer, e, AfterActiveRun(layer));
  e->layer = layer;
  MapElement(room, e);
}

int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* e, bool setUp) {
  if (!room || !layer || !e) return -1;
  // A layer being deleted takes nothing new: its deletion must run out of elements.
  if (layer->deleting) return -1;
  e->id = Layer_NewElementId();
  Layer_InsertElement(room, layer, e, false);
  if (setUp) Layer_SetUpElement(room, layer, e);
  return e->id;
}

int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* e, bool setUp, bool dynamic) {
  RoomLayerState* s = Layer_RoomState(room);
  if (!s || !e) return -1;
  CLayer* target = nullptr;
  for (CLayer* l = s->head; l && l->depth <= depth; l = l->next)
    if (l->depth == depth && !l->deleting && (!dynamic || l->dynamic)) {
      target = l;
      break;
    }
  if (!target) {
    if (!dynamic) return -1;
    target = Layer_CreateDynamic(room, depth);
  }
  return Layer_AddElement(room, target, e, setUp);
}

// --- Instances ---------------------------------------------------------------------------------

void Layer_AddInstance(CRoom* room, CLayer* layer, CInstance* in) {
  if (!room || !layer || !in) return;
  if (in->flags & INSTANCE_FLAG_ON_LAYER) return;
  if (layer->deleting) {
    g_DebugConsole->Output("Instance %d not added to layer %d, which is being deleted\n", in->id, layer->id);
    return;
  }
  CLayerInstanceElement* e = Layer_FindInstanceElement(room, in->id);
  if (e && e->instance) {
    g_DebugConsole->Output("Attempting to add instance %d multiple times to a layer\n", in->id);
    return;
  }
  const bool reused = e != nullptr && e->layer != nullptr;
  if (reused) {
    layer = e->layer;  // a stored element keeps its id and its place
  } else {
    e = static_cast<CLayerInstanceElement*>(ElementPool_Take(LAYER_ELEMENT_INSTANCE));
    e->id = Layer_NewElementId();
    e->instanceId = in->id;
  }
  Bind(e, layer, in);
  in->depth = static_cast<float>(layer->depth);
  if (!reused) {
    Layer_InsertElement(room, layer, e, (in->flags & INSTANCE_FLAG_ON_INACTIVE_LIST) != 0);
  } else if ((in->flags & INSTANCE_FLAG_DEACTIVATED) && Layers_Active()) {
    Unlink(layer, e);
    LinkBefore(layer, e, nullptr);
  }
}

void Layer_AddInstanceToRoom(CRoom* room, CInstance* in) {
  if (!room || !in || !Layers_Active() || (in->flags & INSTANCE_FLAG_ON_LAYER)) return;
  RoomLayerState* s = Layer_RoomState(room);
  CLayer* target = nullptr;
  if (in->layerId != -1) {
    target = Layer_Find(room, in->layerId);
    if (target && target->deleting) target = nullptr;
  }
  if (!target) {
    const int32_t d = TruncDepth(in->depth);
    for (CLayer* l = s->head; l && l->depth <= d; l = l->next)
      if (l->dynamic && l->depth == d && !l->deleting) {
        target = l;
        break;
      }
    if (!target) target = Layer_CreateDynamic(room, d);
  }
  Layer_AddInstance(room, target, in);
}

void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* in) {
  if (!room || !layer || !in || !(in->flags & INSTANCE_FLAG_ON_LAYER)) return;
  RoomLayerState* s = Layer_RoomStateIfAny(room);
  CLayerInstanceElement* e = Layer_FindInstanceElement(room, in->id);
  if (!e || !e->layer) return;
  if (e->layer != layer) {
    g_DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", in->id, layer->id);
    return;
  }
  ForgetElement(s, e);
  ForgetInstanceElement(s, e);
  Unlink(layer, e);
  ElementPool_Return(e);
  Unbind(in);
  if (layer->dynamic && layer->count == 0) Layer_Delete(room, layer->id);
}

void Layer_RemoveInstance(CRoom* room, CInstance* in) {
  if (!room || !in || !(in->flags & INSTANCE_FLAG_ON_LAYER)) return;
  if (CLayer* layer = Layer_Find(room, in->layerId)) Layer_RemoveInstanceFromLayer(room, layer, in);
  else Unbind(in);
}

// --- Freeing elements and layers ---------------------------------------------------------------

void Layer_FreeElement(CRoom* room, CLayer* layer, CLayerElement* e, bool destroyInstance) {
  if (!layer || !e) return;
  RoomLayerState* s = Layer_RoomStateIfAny(room);
  ForgetElement(s, e);
  Layer_ReleaseElementRuntime(room, e);
  int32_t destroyId = -1;
  bool destroy = false;
  switch (e->type) {
    case LAYER_ELEMENT_BACKGROUND: {
      auto* b = static_cast<CLayerBackgroundElement*>(e);
      VN_FREE(b->data);
      b->data = nullptr;
      break;
    }
    case LAYER_ELEMENT_INSTANCE: {
      auto* ie = static_cast<CLayerInstanceElement*>(e);
      ForgetInstanceElement(s, ie);
      if (ie->instance) Unbind(ie->instance);
      if (destroyInstance && ie->instanceId != kNoDestroyInstanceId) {
        destroy = true;
        destroyId = ie->instanceId;
      }
      break;
    }
    case LAYER_ELEMENT_OLD_TILEMAP: {
      auto* t = static_cast<CLayerOldTilemapElement*>(e);
      VN_FREE(t->tiles);
      t->tiles = nullptr;
      ReturnBlocks(t);
      break;
    }
    case LAYER_ELEMENT_TILEMAP: {
      auto* t = static_cast<CLayerTilemapElement*>(e);
      if (t->cells && !IsStaticText(t->cells)) VN_FREE(t->cells);
      t->cells = nullptr;
      break;
    }
    default:
      break;
  }
  Unlink(layer, e);
  ElementPool_Return(e);
  // The destroy event runs once the element is gone: whatever it does to the layers (more
  // removals, deleting this layer again) meets a consistent list.
  if (destroy) DestroyInstanceById(destroyId);
}

void Layer_DestroyElement(CRoom* room, int32_t elementId, bool deleteEmptyDynamic, bool destroyInstance) {
  CLayer* layer = nullptr;
  CLayerElement* e = Layer_FindElement(room, elementId, &layer);
  if (!e || !layer) return;
  const int32_t layerId = layer->id;
  Layer_FreeElement(room, layer, e, destroyInstance);
  // A destroy event may have deleted the layer meanwhile: look it up again.
  if (!deleteEmptyDynamic) return;
  CLayer* again = Layer_Find(room, layerId);
  if (again && again->dynamic && again->count == 0) Layer_Delete(room, layerId);
}

void Layer_Delete(CRoom* room, int32_t layerId) {
  CLayer* layer = Layer_Find(room, layerId);
  if (!layer || layer->deleting) return;
  layer->deleting = true;
  // Instances on a deleted layer are destroyed with their events; the events cannot add
  // elements to this layer, so the loop ends.
  while (CLayerElement* e = layer->head) Layer_FreeElement(room, layer, e, true);
  RoomLayerState* s = Layer_RoomStateIfAny(room);
  UnlinkLayer(s, layer);
  IntHashMap_Remove(s->layerMap, layerId);
  room->RemoveEffectLayerId(layerId);
  LayerPool_Return(layer);
}

// --- Depth ------------------------------------------------------------------------------------

void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t d, bool merge) {
  RoomLayerState* s = Layer_RoomStateIfAny(room);
  if (!s || !layer || layer->depth == d) return;
  const int32_t old = layer->depth;
  layer->depth = d;
  const bool merging = merge && layer->dynamic && !layer->deleting;
  auto mergeTarget = [&](const CLayer* l) { return merging && l->dynamic && l->depth == d && !l->deleting; };
  if (d < old) {
    for (CLayer* p = layer->prev; p; p = p->prev) {
      if (mergeTarget(p)) {
        Merge(s, layer, p);
        return;
      }
      if (p->depth < d) {
        if (layer->prev != p) {
          UnlinkLayer(s, layer);
          LinkLayerBefore(s, layer, p->next);
        }
        return;
      }
    }
    if (s->head != layer) {
      UnlinkLayer(s, layer);
      LinkLayerBefore(s, layer, s->head);
    }
    return;
  }
  for (CLayer* n = layer->next; n; n = n->next) {
    if (mergeTarget(n)) {
      Merge(s, layer, n);
      return;
    }
    if (n->depth > d) {
      if (layer->next != n) {
        UnlinkLayer(s, layer);
        LinkLayerBefore(s, layer, n);
      }
      return;
    }
  }
  if (s->tail != layer) {
    UnlinkLayer(s, layer);
    LinkLayerBefore(s, layer, nullptr);
  }
}

void Layer_UpdateInstanceDepth(CRoom* room, CInstance* in) {
  if (!room || !in || !(in->flags & INSTANCE_FLAG_ON_LAYER)) return;
  CLayer* layer = Layer_Find(room, in->layerId);
  if (!layer) return;
  const int32_t d = TruncDepth(in->depth);
  if (d == layer->depth) return;
  const bool near = std::fabs(static_cast<double>(in->depth) - static_cast<double>(layer->depth)) < 20.0;
  if (near && layer->dynamic && layer->count == 1) {
    // The one-instance dynamic layer follows its instance, merging into one already at d.
    if (InstanceOf(layer->head) == in) Layer_SetDepth(room, layer, d, true);
    return;
  }
  Layer_RemoveInstanceFromLayer(room, layer, in);
  in->layerId = -1;
  Layer_AddInstanceToRoom(room, in);
}

void Layer_UpdateInstanceElementOrder(CRoom* room, CInstance* in) {
  if (!room || !in || !Layers_Active() || !(in->flags & INSTANCE_FLAG_ON_LAYER)) return;
  CLayer* layer = Layer_Find(room, in->layerId);
  CLayerInstanceElement* e = Layer_FindInstanceElement(room, in->id);
  if (!layer || !e || e->layer != layer) return;
  Unlink(layer, e);
  LinkBefore(layer, e, (in->flags & INSTANCE_FLAG_DEACTIVATED) ? nullptr : layer->head);
}

// --- Run-time parts ----------------------------------------------------------------------------

void Layer_SetUpElement(CRoom* room, CLayer* layer, CLayerElement* e) {
  if (!room || !layer || !e || e->runtimeReady || e->type < LAYER_ELEMENT_BACKGROUND || e->type > LAYER_ELEMENT_SEQUENCE)
    return;
  switch (e->type) {
    case LAYER_ELEMENT_INSTANCE: {
      auto* ie = static_cast<CLayerInstanceElement*>(e);
      CInstance* in = ie->instanceId < 0 ? nullptr : InstanceIdTable_Find(ie->instanceId);
      if (!in) return;
      if (in->flags & INSTANCE_FLAG_ON_LAYER) {
        // Already on a layer by another element: that element goes, this one takes over.
        if (CLayer* other = Layer_Find(room, in->layerId)) {
          CLayerElement* old = other->head;
          while (old && (old == e || InstanceOf(old) != in)) old = old->next;
          if (old) {
            RoomLayerState* s = Layer_RoomStateIfAny(room);
            ForgetElement(s, old);
            ForgetInstanceElement(s, static_cast<CLayerInstanceElement*>(old));
            Unlink(other, old);
            ElementPool_Return(old);
          }
        }
      }
      IntHashMap_Insert(Layer_RoomState(room)->instanceElementMap, ie->instanceId, ie);
      Bind(ie, layer, in);
      return;
    }
    case LAYER_ELEMENT_OLD_TILEMAP:
      BuildTileBlocks(static_cast<CLayerOldTilemapElement*>(e));
      return;
    case LAYER_ELEMENT_PARTICLE: {
      auto* p = static_cast<CLayerParticleElement*>(e);
      if (p->systemAsset != -1 && p->systemId == -1 && g_LayerRuntimeSeam && g_LayerRuntimeSeam->createParticleSystem)
        p->systemId = g_LayerRuntimeSeam->createParticleSystem(p->systemAsset, p);
      e->runtimeReady = true;
      return;
    }
    case LAYER_ELEMENT_SEQUENCE: {
      auto* q = static_cast<CLayerSequenceElement*>(e);
      const LayerRuntimeSeam* rt = g_LayerRuntimeSeam;
      const int32_t made =
          rt && rt->newSequenceInstance ? rt->newSequenceInstance(q->sequence, q->headPosition, q->speedScale) : -1;
      if (made < 0) {
        g_DebugConsole->Output("Couldn't create new sequence instance for layer element\n");
        return;
      }
      room->AddSequenceElementId(q->id);
      q->instanceId = made;
      if (rt->sequenceEvent) rt->sequenceEvent(made, 0);
      e->runtimeReady = true;
      return;
    }
    default:
      e->runtimeReady = true;
      return;
  }
}

void Layer_ReleaseElementRuntime(CRoom* room, CLayerElement* e) {
  if (!e || !e->runtimeReady) return;
  switch (e->type) {
    case LAYER_ELEMENT_INSTANCE: {
      auto* ie = static_cast<CLayerInstanceElement*>(e);
      if (ie->instance) Unbind(ie->instance);
      ie->instance = nullptr;
      break;
    }
    case LAYER_ELEMENT_OLD_TILEMAP:
      ReturnBlocks(static_cast<CLayerOldTilemapElement*>(e));
      break;
    case LAYER_ELEMENT_SEQUENCE: {
      auto* q = static_cast<CLayerSequenceElement*>(e);
      if (room) room->RemoveSequenceElementId(q->id);
      const LayerRuntimeSeam* rt = g_LayerRuntimeSeam;
      if (rt && rt->sequenceEvent) rt->sequenceEvent(q->instanceId, 12);
      if (rt && rt->freeSequenceInstance) rt->freeSequenceInstance(q->instanceId);
      break;
    }
    default:
      break;
  }
  e->runtimeReady = false;
}
