// The debugger's reply formats: values with handles in place of addresses, instances,
// variable lists, container pages, element stores, buffer pages and pixels.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/gc.h"
#include "engine/core/global_variables.h"
#include "engine/core/hash_map.h"
#include "engine/core/object.h"
#include "engine/core/property.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/var_names.h"
#include "engine/core/weak_ref.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/lib/ds_grid.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_priority.h"
#include "engine/lib/ds_stack_queue.h"
#include "engine/lib/ds_table.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/debug/debug_internal.h"
#include "engine/runner/debug/debugger.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_seam.h"

int32_t g_DebugFirstUnannouncedId = 100000;

namespace {

// --- Handles --------------------------------------------------------------------------------

struct HandleTable {
  std::unordered_map<uint64_t, CWeakRef*> byHandle;
  std::unordered_map<KXObjectBase*, uint64_t> byObject;
  uint64_t next = 1;
};
HandleTable s_Handles;

RValue Undefined() {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = RVK_UNDEFINED;
  return v;
}

// Every variable the object holds itself, in the order of its member table.
template <typename Visit>
void ForEachOwn(KXObjectBase* o, Visit visit) {
  if (o->slots)
    for (int32_t i = 0; i < o->slotCount; ++i) visit(i, &o->slots[i]);
  if (o->variables)
    for (int32_t i = 0; i < o->variables->capacity; ++i) {
      const IntHashSlot* s = &o->variables->slots[i];
      if (s->hash > 0 && s->value) visit(s->key, static_cast<RValue*>(s->value));
    }
}

bool IsInstance(const KXObjectBase* o) { return o && o->objectKind == OBJECT_KIND_INSTANCE; }

void WriteInstanceVariables(DebugWriter& w, KXObjectBase* o) {
  const size_t at = w.Placeholder();
  uint32_t n = 0;
  ForEachOwn(o, [&](int32_t id, RValue* v) {
    if (RValueKindOf(v) == RVK_UNSET) return;
    if (id < g_DebugFirstUnannouncedId) {
      w.S32(id);
    } else {
      w.S32(-1);
      w.String(VarName_GetName(id));
    }
    DebugWrite_Value(w, *v);
    ++n;
  });
  w.Patch(at, n);
}

}  // namespace

uint64_t DebugHandle_Issue(KXObjectBase* object) {
  if (!object) return 0;
  auto found = s_Handles.byObject.find(object);
  if (found != s_Handles.byObject.end()) {
    CWeakRef* w = s_Handles.byHandle[found->second];
    if (w && w->target == object) return found->second;
    s_Handles.byObject.erase(found);  // a new object where a freed one was
  }
  auto* weak = new CWeakRef();
  weak->SetTarget(object);
  GC_AddRootObject(weak);
  const uint64_t handle = s_Handles.next++;
  s_Handles.byHandle[handle] = weak;
  s_Handles.byObject[object] = handle;
  return handle;
}

KXObjectBase* DebugHandle_Find(uint64_t handle) {
  auto found = s_Handles.byHandle.find(handle);
  return found == s_Handles.byHandle.end() ? nullptr : found->second->target;
}

void DebugHandles_Clear() {
  for (auto& [handle, weak] : s_Handles.byHandle) {
    weak->SetTarget(nullptr);
    GC_RemoveRootObject(weak);
  }
  s_Handles = HandleTable{};
}

int32_t DebugHandles_Count() { return static_cast<int32_t>(s_Handles.byHandle.size()); }

// --- Values ---------------------------------------------------------------------------------

void DebugWrite_Value(DebugWriter& w, const RValue& v) {
  w.U32(v.kind);
  switch (RValueKindOf(&v)) {
    case RVK_NUMBER: case RVK_BOOL:
      w.F64(v.val);
      break;
    case RVK_STRING:
      w.String(v.pRefString ? v.pRefString->text : nullptr);
      break;
    case RVK_ARRAY:
      w.U64(DebugHandle_Issue(v.pArray));
      break;
    case RVK_PTR: case RVK_INT64: case RVK_REF:
      w.U64(static_cast<uint64_t>(v.v64));
      break;
    case RVK_STRUCT:
      w.U64(DebugHandle_Issue(v.pObj));
      w.S32(v.pObj ? v.pObj->objectKind : 0);
      break;
    case RVK_INT32:
      w.S32(v.v32);
      break;
    default:
      break;
  }
}

