// Particle types, systems and emitters on the real runner with writer-built rooms: the index
// tables, systems on layers across depth changes and room changes, the update step with a fixed
// seed, emitter regions, and spawn chains held by the per-system cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/random.h"
#include "engine/draw/colour.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_manage.h"
#include "engine/sprites/particles/particles.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "particles", "room_order": ["room_a", "room_b", "room_c"]},
  "code": [{"name": "c0"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_a", "persistent": false, "events": [{"type": "step", "subtype": 0, "code": "c0"}]}],
  "rooms": [
    {"name": "room_a", "instances": [{"object": "obj_a", "x": 0, "y": 0, "id": 100001}],
     "layers": [{"name": "Effects", "id": 20, "type": "assets", "depth": 100, "assets": {}},
                {"name": "Ground", "id": 21, "type": "assets", "depth": 0, "assets": {}},
                {"name": "Instances", "id": 12, "type": "instances", "depth": 10, "instances": [100001]}]},
    {"name": "room_b", "layers": [{"name": "Effects", "id": 30, "type": "assets", "depth": 300, "assets": {}}]},
    {"name": "room_c", "layers": [{"name": "Other", "id": 40, "type": "assets", "depth": 7, "assets": {}}]}
  ]
})";

class Particles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
    Particles_SetMaxPerSystem(0);
  }
  void TearDown() override { Particles_SetMaxPerSystem(0); }

  // Runs the game; `at` is called after every tick with the tick completed.
  void Run(int64_t frames, const std::function<void(int64_t)>& at) {
    h.afterFrame = at;
    h.RunGame(frames);
  }

  static CLayer* LayerOfSystem(int32_t system) {
    CLayer* layer = nullptr;
    const CParticleSystem* s = ParticleSystem_Get(system);
    if (!s || !Layer_FindElement(Room_Current(), s->element, &layer)) return nullptr;
    return layer;
  }
  static const std::vector<CParticle>& Parts(int32_t system, int32_t emitter = 0) {
    return ParticleSystem_Get(system)->emitters[static_cast<size_t>(emitter)]->particles;
  }
  // A system the runner does not update, so the test steps it alone.
  static int32_t ManualSystem() {
    const int32_t s = ParticleSystem_CreateEmpty(-1, false);
    ParticleSystem_SetAutoUpdate(s, false);
    return s;
  }

  Harness h;
};

TEST_F(Particles, TypeAndSystemTablesReuseTheLowestFreeIndexAndGrowByOne) {
  Particles_Reset();
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(ParticleType_Create(), i);
  ParticleType_Destroy(3);
  EXPECT_FALSE(ParticleType_Exists(3));
  EXPECT_EQ(ParticleType_Create(), 3);
  int32_t highest = 0, length = 0;
  EXPECT_EQ(ParticleType_GetCounts(&highest, &length), 5);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(ParticleType_Create(), 5);
  EXPECT_EQ(ParticleType_GetCounts(&highest, &length), 6);
  EXPECT_EQ(highest, 5);
  EXPECT_EQ(length, 6);
  // Clearing restores the defaults but keeps additive and the last three colour parameters.
  CParticleType* t = ParticleType_Get(2);
  t->additive = true;
  t->lifeMin = 7;
  t->colour[0] = 0x123456;
  t->colour[4] = 99;
  ParticleType_Clear(2);
  EXPECT_TRUE(t->additive);
  EXPECT_EQ(t->lifeMin, 100);
  EXPECT_EQ(t->colour[0], 0xFFFFFF);
  EXPECT_EQ(t->colour[4], 99);
  // Bad indices do nothing.
  ParticleType_Destroy(-1);
  ParticleType_Destroy(100);
  ParticleType_Clear(100);
  EXPECT_FALSE(ParticleType_Exists(-1));
  Particles_Reset();
  EXPECT_EQ(ParticleType_GetCounts(&highest, &length), 0);
  EXPECT_EQ(highest, -1);

  bool ran = false;
  Run(2, [&](int64_t frame) {
    if (frame != 1) return;
    ran = true;
    const int32_t a = ParticleSystem_CreateEmpty(-1, false), b = ParticleSystem_CreateEmpty(20, false);
    const int32_t c = ParticleSystem_CreateEmpty(21, false);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(ParticleSystem_CreateEmpty(12345, false), -1);  // no such layer
    ParticleSystem_Destroy(b);
    EXPECT_EQ(ParticleSystem_CreateEmpty(-1, false), 1);
    EXPECT_EQ(ParticleSystem_CreateEmpty(-1, false), 3);
    // Emitter indices: a destroyed one keeps its slot until the next creation takes it.
    EXPECT_EQ(ParticleEmitter_Create(a), 0);
    EXPECT_EQ(ParticleEmitter_Create(a), 1);
    EXPECT_EQ(ParticleEmitter_LiveCount(), 2);
    ParticleEmitter_Destroy(a, 0);
    EXPECT_FALSE(ParticleEmitter_Exists(a, 0));
    EXPECT_EQ(ParticleEmitter_LiveCount(), 1);
    EXPECT_EQ(ParticleEmitter_Create(a), 0);
    EXPECT_EQ(ParticleEmitter_Create(-5), -1);
  });
  EXPECT_TRUE(ran);
}

