// `with` iteration: gathering the instances a target names into a snapshot list.
#include "engine/core/with_iter.h"

#include <cstring>
#include <initializer_list>

#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/instance_seam.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/variables.h"

namespace {

constexpr int32_t kTargetSelfAlias = -6;
constexpr int32_t kTargetNone = -7;
constexpr int32_t kTargetRejected = -9;

uint32_t FlagsOf(const KXObjectBase* instance) {
  return g_InstanceSeam && g_InstanceSeam->flags ? g_InstanceSeam->flags(instance) : 0;
}
bool Eligible(const KXObjectBase* instance) { return !(FlagsOf(instance) & INSTANCE_GONE_MASK); }

// A growing list whose entry 0 is the null that stops VM_WithNext.
struct Gathered {
  KXObjectBase** items = nullptr;
  int32_t count = 0;  // entries after the null
  int32_t capacity = 0;
  bool failed = false;

  bool Reserve(int32_t n) {
    if (n + 1 <= capacity) return true;
    int32_t grown = capacity ? capacity * 2 : 16;
    while (grown < n + 1) grown *= 2;
    void* block = VN_REALLOC(items, static_cast<size_t>(grown) * sizeof(KXObjectBase*));
    if (!block) {
      failed = true;
      return false;
    }
    items = static_cast<KXObjectBase**>(block);
    if (capacity == 0) items[0] = nullptr;
    capacity = grown;
    return true;
  }
  void Append(KXObjectBase* o) {
    if (!Reserve(count + 1)) return;
    items[++count] = o;
  }
  // An instance met again moves to the end.
  void AppendMoving(KXObjectBase* o) {
    for (int32_t i = 1; i <= count; ++i) {
      if (items[i] == o) {
        std::memmove(&items[i], &items[i + 1], static_cast<size_t>(count - i) * sizeof(KXObjectBase*));
        items[count] = o;
        return;
      }
    }
    Append(o);
  }
};

// The object's own list holds each instance once: appending it straight keeps a `with` over
// many instances linear. Only the pending sources may repeat what was gathered.
bool GatherListed(KXObjectBase* instance, void* context) {
  if (Eligible(instance)) static_cast<Gathered*>(context)->Append(instance);
  return !static_cast<Gathered*>(context)->failed;
}

bool GatherPending(KXObjectBase* instance, void* context) {
  if (Eligible(instance)) static_cast<Gathered*>(context)->AppendMoving(instance);
  return !static_cast<Gathered*>(context)->failed;
}

bool GatherRoom(KXObjectBase* instance, void* context) {
  auto* g = static_cast<Gathered*>(context);
  if (Eligible(instance)) g->Append(instance);
  return !g->failed;
}

void GatherObject(int32_t index, Gathered* g) {
  if (!g_InstanceSeam || !g_InstanceSeam->forEachOfObject) return;
  g_InstanceSeam->forEachOfObject(index, INSTANCES_LISTED, GatherListed, g);
  for (InstanceSource source : {INSTANCES_CHANGED_OBJECT, INSTANCES_ACTIVATED})
    g_InstanceSeam->forEachOfObject(index, source, GatherPending, g);
}

// Hands the gathered list to the iterator and starts at its last entry.
int32_t Start(WithIterator* it, Gathered* g, KXObjectBase** self, KXObjectBase** other) {
  if (g->failed) {
    VN_FREE(g->items);
    Error_Raise("Out of memory gathering the instances of a with statement");
    return 0;
  }
  if (g->count == 0) {
    VN_FREE(g->items);
    return 0;
  }
  it->list = g->items;
  it->cursor = g->count;
  *self = it->list[it->cursor];
  *other = it->savedSelf;
  return g->count;
}

int32_t One(WithIterator* it, KXObjectBase* self, KXObjectBase* other, KXObjectBase** selfOut,
            KXObjectBase** otherOut) {
  Gathered g;
  g.Append(self);
  const int32_t n = Start(it, &g, selfOut, otherOut);
  if (n > 0) *otherOut = other;
  return n;
}

int32_t BeginOnTarget(WithIterator* it, int32_t target, KXObjectBase** self, KXObjectBase** other) {
  switch (target) {
    case TARGET_SELF:
    case kTargetSelfAlias:
      return One(it, it->savedSelf, it->savedSelf, self, other);
    case TARGET_OTHER:
      return One(it, it->savedOther, it->savedSelf, self, other);
    case TARGET_ALL: {
      Gathered g;
      if (g_InstanceSeam && g_InstanceSeam->forEachInRoom) g_InstanceSeam->forEachInRoom(GatherRoom, &g);
      return Start(it, &g, self, other);
    }
    case TARGET_NOONE:
    case TARGET_GLOBAL:
    case kTargetNone:
      return -1;
    case kTargetRejected:
      Error_Raise("invalid with reference");
      return 0;
    default: break;
  }
  if (target < 0) return 0;
  Gathered g;
  if (target < TARGET_INSTANCE_ID_BASE) {
    GatherObject(target, &g);
  } else if (KXObjectBase* instance = Instance_FindById(target); instance && Eligible(instance)) {
    g.Append(instance);
  }
  return Start(it, &g, self, other);
}

}  // namespace

KXObjectBase* Instance_FindById(int32_t id) {
  if (id < 0 || !g_InstanceSeam || !g_InstanceSeam->findById) return nullptr;
  return g_InstanceSeam->findById(id);
}

int32_t VM_WithBegin(WithIterator* it, KXObjectBase** self, KXObjectBase** other, const RValue* target) {
  it->savedSelf = *self;
  it->savedOther = *other;
  it->list = nullptr;
  it->cursor = 0;
  const uint32_t kind = RValueKindOf(target);
  switch (kind) {
    case RVK_NUMBER:
    case RVK_STRING:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_BOOL:
    case RVK_REF:
      return BeginOnTarget(it, RValueToInt32(target), self, other);
    case RVK_UNDEFINED:
      return -1;
    case RVK_STRUCT:
      if (!target->pObj) return -1;
      return One(it, target->pObj, it->savedSelf, self, other);
    default:
      // Arrays, pointers, vectors, accessors, null and iterators name no instance: their
      // payload is never taken for one.
      Error_Raise("invalid with reference");
      return 0;
  }
}

bool VM_WithNext(WithIterator* it, KXObjectBase** self, KXObjectBase** /*other*/) {
  if (!it->list || it->cursor <= 0) return false;
  KXObjectBase* next = it->list[--it->cursor];
  if (!next) return false;
  *self = next;
  return true;
}

void VM_WithEnd(WithIterator* it, KXObjectBase** self, KXObjectBase** other) {
  WithIterator_Free(it);
  *self = it->savedSelf;
  *other = it->savedOther;
}

void WithIterator_Free(WithIterator* it) {
  VN_FREE(it->list);
  it->list = nullptr;
  it->cursor = 0;
}