void DebugWrite_IdOrValue(DebugWriter& w, KXObjectBase* object) {
  if (IsInstance(object)) {
    w.U32(static_cast<uint32_t>(static_cast<CInstance*>(object)->id));
    return;
  }
  w.U32(0xFFFFFFFFu);
  RValue v = Undefined();
  if (object) {
    v.kind = RVK_STRUCT;
    v.pObj = object;
  } else {
    v.kind = RVK_UNSET;
  }
  DebugWrite_Value(w, v);
}

void DebugWrite_Instance(DebugWriter& w, CInstance* in) {
  w.U32(static_cast<uint32_t>(in->id));
  w.U32(static_cast<uint32_t>(in->objectIndex));
  for (float f : {in->x, in->y, in->direction, in->friction, in->gravity, in->gravityDirection, in->hspeed,
                  in->vspeed, in->speed, in->xprevious, in->yprevious})
    w.F32(f);
  w.U32(static_cast<uint32_t>(in->spriteIndex));
  w.F32(in->alpha);
  w.F32(in->angle);
  w.U32(in->blend);
  w.F32(in->GetImageIndex());
  w.U32(static_cast<uint32_t>(in->GetImageNumber()));
  w.F32(in->imageSpeed);
  w.F32(in->xscale);
  w.F32(in->yscale);
  for (int i = 0; i < 12; ++i) w.U32(static_cast<uint32_t>(i < INSTANCE_ALARM_COUNT ? in->GetAlarm(i) : -1));
  const CPathAndTimeline* p = in->pathTimeline;
  w.U32(static_cast<uint32_t>(p ? p->pathIndex : -1));
  w.F32(p ? p->pathPosition : 0.0f);
  w.F32(p ? p->pathPositionPrevious : 0.0f);
  w.U32(static_cast<uint32_t>(p ? p->pathEndAction : 0));
  w.F32(p ? p->pathScale : 0.0f);
  w.F32(p ? p->pathSpeed : 0.0f);
  w.F32(p ? p->pathOrientation : 0.0f);
  w.F32(in->xstart);
  w.F32(in->ystart);
  w.U32((in->flags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
  w.F32(in->GetDepth());
  w.U32((in->flags & INSTANCE_FLAG_VISIBLE) ? 1 : 0);
  w.S32(in->maskIndex);
  w.U32((in->flags & INSTANCE_FLAG_SOLID) ? 1 : 0);
  w.F32(in->bboxTop);
  w.F32(in->bboxBottom);
  w.F32(in->bboxLeft);
  w.F32(in->bboxRight);
  for (int i = 0; i < 4; ++i) w.F32(0.0f);  // sprite extents: sprites live above the runner
  for (int i = 57; i <= 74; ++i) w.U32(0);    // the physics block: no body is read here
  w.U32(static_cast<uint32_t>(p ? p->timelineIndex : -1));
  w.U32((in->flags & INSTANCE_FLAG_TIMELINE_RUNNING) ? 1 : 0);
  w.F32(p ? p->timelineSpeed : -1.0f);
  w.F32(p ? p->timelinePosition : -1.0f);
  w.U32((in->flags & INSTANCE_FLAG_TIMELINE_LOOP) ? 1 : 0);
  if (Data_NewFormat()) w.F32(static_cast<float>(in->layerId));
  RValue sequence = Undefined();
  if (in->sequenceInstance) {
    sequence.kind = RVK_STRUCT;
    sequence.pObj = in->sequenceInstance;
  }
  DebugWrite_Value(w, sequence);
  WriteInstanceVariables(w, in);
}

void DebugWrite_Globals(DebugWriter& w, bool entries) {
  const size_t at = w.Placeholder();
  if (!entries || !g_GlobalObject) return;
  uint32_t n = 0;
  ForEachOwn(g_GlobalObject, [&](int32_t id, RValue* v) {
    const uint32_t kind = RValueKindOf(v);
    if (kind == RVK_UNSET || id < 100000) return;
    if (kind == RVK_STRUCT && v->pObj &&
        (v->pObj->objectKind == OBJECT_KIND_METHOD || v->pObj->objectKind == OBJECT_KIND_CONTAINER))
      return;
    w.S32(id - 100000);
    DebugWrite_Value(w, *v);
    ++n;
  });
  w.Patch(at, n);
}

void DebugWrite_IdKeyed(DebugWriter& w, KXObjectBase* object, bool entries) {
  const size_t at = w.Placeholder();
  if (!entries || !object) return;
  uint32_t n = 0;
  ForEachOwn(object, [&](int32_t id, RValue* v) {
    w.S32(id);
    DebugWrite_Value(w, *v);
    ++n;
  });
  w.Patch(at, n);
}

void DebugWrite_StructVariables(DebugWriter& w, KXObjectBase* object) {
  const size_t at = w.Placeholder();
  uint32_t n = 0;
  KXObjectBase* instancePrototype = Instance_GetPrototype();
  for (KXObjectBase* o = object; o; o = o->prototype) {
    if (o == instancePrototype) continue;
    if (o->className && std::strcmp(o->className, "[[Method]]") == 0) continue;
    ForEachOwn(o, [&](int32_t id, RValue* v) {
      if (RValueKindOf(v) == RVK_UNSET) return;
      w.String(VarName_GetName(id));
      // A property is read through its getter; anything else is sent as it is held, so that
      // looking never changes an array's owner.
      if (RValueKindOf(v) != RVK_UNDEFINED && RValueIsProperty(v)) {
        RValue read = Undefined();
        if (RValueGetElement(&read, v, object, ARRAY_INDEX_WHOLE, false, false)) DebugWrite_Value(w, read);
        else DebugWrite_Value(w, *v);
        RValueDestroy(&read);
      } else {
        DebugWrite_Value(w, *v);
      }
      ++n;
    });
    if (o->prototype == o) break;
  }
  w.Patch(at, n);
}

// --- Group commands -------------------------------------------------------------------------

bool DebugCmd_Instances(DebugReader& r, DebugWriter& w) {
  uint32_t n = 0;
  if (!r.Count(&n, 4)) return false;
  w.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    int32_t id = 0;
    if (!r.S32(&id)) return false;
    w.U32(static_cast<uint32_t>(id));
    CInstance* in = id >= 0 ? InstanceIdTable_Find(id) : nullptr;
    if (!in) {
      w.U32(0);
      continue;
    }
    w.U32(1);
    DebugWrite_Instance(w, in);
  }
  return true;
}

bool DebugCmd_Structs(DebugReader& r, DebugWriter& w) {
  uint32_t n = 0;
  if (!r.Count(&n, 8)) return false;
  w.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t handle = 0;
    if (!r.U64(&handle)) return false;
    w.U64(handle);
    KXObjectBase* o = DebugHandle_Find(handle);
    if (!o || o->objectKind == OBJECT_KIND_ARRAY) {
      w.U32(0);
      continue;
    }
    w.U32(1);
    DebugWrite_StructVariables(w, o);
  }
  return true;
}

