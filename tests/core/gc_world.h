// Test helpers for the collector: a loaded-game world with its global object, tagged objects,
// and the set of tagged objects still alive or reachable.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/gc.h"
#include "engine/core/gc_object_container.h"
#include "engine/core/gc_thread.h"
#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/runner_state.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_ref.h"
#include "engine/core/struct_object.h"
#include "engine/core/var_names.h"
#include "engine/core/weak_ref.h"

namespace gctest {

inline int32_t Id(const char* name) { return VarName_FindOrAdd(name); }

// The tag a test object carries, or -1 for objects of the runtime itself.
inline int32_t TagOf(KXObjectBase* o) {
  RValue* v = o->FindHashedVariable(Id("tag"));
  return v && RValueKindOf(v) == RVK_NUMBER ? static_cast<int32_t>(v->val) : -1;
}

// Tags of every registered test object.
inline std::set<int32_t> LiveTags() {
  std::set<int32_t> tags;
  for (int32_t i = 0; i < GCObjectSlots_Capacity(); ++i)
    if (KXObjectBase* o = GCObjectSlots_Get(i))
      if (TagOf(o) >= 0) tags.insert(TagOf(o));
  return tags;
}

inline bool Alive(KXObjectBase* o) { return o->gcSlot >= 0 && GCObjectSlots_Get(o->gcSlot) == o; }

// Tags of the test objects reachable from root through prototypes, variables, array items
// and the weak references a live target keeps, found without the collector.
inline std::set<int32_t> ReachableTags(KXObjectBase* root) {
  std::set<KXObjectBase*> seen;
  std::vector<KXObjectBase*> work{root};
  std::set<int32_t> tags;
  auto visit = [&](const RValue* v) {
    const uint32_t kind = RValueKindOf(v);
    if (kind == RVK_STRUCT && v->pObj) work.push_back(v->pObj);
    if (kind == RVK_ARRAY && v->pArray) work.push_back(v->pArray);
  };
  while (!work.empty()) {
    KXObjectBase* o = work.back();
    work.pop_back();
    if (!seen.insert(o).second) continue;
    if (TagOf(o) >= 0) tags.insert(TagOf(o));
    if (o->prototype) work.push_back(o->prototype);
    for (uint32_t i = 0; i < o->weakRefCount; ++i) work.push_back(o->weakRefs[i]);
    if (IntHashMap* map = o->variables)
      for (int32_t i = 0; i < map->capacity; ++i)
        if (map->slots[i].hash > 0) visit(static_cast<RValue*>(map->slots[i].value));
    if (o->objectKind == OBJECT_KIND_ARRAY) {
      auto* a = static_cast<RefDynamicArrayOfRValue*>(o);
      for (int32_t i = 0; i < a->length; ++i) visit(&a->items[i]);
    }
  }
  return tags;
}

// A game as loading leaves it: a global object in the permanent generation holding the root
// container. Whatever a test makes is freed by the full collection at its end; the root
// container and the shared prototypes outlive every test.
class World : public ::testing::Test {
 protected:
  void SetUp() override {
    GC_SetMultithreaded(false);
    GC_GetRootContainer();
    Method_GetPrototype();
    Struct_GetObjectPrototype();
    GC_Reset();
    GC_SetAllocGeneration(GC_GENERATION_COUNT - 1);
    global = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    global->AddObject("ObjectContainer", GC_GetRootContainer(), 0);
    GC_SetGlobalObject(global);
    GC_SetAllocGeneration(0);
  }

  void TearDown() override {
    g_RunnerRunning = false;
    GC_SetEnabled(true);
    GC_SetHeadless(false);
    GC_SetAutoCollect(true);
    GC_SetTargetFrameTime(100);
    GC_SetClock(nullptr);
    GC_SetDisposeCaller(nullptr);
    GC_SetFixedRoots(nullptr);
    GC_SetAllocGeneration(0);
    GC_SetGlobalObject(nullptr);
    GC_CollectAll();
    EXPECT_TRUE(LiveTags().empty()) << "the full collection at the end frees every test object";
    GC_Reset();
    GC_SetMultithreaded(true);
  }

  // A struct tagged with a number that LiveTags reports.
  KXObjectBase* Make(int32_t tag, int32_t generation = 0) {
    const int32_t saved = GC_GetAllocGeneration();
    GC_SetAllocGeneration(generation);
    KXObjectBase* o = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    GC_SetAllocGeneration(saved);
    o->AddInt("tag", tag, 0);
    return o;
  }

  static void Link(KXObjectBase* from, const char* name, KXObjectBase* to) {
    from->AddObject(name, to, 0);
  }
  static void Unlink(KXObjectBase* from, const char* name) { from->AddInt(name, 0, 0); }

  // A tagged array holding the given values (copied with the array as write owner).
  RefDynamicArrayOfRValue* MakeArray(int32_t tag, const std::vector<RValue>& items) {
    RefDynamicArrayOfRValue* a = Array_CreateEmpty();
    a->AddInt("tag", tag, 0);
    Array_SetLength(a, static_cast<int32_t>(items.size()));
    GC_PushWriteOwner(a);
    for (size_t i = 0; i < items.size(); ++i) RValueAssign(&a->items[i], &items[i]);
    GC_PopWriteOwner();
    return a;
  }
  static void LinkArray(KXObjectBase* from, const char* name, RefDynamicArrayOfRValue* a) {
    RValue v{};
    v.pArray = a;
    v.kind = RVK_ARRAY;
    from->AddRValue(name, &v, 0);
    --a->referenceCount;  // the test's own reference goes to the variable
  }

  static RValue StructValue(KXObjectBase* o) {
    RValue v{};
    v.pObj = o;
    v.kind = RVK_STRUCT;
    return v;
  }

  KXObjectBase* global = nullptr;
};

}  // namespace gctest