TEST_F(Particles, SystemsSitOnLayersAndDepthChangesApplyOnceAfterThePhase) {
  bool ran = false;
  int32_t sys = -1, cleared = -1;
  std::vector<int32_t> elementsSeen;
  Run(4, [&](int64_t frame) {
    if (frame == 1) {
      sys = ParticleSystem_CreateEmpty(20, false);
      ASSERT_GE(sys, 0);
      ASSERT_NE(LayerOfSystem(sys), nullptr);
      EXPECT_EQ(LayerOfSystem(sys)->id, 20);
      EXPECT_EQ(ParticleSystem_GetLayer(sys), 20);
      EXPECT_EQ(ParticleSystem_Get(sys)->depth, 100.0f);
      // Two depth changes in one phase: one pending entry, applied at the last depth.
      const int32_t before = ParticleSystem_Get(sys)->element;
      ParticleSystem_SetDepth(sys, 40.0f);
      ParticleSystem_SetDepth(sys, 55.7f);
      EXPECT_EQ(ParticleSystem_PendingDepthCount(), 1);
      EXPECT_EQ(ParticleSystem_Get(sys)->element, before);  // not yet moved
      elementsSeen.push_back(before);
      // part_system_clear with move: a system on a depth-0 layer stays, others go to depth 0.
      cleared = ParticleSystem_CreateEmpty(21, false);
      const int32_t onGround = ParticleSystem_Get(cleared)->element;
      ParticleSystem_Clear(cleared, true);
      EXPECT_EQ(ParticleSystem_Get(cleared)->element, onGround);
      EXPECT_EQ(ParticleSystem_GetLayer(cleared), 21);
    }
    if (frame == 2) {
      ran = true;
      EXPECT_EQ(ParticleSystem_PendingDepthCount(), 0);
      CLayer* layer = LayerOfSystem(sys);
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(layer->depth, 55);
      EXPECT_TRUE(layer->dynamic);
      EXPECT_NE(ParticleSystem_Get(sys)->element, elementsSeen[0]);
      // The old element is gone from the named layer.
      EXPECT_EQ(Layer_FindElement(Room_Current(), elementsSeen[0]), nullptr);
      ParticleSystem_Clear(sys, true);
      ASSERT_NE(LayerOfSystem(sys), nullptr);
      EXPECT_EQ(LayerOfSystem(sys)->depth, 0);
      EXPECT_NE(ParticleSystem_GetLayer(sys), 21);  // a dynamic layer, not the named one
      // Setting a layer takes its depth; an unknown layer leaves the system at its depth.
      ParticleSystem_SetLayer(sys, 20);
      EXPECT_EQ(ParticleSystem_GetLayer(sys), 20);
      EXPECT_EQ(ParticleSystem_Get(sys)->depth, 100.0f);
      ParticleSystem_Destroy(sys);
      EXPECT_FALSE(ParticleSystem_Exists(sys));
      EXPECT_EQ(ParticleSystem_GetLayer(sys), -1);
    }
  });
  EXPECT_TRUE(ran);
}