bool DebugCmd_Arrays(DebugReader& r, DebugWriter& w) {
  uint32_t n = 0;
  if (!r.Count(&n, 12)) return false;
  w.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t handle = 0;
    int32_t ignored = 0;
    if (!r.U64(&handle) || !r.S32(&ignored)) return false;
    w.U64(handle);
    KXObjectBase* o = DebugHandle_Find(handle);
    auto* a = o && o->objectKind == OBJECT_KIND_ARRAY ? static_cast<RefDynamicArrayOfRValue*>(o) : nullptr;
    const uint32_t length = a ? static_cast<uint32_t>(a->length) : 0;
    w.U32(length);
    w.U32(0);
    w.U32(length);
    for (uint32_t k = 0; k < length; ++k) DebugWrite_Value(w, a->items[k]);
  }
  return true;
}

namespace {

void* ContainerAt(uint32_t kind, uint32_t index) {
  static constexpr int32_t kTables[6] = {DS_KIND_LIST, DS_KIND_MAP, DS_KIND_STACK, DS_KIND_QUEUE, DS_KIND_PRIORITY,
                                         DS_KIND_GRID};
  if (kind > 5 || index > 0x7FFFFFFFu) return nullptr;
  const DsTable* table = Ds_GetTable(kTables[kind]);
  return table ? DsTable_Get(table, static_cast<int32_t>(index)) : nullptr;
}

// How many entries a page of a container of size n from start carries.
uint32_t PageCount(int32_t n, int32_t start) {
  if (start < 0) return n <= 50 ? static_cast<uint32_t>(n) : 0;
  return static_cast<uint32_t>(std::max(0, std::min(n - start, 50)));
}

void WriteMapPage(DebugWriter& w, CDS_Map* map, int32_t start, uint32_t k) {
  DsMutexLock lock;
  const HashChainNode* node = map->FirstNode();
  for (int32_t skip = std::max(start, 0); node && skip > 0; --skip) node = map->NextNode(node);
  for (uint32_t i = 0; i < k; ++i) {
    if (!node) {
      g_DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", map->Count(), start,
                             static_cast<int32_t>(i));
      continue;
    }
    const DsMapEntry* e = CDS_Map::EntryOf(node);
    DebugWrite_Value(w, e->key);
    DebugWrite_Value(w, e->value);
    node = map->NextNode(node);
  }
}

}  // namespace

