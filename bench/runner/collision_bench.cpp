// Placement queries over a room of instances: each frame a tenth of them move and each mover asks
// whether it meets the target object where it now stands. Through the collision index
// (Instance_PlaceMeeting) against a walk over every instance with the same pair test.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <utility>
#include <memory>
#include <random>
#include <vector>

#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/collision_index.h"
#include "engine/runner/instances/collision_mask.h"
#include "engine/runner/instances/collision_search.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_services.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room_seam.h"

namespace {

constexpr CollisionSpriteInfo kSprite{1, 0, 0, 15, 15, 8, 8, false, false, false};

const CollisionSpriteInfo* Sprite(int32_t i) { return i == 0 ? &kSprite : nullptr; }
bool Exists(int32_t i) { return i == 0; }
int32_t Frames(int32_t) { return 1; }
bool NotSkeletal(int32_t) { return false; }
bool HasRoom() { return true; }

const CollisionMaskSeam kMasks{Sprite, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const InstanceSpriteSeam kSprites{Exists, Frames, NotSkeletal, nullptr, nullptr, nullptr, nullptr, nullptr};
const RoomSeam kRoom{HasRoom, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// One room per size and contender, kept for the whole run. The room is square and about a fifth covered.
struct Scene {
  int32_t object = -1;
  std::vector<CInstance*> instances;
  float side = 0.0f;
  std::mt19937 rng{1};
};

Scene& SceneOf(int count, int contender) {
  static std::map<std::pair<int, int>, std::unique_ptr<Scene>> scenes;
  auto& slot = scenes[{count, contender}];
  if (slot) return *slot;
  static const bool ready = [] {
    Instance_GetPrototype();
    Object_InitTable();
    g_InstanceSpriteSeam = &kSprites;
    g_CollisionMaskSeam = &kMasks;
    g_RoomSeam = &kRoom;
    CollisionIndex_InstallInstanceSeam();
    return true;
  }();
  (void)ready;
  slot = std::make_unique<Scene>();
  Scene& s = *slot;
  s.object = Object_CreateInternal();
  Object_FindByIndex(s.object)->spriteIndex = 0;
  s.side = std::sqrt(count * 256.0f * 5.0f);
  std::uniform_real_distribution<float> at(0.0f, s.side);
  for (int i = 0; i < count; ++i) {
    auto* in = new CInstance(at(s.rng), at(s.rng), 100001 + i, s.object, true);
    Compute_BoundingBox(in, false);
    s.instances.push_back(in);
  }
  return s;
}

// One frame: a tenth of the instances step a little and ask about their new place.
template <typename Query>
void Frame(benchmark::State& state, int contender, Query query) {
  Scene& s = SceneOf(static_cast<int>(state.range(0)), contender);
  const size_t n = s.instances.size();
  std::uniform_int_distribution<size_t> pick(0, n - 1);
  std::uniform_real_distribution<float> step(-4.0f, 4.0f);
  int64_t met = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < n / 10; ++k) {
      CInstance* in = s.instances[pick(s.rng)];
      float x = std::fmod(in->x + step(s.rng) + s.side, s.side), y = std::fmod(in->y + step(s.rng) + s.side, s.side);
      in->SetPosition(x, y);
      met += query(s, in);
    }
  }
  benchmark::DoNotOptimize(met);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n / 10));
}

void PlaceMeetingIndex(benchmark::State& state) {
  Frame(state, 0, [](Scene& s, CInstance* in) { return Instance_PlaceMeeting(in, s.object, in->x, in->y); });
}

void PlaceMeetingPlain(benchmark::State& state) {
  Frame(state, 1, [](Scene& s, CInstance* in) {
    for (CInstance* other : s.instances)
      if (!(other->flags & INSTANCE_GONE_MASK) && Collision_Instance(other, in, true)) return true;
    return false;
  });
}

BENCHMARK(PlaceMeetingIndex)->Name("PlaceMeeting/index")->Arg(1000)->Arg(10000);
BENCHMARK(PlaceMeetingPlain)->Name("PlaceMeeting/plain")->Arg(1000)->Arg(10000);

}  // namespace