TEST_F(Particles, PersistentSystemsFollowTheLayerNameIntoTheNextRoomOthersEndWithTheirRoom) {
  int32_t named = -1, dynamicOne = -1, plain = -1;
  bool inB = false, inC = false;
  Run(6, [&](int64_t frame) {
    if (frame == 1) {
      named = ParticleSystem_CreateEmpty(20, true);  // on "Effects" at depth 100
      dynamicOne = ParticleSystem_CreateEmpty(-1, true);
      ParticleSystem_SetDepth(dynamicOne, 77.0f);
      plain = ParticleSystem_CreateEmpty(20, false);
      ParticleEmitter_Create(named);
      g_NewRoomCode = 1;
    }
    if (frame == 2) {
      inB = true;
      EXPECT_EQ(Room_CurrentIndex(), 1);
      EXPECT_FALSE(ParticleSystem_Exists(plain));
      EXPECT_EQ(ParticleSystem_GetLayer(named), 30);  // room_b's own "Effects"
      ASSERT_NE(LayerOfSystem(dynamicOne), nullptr);
      EXPECT_EQ(LayerOfSystem(dynamicOne)->depth, 77);
      EXPECT_EQ(ParticleEmitter_LiveCount(), 1);
      g_NewRoomCode = 2;
    }
    if (frame == 3) {
      inC = true;
      CLayer* layer = LayerOfSystem(named);
      ASSERT_NE(layer, nullptr);  // room_c has no "Effects": one is made at the system's depth
      ASSERT_NE(layer->name, nullptr);
      EXPECT_STREQ(layer->name, "Effects");
      EXPECT_EQ(layer->depth, 100);  // its own depth: re-attaching by name left it unchanged
      EXPECT_FALSE(layer->dynamic);
    }
  });
  EXPECT_TRUE(inB);
  EXPECT_TRUE(inC);
  EXPECT_EQ(ParticleSystem_GetCounts(nullptr, nullptr), 0);  // shutdown freed them
}

TEST_F(Particles, UpdateFollowsTheTypeSettingsWithAFixedSeed) {
  bool ran = false;
  Run(2, [&](int64_t frame) {
    if (frame != 1) return;
    ran = true;
    Random_SetSeed(1234);
    const int32_t sys = ManualSystem();

    // Life 1: made, drawn once, gone at the next update.
    const int32_t once = ParticleType_Create();
    ParticleType_Get(once)->lifeMin = ParticleType_Get(once)->lifeMax = 1;
    Particles_Create(sys, 0, 0, once, 1);
    EXPECT_EQ(ParticleSystem_CountParticles(sys), 1);
    ParticleSystem_Update(sys);
    EXPECT_EQ(ParticleSystem_CountParticles(sys), 0);

    // Gravity 0.5 downwards from rest.
    const int32_t fall = ParticleType_Create();
    ParticleType_Get(fall)->gravity = 0.5f;
    Particles_Create(sys, 0, 0, fall, 1);
    ParticleSystem_Update(sys);
    EXPECT_NEAR(Parts(sys)[0].speed, 0.5f, 1e-5);
    EXPECT_NEAR(Parts(sys)[0].direction, 270.0f, 1e-3);
    EXPECT_NEAR(Parts(sys)[0].y, 0.5f, 1e-5);
    ParticleSystem_Update(sys);
    EXPECT_NEAR(Parts(sys)[0].speed, 1.0f, 1e-4);
    ParticleSystem_ClearParticles(sys);

    // Colour mode 1, red to blue: 0x800080 at half life (127.5 rounds to the even 128).
    const int32_t fade = ParticleType_Create();
    CParticleType* f = ParticleType_Get(fade);
    f->colourMode = 1;
    f->colour[0] = 0x0000FF;
    f->colour[1] = 0xFF0000;
    f->alpha1 = 1.0f;
    f->alpha2 = 0.5f;
    f->alpha3 = 0.0f;
    Particles_Create(sys, 0, 0, fade, 1);
    EXPECT_EQ(Parts(sys)[0].colour, 0x0000FFu);
    EXPECT_EQ(Parts(sys)[0].alpha, 1.0f);
    for (int i = 0; i < 50; ++i) ParticleSystem_Update(sys);
    EXPECT_EQ(Parts(sys)[0].age, 50);
    EXPECT_EQ(Parts(sys)[0].colour, 0x800080u);
    EXPECT_NEAR(Parts(sys)[0].alpha, 0.5f, 1e-6);
    for (int i = 0; i < 49; ++i) ParticleSystem_Update(sys);
    EXPECT_EQ(Parts(sys)[0].age, 99);
    EXPECT_NEAR(Parts(sys)[0].alpha, 0.01f, 1e-5);
    ParticleSystem_Update(sys);
    EXPECT_EQ(ParticleSystem_CountParticles(sys), 0);  // dies at 100 before its alpha reaches 0

    // A given colour shows until the first update on two- and three-colour types only.
    const int32_t three = ParticleType_Create(), plainType = ParticleType_Create();
    ParticleType_Get(three)->colourMode = 2;
    ParticleType_Get(three)->colour[0] = 0x00FF00;
    Particles_CreateColour(sys, 0, 0, fade, 0x123456, 1);
    Particles_CreateColour(sys, 0, 0, three, 0x123456, 1);
    Particles_CreateColour(sys, 0, 0, plainType, 0x123456, 1);
    for (const CParticle& p : Parts(sys)) EXPECT_EQ(p.colour, 0x123456u);
    ParticleSystem_Update(sys);
    EXPECT_EQ(Parts(sys)[0].colour, GR_Colour_Merge(0x0000FF, 0xFF0000, 0.01f));
    EXPECT_EQ(Parts(sys)[1].colour, GR_Colour_Merge(0x00FF00, 0xFFFFFF, 0.02f));
    EXPECT_EQ(Parts(sys)[2].colour, 0x123456u);
  });
  EXPECT_TRUE(ran);
}