// The map's page, with k entries announced: a map that runs out early logs each missing one.
void DebugWrite_MapPageForTest(DebugWriter& w, CDS_Map* map, int32_t start, uint32_t k) { WriteMapPage(w, map, start, k); }

bool DebugCmd_Containers(DebugReader& r, DebugWriter& w) {
  uint32_t n = 0;
  if (!r.Count(&n, 12)) return false;
  w.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t kind = 0, index = 0;
    int32_t start = 0;
    if (!r.U32(&kind) || !r.U32(&index) || !r.S32(&start)) return false;
    w.U32(kind);
    w.U32(index);
    w.U32(start < 0 ? 0 : static_cast<uint32_t>(start));
    void* c = ContainerAt(kind, index);
    if (!c) {
      w.U32(0xFFFFFFFFu);
      continue;
    }
    const int32_t from = std::max(start, 0);
    switch (kind) {
      case 0: {
        auto* list = static_cast<CDS_List*>(c);
        const uint32_t k = PageCount(list->Count(), start);
        w.U32(static_cast<uint32_t>(list->Count()));
        w.U32(k);
        for (uint32_t e = 0; e < k; ++e) DebugWrite_Value(w, list->items[from + static_cast<int32_t>(e)]);
        break;
      }
      case 1: {
        auto* map = static_cast<CDS_Map*>(c);
        const uint32_t k = PageCount(map->Count(), start);
        w.U32(static_cast<uint32_t>(map->Count()));
        w.U32(k);
        WriteMapPage(w, map, start, k);
        break;
      }
      case 2: {
        auto* stack = static_cast<CDS_Stack*>(c);
        const uint32_t k = PageCount(stack->count, start);
        w.U32(static_cast<uint32_t>(stack->count));
        w.U32(k);
        for (uint32_t e = 0; e < k; ++e) DebugWrite_Value(w, stack->items[stack->count - 1 - from - static_cast<int32_t>(e)]);
        break;
      }
      case 3: {
        auto* queue = static_cast<CDS_Queue*>(c);
        const uint32_t k = PageCount(queue->Size(), start);
        w.U32(static_cast<uint32_t>(queue->Size()));
        w.U32(k);
        for (uint32_t e = 0; e < k; ++e) DebugWrite_Value(w, queue->items[queue->head + from + static_cast<int32_t>(e)]);
        break;
      }
      case 4: {
        auto* priority = static_cast<CDS_Priority*>(c);
        const uint32_t k = PageCount(priority->count, start);
        w.U32(static_cast<uint32_t>(priority->count));
        w.U32(k);
        for (uint32_t e = 0; e < k; ++e) {
          const int32_t at = from + static_cast<int32_t>(e);
          DebugWrite_Value(w, priority->values[at]);
          RValue p = priority->priorities[at];
          w.F64(RValueKindOf(&p) == RVK_NUMBER ? p.val : 0.0);
        }
        break;
      }
      case 5: {
        auto* grid = static_cast<CDS_Grid*>(c);
        int32_t first = start, columns = 1;
        if (start < 0) {
          first = 0;
          columns = static_cast<int64_t>(grid->width) * grid->height <= 400 ? grid->width : 0;
        } else if (start >= grid->width) {
          columns = 0;
        }
        w.U32(static_cast<uint32_t>(grid->width));
        w.U32(static_cast<uint32_t>(grid->height));
        w.U32(static_cast<uint32_t>(columns));
        for (int32_t x = first; x < first + columns; ++x)
          for (int32_t y = 0; y < grid->height; ++y) DebugWrite_Value(w, *grid->Cell(x, y));
        break;
      }
    }
  }
  return true;
}

