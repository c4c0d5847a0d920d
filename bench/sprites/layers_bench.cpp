// Layer churn as a busy room makes it: elements added to a layer and destroyed again, and
// instances whose depth changes every frame following it onto layers. The counter "grown" is
// how many records the pools took from the heap during the timed loop: 0 after warm-up.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/runner/datafile/data_file.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_manage.h"
#include "engine/sprites/layers/layer_room.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

// Instances are placed on layers only for format 2 data: load such a header once.
bool Ready() {
  static const bool ready = [] {
    static std::vector<uint8_t> file;
    std::string error;
    if (!DataFileWriter_Build(R"({"header": {"bytecode_version": 17, "name": "bench"}})", &file, &error)) return false;
    if (!Data_SetImage(file.data(), static_cast<uint32_t>(file.size())) || !Data_FirstPass()) return false;
    Instance_GetPrototype();
    Object_InitTable();
    Layers_Install();
    return Data_NewFormat();
  }();
  return ready;
}

int32_t FreeRecords() {
  int32_t n = 0;
  for (int32_t pool = 0; pool <= 9; ++pool) n += LayerPool_FreeCount(pool);
  return n;
}

void BM_ElementChurn(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("no format 2 header");
    return;
  }
  const int32_t n = static_cast<int32_t>(state.range(0));
  CRoom room;
  CLayer* layer = Layer_Create(&room, 0, "churn");
  std::vector<int32_t> ids(static_cast<size_t>(n));
  auto round = [&] {
    for (int32_t i = 0; i < n; ++i)
      ids[static_cast<size_t>(i)] = Layer_AddElement(&room, layer, ElementPool_Take(LAYER_ELEMENT_SPRITE), true);
    for (int32_t id : ids) Layer_DestroyElement(&room, id, false, false);
  };
  round();  // warm-up: the pool reaches its size
  const int32_t before = FreeRecords();
  int32_t grown = 0;
  for (auto _ : state) {
    round();
    grown += FreeRecords() - before;
  }
  state.counters["grown"] = grown;
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ElementChurn)->Name("layer_elements/churn")->Arg(100)->Arg(1000)->Arg(10000);

// Every instance changes depth each frame: half stay near (their one-instance layer follows or
// merges), half jump 20 or more (re-homed to another dynamic layer).
void BM_DepthChanges(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("no format 2 header");
    return;
  }
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int32_t object = Object_CreateInternal();
  CRoom room;
  std::vector<CInstance*> instances;
  for (int32_t i = 0; i < n; ++i) {
    auto* in = new CInstance(0.0f, 0.0f, 200000 + i, object, true);
    in->depth = static_cast<float>(i % 50);
    Layer_AddInstanceToRoom(&room, in);
    instances.push_back(in);
  }
  int64_t frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int32_t i = 0; i < n; ++i) {
      CInstance* in = instances[static_cast<size_t>(i)];
      const float step = (i & 1) ? 30.0f : 1.0f;
      in->depth = static_cast<float>((static_cast<int64_t>(in->depth) + static_cast<int64_t>(step)) % 200);
      Layer_UpdateInstanceDepth(&room, in);
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
  for (CInstance* in : instances) Layer_RemoveInstance(&room, in);
  for (CInstance* in : instances) delete in;
}
BENCHMARK(BM_DepthChanges)->Name("layer_depths/moves")->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
