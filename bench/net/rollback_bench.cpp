// Saving and restoring the rollback state of a room of 200 managed instances holding 20
// variables each (numbers, a text, a struct shared with the next instance, an array, a
// reference), as a sync test does every frame. Reported against a budget of 1 ms for the pair
// on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/gc.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/struct_object.h"
#include "engine/core/var_names.h"
#include "engine/lib/buffer.h"
#include "engine/net/rollback_state.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"
#include "tools/harness/harness.h"

namespace {

// The pools on, as in a running game.
struct PoolsOn {
  PoolsOn() { MemoryManager_EnablePools(); }
} s_poolsOn;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "rollback_bench", "room_order": ["room_b"]},
  "code": [], "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_m", "managed": true}],
  "rooms": [{"name": "room_b", "instances": []}]
})";

void Put(KXObjectBase* owner, const char* name, const RValue& v) {
  RValue* slot = owner->GetVariableSlot(VarName_FindOrAdd(name));
  RValueDestroy(slot);
  *slot = v;
  if ((RValueKindOf(&v) == RVK_STRUCT || RValueKindOf(&v) == RVK_ARRAY) && v.pObj) GC_WriteBarrier(owner, v.pObj);
}

void Populate() {
  CRoom* room = Room_Current();
  std::vector<CInstance*> all;
  for (int i = 0; i < 200; ++i) all.push_back(room->AddNewInstance(static_cast<float>(i), 0, Object_FindByName("obj_m")));
  KXObjectBase* previous = nullptr;
  for (size_t i = 0; i < all.size(); ++i) {
    CInstance* in = all[i];
    RValue v{};
    for (int k = 0; k < 16; ++k) {
      RValueFromReal(&v, static_cast<double>(i * 20 + k));
      char name[8];
      std::snprintf(name, sizeof name, "n%d", k);
      Put(in, name, v);
    }
    v.kind = RVK_UNDEFINED;
    RValueSetString(&v, "a name");
    Put(in, "text", v);
    KXObjectBase* s = KXObjectBase_Alloc(0, static_cast<int32_t>(RVK_UNSET), OBJECT_KIND_STRUCT, false);
    Struct_InitAsObject(s);
    RValueFromReal(&v, 1);
    Put(s, "hp", v);
    v.v64 = 0;
    v.flags = 0;
    v.kind = RVK_STRUCT;
    v.pObj = s;
    Put(in, "own", v);
    if (previous) {
      v.pObj = previous;
      Put(in, "prev", v);
    }
    previous = s;
    RefDynamicArrayOfRValue* a = Array_CreateEmpty();
    Array_SetLength(a, 4);
    v.kind = RVK_ARRAY;
    v.pArray = a;
    Put(in, "list", v);
    v.kind = RVK_REF;
    v.v64 = static_cast<int64_t>(all[(i + 1) % all.size()]->id) | static_cast<int64_t>(0x7FF8000000000000ll);
    Put(in, "next", v);
  }
}

void SaveAndRestore200(benchmark::State& state) {
  vnharness::Harness h;
  std::string error;
  if (!h.Build(kGame, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  h.afterFrame = [&](int64_t frame) {
    if (frame != 1) return;
    Populate();
    Buffer_Standard buffer(1 << 16, buffer_grow, 1);
    for (auto _ : state) {
      buffer.position = 0;
      int32_t* ids = nullptr;
      int32_t idBytes = 0, count = 0;
      RollbackSaveInstances(&buffer, &ids, &idBytes, &count);
      const int32_t end = buffer.position;
      buffer.position = 0;
      Buffer_Standard view(buffer.data, end, buffer_fixed, 1, false);
      RollbackLoadInstances(&view, ids, idBytes);
      delete[] ids;
      state.counters["state_bytes"] = end;
      // The game collects between frames; the garbage a restore leaves is not its cost.
      state.PauseTiming();
      GC_Collect(-1);
      state.ResumeTiming();
    }
  };
  h.RunGame(2);
  state.counters["budget_us"] = 1000;
}

}  // namespace

BENCHMARK(SaveAndRestore200)->Unit(benchmark::kMicrosecond);