bool DebugCmd_SetElement(DebugReader& r, DebugWriter& w) {
  uint32_t kind = 0, index = 0, key = 0, row = 0, form = 0;
  if (!r.U32(&kind) || !r.U32(&index) || !r.U32(&key) || !r.U32(&row) || !r.U32(&form)) return false;
  RValue value = Undefined();
  if (form == 1) {
    std::string text;
    if (!r.Text(&text)) return false;
    RValueSetString(&value, text.c_str());
  } else {
    double d = 0;
    if (!r.F64(&d)) return false;
    RValueFromReal(&value, d);
  }
  struct Release {
    RValue* v;
    ~Release() { RValueDestroy(v); }
  } release{&value};
  void* c = ContainerAt(kind, index);
  RValue* slot = nullptr;
  const auto k = static_cast<int64_t>(key);
  switch (c ? kind : 99) {
    case 0: {
      auto* list = static_cast<CDS_List*>(c);
      if (k < list->Count()) slot = &list->items[k];
      break;
    }
    case 1: {
      auto* map = static_cast<CDS_Map*>(c);
      DsMutexLock lock;
      const HashChainNode* node = map->FirstNode();
      for (int64_t i = 0; node && i < k; ++i) node = map->NextNode(node);
      if (node) RValueSet(&CDS_Map::EntryOf(node)->value, &value);
      w.U32(node ? 1 : 0);
      return true;
    }
    case 2: {
      auto* stack = static_cast<CDS_Stack*>(c);
      if (k < stack->count) slot = &stack->items[stack->count - 1 - k];
      break;
    }
    case 3: {
      auto* queue = static_cast<CDS_Queue*>(c);
      if (k < queue->Size()) slot = &queue->items[queue->head + k];
      break;
    }
    case 4: {
      auto* priority = static_cast<CDS_Priority*>(c);
      if (k < priority->count) slot = &priority->values[k];
      break;
    }
    case 5: {
      auto* grid = static_cast<CDS_Grid*>(c);
      if (grid->Inside(static_cast<int32_t>(key), static_cast<int32_t>(row)) && key <= 0x7FFFFFFFu && row <= 0x7FFFFFFFu)
        slot = grid->Cell(static_cast<int32_t>(key), static_cast<int32_t>(row));
      break;
    }
    default:
      break;
  }
  if (slot) RValueSet(slot, &value);
  w.U32(slot ? 1 : 0);
  return true;
}

bool DebugCmd_Buffers(DebugReader& r, DebugWriter& w) {
  uint32_t n = 0;
  if (!r.Count(&n, 8)) return false;
  w.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    int32_t index = 0;
    uint32_t page = 0;
    if (!r.S32(&index) || !r.U32(&page)) return false;
    w.U32(static_cast<uint32_t>(index));
    IBuffer* b = Buffer_Get(index);
    if (!b) {
      w.U32(0xFFFFFFFFu);
      continue;
    }
    const int64_t size = b->size;
    int64_t offset = int64_t{page} * 1024;
    if (offset >= size) offset = size > 0 ? ((size - 1) / 1024) * 1024 : 0;
    const int64_t count = std::max<int64_t>(0, std::min<int64_t>(size - offset, 1024));
    w.U32(static_cast<uint32_t>(size));
    w.U32(static_cast<uint32_t>(b->type));
    w.U32(static_cast<uint32_t>(b->alignment));
    w.U32(static_cast<uint32_t>(b->position));
    w.U32(static_cast<uint32_t>(offset));
    w.U32(static_cast<uint32_t>(count));
    if (count > 0) w.Bytes(b->data + offset, static_cast<size_t>(count));
  }
  return true;
}

bool DebugCmd_Pixels(DebugReader& r, DebugWriter& w) {
  uint32_t n = 0;
  if (!r.Count(&n, 8)) return false;
  w.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t id = 0, texture = 0;
    if (!r.U32(&id) || !r.U32(&texture)) return false;
    int32_t textureId = -1, surfaceId = -1, width = 0, height = 0;
    std::vector<uint8_t> rgba;
    if (!g_DebugViewSeam || !g_DebugViewSeam->pixels ||
        !g_DebugViewSeam->pixels(static_cast<int32_t>(id), texture != 0, &textureId, &surfaceId, &width, &height, &rgba) ||
        rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
      w.S32(-1);
      continue;
    }
    w.S32(textureId);
    w.S32(texture ? -1 : surfaceId);
    w.U32(static_cast<uint32_t>(width));
    w.U32(static_cast<uint32_t>(height));
    w.U32(static_cast<uint32_t>(rgba.size()));
    w.Bytes(rgba.data(), rgba.size());
  }
  return true;
}