// The update pass steps every system with automatic update once a frame, after the step
// events; a stream adds its particles after the step, so they show before their first update.
TEST_F(Particles, TheRunnerStepsAutomaticSystemsOnceAFrame) {
  int32_t streaming = -1, manual = -1;
  std::vector<int32_t> counts, ages;
  Run(6, [&](int64_t frame) {
    if (frame == 1) {
      const int32_t t = ParticleType_Create();
      streaming = ParticleSystem_CreateEmpty(-1, false);
      ParticleEmitter_Stream(streaming, ParticleEmitter_Create(streaming), t, 2);
      manual = ParticleSystem_CreateEmpty(-1, false);
      ParticleSystem_SetAutoUpdate(manual, false);
      ParticleEmitter_Stream(manual, ParticleEmitter_Create(manual), t, 2);
      return;
    }
    counts.push_back(ParticleSystem_CountParticles(streaming));
    ages.push_back(Parts(streaming).front().age);
    EXPECT_EQ(ParticleSystem_CountParticles(manual), 0);
  });
  EXPECT_EQ(counts, (std::vector<int32_t>{2, 4, 6, 8, 10}));
  EXPECT_EQ(ages, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(Particles, SpawnRatesSelfSpawnErrorAndEmitterRegions) {
  bool ran = false;
  Run(2, [&](int64_t frame) {
    if (frame != 1) return;
    ran = true;
    Random_SetSeed(99);
    const int32_t sys = ManualSystem();
    const int32_t child = ParticleType_Create(), dying = ParticleType_Create(), stepping = ParticleType_Create();
    ParticleType_Get(dying)->lifeMin = ParticleType_Get(dying)->lifeMax = 1;
    ParticleType_Get(dying)->deathType = child;
    ParticleType_Get(dying)->deathNumber = -4;
    ParticleType_Get(stepping)->stepType = child;
    ParticleType_Get(stepping)->stepNumber = -10;
    // 10,000 dying particles leave about 2,500 children (sd 43); 10,000 stepping ones about
    // 1,000 (sd 30) per step.
    Particles_Create(sys, 0, 0, dying, 10000);
    ParticleSystem_Update(sys);
    const int32_t deaths = ParticleSystem_CountParticles(sys);
    EXPECT_GT(deaths, 2500 - 220);
    EXPECT_LT(deaths, 2500 + 220);
    ParticleSystem_ClearParticles(sys);
    Particles_Create(sys, 0, 0, stepping, 10000);
    ParticleSystem_Update(sys);
    const int32_t steps = ParticleSystem_CountParticles(sys) - 10000;
    EXPECT_GT(steps, 1000 - 150);
    EXPECT_LT(steps, 1000 + 150);
    ParticleSystem_ClearParticles(sys);

    // A type that steps itself raises, and makes nothing.
    const int32_t selfish = ParticleType_Create();
    ParticleType_Get(selfish)->stepType = selfish;
    ParticleType_Get(selfish)->stepNumber = 1;
    Particles_Create(sys, 0, 0, selfish, 1);
    std::string raised;
    try {
      ParticleSystem_Update(sys);
    } catch (const KXTSLException& e) {
      raised = e.Message() ? e.Message() : "";
    }
    EXPECT_NE(raised.find("Error: a particle cannot spawn another of the same type"), std::string::npos) << raised;
    EXPECT_EQ(ParticleSystem_CountParticles(sys), 1);
    ParticleSystem_ClearParticles(sys);

    // Regions: an ellipse holds every point inside it; a line puts them on the segment.
    const int32_t em = ParticleEmitter_Create(sys);
    ParticleEmitter_Region(sys, em, 0, 100, 0, 50, PART_REGION_ELLIPSE, PART_DIST_LINEAR);
    ParticleEmitter_Burst(sys, em, child, 2000);
    ASSERT_EQ(Parts(sys, em).size(), 2000u);
    for (const CParticle& p : Parts(sys, em)) {
      const float dx = (p.x - 50.0f) / 50.0f, dy = (p.y - 25.0f) / 25.0f;
      ASSERT_LE(dx * dx + dy * dy, 1.0001f) << p.x << "," << p.y;
    }
    ParticleSystem_ClearParticles(sys);
    ParticleEmitter_Region(sys, em, 0, 10, 0, 20, PART_REGION_LINE, PART_DIST_LINEAR);
    ParticleEmitter_Burst(sys, em, child, 500);
    for (const CParticle& p : Parts(sys, em)) {
      ASSERT_NEAR(p.y, 2.0f * p.x, 1e-4);
      ASSERT_GE(p.x, 0.0f);
      ASSERT_LE(p.x, 10.0f);
    }
    // Inverse gaussian crowds the edges, gaussian the middle: the share of x in the outer fifth
    // of the range, against 0.2 for a uniform spread.
    const auto outerShare = [&](int32_t distribution) {
      ParticleSystem_ClearParticles(sys);
      ParticleEmitter_Region(sys, em, 0, 100, 0, 100, PART_REGION_RECTANGLE, distribution);
      ParticleEmitter_Burst(sys, em, child, 8000);
      int32_t outer = 0, bothInner = 0;
      for (const CParticle& p : Parts(sys, em)) {
        const bool xOuter = p.x < 10.0f || p.x > 90.0f, yOuter = p.y < 10.0f || p.y > 90.0f;
        outer += xOuter;
        bothInner += !xOuter && !yOuter;
      }
      return std::make_pair(outer / 8000.0, bothInner / 8000.0);
    };
    const auto inverse = outerShare(PART_DIST_INVGAUSSIAN);
    EXPECT_GT(inverse.first, 0.28);  // half the draws uniform, half crowding the edges: ~0.33
    const auto gaussian = outerShare(PART_DIST_GAUSSIAN);
    EXPECT_LT(gaussian.first, 0.1);
    // Burst of a negative number: one particle with probability 1/|n|.
    ParticleSystem_ClearParticles(sys);
    for (int i = 0; i < 4000; ++i) ParticleEmitter_Burst(sys, em, child, -4);
    const int32_t sparse = ParticleSystem_CountParticles(sys);
    EXPECT_GT(sparse, 1000 - 120);
    EXPECT_LT(sparse, 1000 + 120);
  });
  EXPECT_TRUE(ran);
}

TEST_F(Particles, DestroyedTypesAndEmittersLeaveTheirParticlesAsTheyShould) {
  bool ran = false;
  Run(2, [&](int64_t frame) {
    if (frame != 1) return;
    ran = true;
    const int32_t sys = ManualSystem();
    const int32_t mover = ParticleType_Create();
    ParticleType_Get(mover)->speedMin = ParticleType_Get(mover)->speedMax = 2.0f;
    ParticleType_Get(mover)->lifeMin = ParticleType_Get(mover)->lifeMax = 5;
    const int32_t em = ParticleEmitter_Create(sys);
    ParticleEmitter_Burst(sys, em, mover, 3);
    ParticleType_Destroy(mover);
    ParticleSystem_Update(sys);
    // Orphans age but do not move.
    for (const CParticle& p : Parts(sys, em)) {
      EXPECT_EQ(p.age, 1);
      EXPECT_EQ(p.x, 0.0f);
    }
    // A new type on the same index: they take its settings.
    ASSERT_EQ(ParticleType_Create(), mover);
    ParticleType_Get(mover)->speedMin = ParticleType_Get(mover)->speedMax = 3.0f;
    ParticleType_Get(mover)->speedIncr = 1.0f;
    ParticleSystem_Update(sys);
    for (const CParticle& p : Parts(sys, em)) EXPECT_EQ(p.speed, 3.0f);  // its own 2 plus the new increment
    ParticleType_Destroy(mover);
    for (int i = 0; i < 3; ++i) ParticleSystem_Update(sys);
    EXPECT_EQ(ParticleSystem_CountParticles(sys), 0);  // dead at age 5 all the same

    // A destroyed emitter's particles keep moving until its slot is reused.
    const int32_t runner = ParticleType_Create();
    ParticleType_Get(runner)->speedMin = ParticleType_Get(runner)->speedMax = 1.0f;
    ParticleEmitter_Burst(sys, em, runner, 2);
    ParticleEmitter_Destroy(sys, em);
    EXPECT_FALSE(ParticleEmitter_Exists(sys, em));
    ParticleEmitter_Burst(sys, em, runner, 5);  // refused: the emitter is gone
    ParticleSystem_Update(sys);
    ASSERT_EQ(Parts(sys, em).size(), 2u);
    EXPECT_NEAR(Parts(sys, em)[0].x, 1.0f, 1e-6);
    EXPECT_EQ(ParticleEmitter_Create(sys), em);
    EXPECT_EQ(ParticleSystem_CountParticles(sys), 0);
  });
  EXPECT_TRUE(ran);
}

// Types A and B that make each other every step, and a death chain of life-1 types that ends in
// itself: 600 frames of the runner's own update never pass the cap, so no frame does more than
// the cap's worth of work (the cost per particle is measured in bench/world, not here).
TEST_F(Particles, SpawnChainsStayWithinTheCapForSixHundredFrames) {
  Particles_SetMaxPerSystem(5000);
  int32_t chain = -1, deaths = -1;
  int32_t mostChain = 0, mostDeaths = 0, lastDeaths = 0;
  Run(600, [&](int64_t frame) {
    if (frame == 1) {
      chain = ParticleSystem_CreateEmpty(-1, false);
      const int32_t a = ParticleType_Create(), b = ParticleType_Create();
      ParticleType_Get(a)->stepType = b;
      ParticleType_Get(a)->stepNumber = 1;
      ParticleType_Get(b)->stepType = a;
      ParticleType_Get(b)->stepNumber = 1;
      Particles_Create(chain, 0, 0, a, 1);
      deaths = ParticleSystem_CreateEmpty(-1, false);
      const int32_t d = ParticleType_Create();
      ParticleType_Get(d)->lifeMin = ParticleType_Get(d)->lifeMax = 1;
      ParticleType_Get(d)->deathType = d;
      ParticleType_Get(d)->deathNumber = 2;
      Particles_Create(deaths, 0, 0, d, 1);
    }
    mostChain = std::max(mostChain, ParticleSystem_CountParticles(chain));
    lastDeaths = ParticleSystem_CountParticles(deaths);
    mostDeaths = std::max(mostDeaths, lastDeaths);
  });
  EXPECT_EQ(h.ticks, 600);
  EXPECT_EQ(mostChain, 5000);  // reached and held
  EXPECT_EQ(mostDeaths, 5000);
  EXPECT_EQ(lastDeaths, 5000);  // each generation dies and leaves the next, up to the cap
  // One line per frame at most, whatever was dropped.
  const int32_t lines = static_cast<int32_t>(h.debug.StartingWith("Particle system ").size());
  EXPECT_GT(lines, 0);
  EXPECT_LE(lines, 600);
}

TEST_F(Particles, HugeCreationIsBoundedByTheCap) {
  bool ran = false;
  Run(2, [&](int64_t frame) {
    if (frame != 1) return;
    ran = true;
    Particles_SetMaxPerSystem(1000);
    const int32_t sys = ManualSystem();
    const int32_t t = ParticleType_Create();
    Particles_Create(sys, 0, 0, t, 2000000000);
    EXPECT_EQ(ParticleSystem_CountParticles(sys), 1000);
    Particles_Create(sys, 0, 0, t, 5);
    EXPECT_EQ(ParticleSystem_CountParticles(sys), 1000);
    Particles_Create(sys + 100, 0, 0, t, 1);
    Particles_Create(sys, 0, 0, t + 100, 1);
    EXPECT_TRUE(h.debug.Has("part_particles_create :: particle system does not exist!\n"));
    EXPECT_TRUE(h.debug.Has("part_particles_create :: particle type does not exist!\n"));
    ParticleEmitter_Stream(sys + 100, 0, t, 1);
    ParticleEmitter_Stream(sys, 7, t, 1);
    EXPECT_TRUE(h.debug.Has("part_emitter_stream :: particle system does not exist!\n"));
    EXPECT_TRUE(h.debug.Has("part_emitter_stream :: specified emitter does not exist\n"));
  });
  EXPECT_TRUE(ran);
}

}  // namespace
