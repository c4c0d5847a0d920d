// The particle built-ins and particle-system assets on the real runner with a writer-built data
// file: the script calls with their edge cases, systems made from PSEM/PSYS assets, and the
// loaders refusing broken chunks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/rvalue.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/sprites/particles/particles.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "pbuiltins", "room_order": ["room_a", "room_b"]},
  "code": [{"name": "c0"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_a", "persistent": false, "events": [{"type": "step", "subtype": 0, "code": "c0"}]}],
  "rooms": [
    {"name": "room_a", "height": 320, "instances": [{"object": "obj_a", "x": 0, "y": 0, "id": 100001}],
     "layers": [{"name": "Effects", "id": 20, "type": "assets", "depth": 100,
                 "assets": {"particles": [{"name": "placed", "system": 0, "x": 8, "y": 9}]}},
                {"name": "Instances", "id": 12, "type": "instances", "depth": 10, "instances": [100001]}]},
    {"name": "room_b", "layers": [{"name": "Other", "id": 40, "type": "assets", "depth": 7, "assets": {}}]}
  ],
  "particle_emitters": [
    {"name": "A", "mode": 1, "number": 5, "region": [50, 60, 10, 20], "colours": [2164195328, 4294967295, 4294967295],
     "life": [30, 30]},
    {"name": "B", "mode": 0, "number": 3, "region": [0, 0, 4, 4], "life": [10, 10]}
  ],
  "particle_systems": [{"name": "ps_fire", "values": [1, 2, 3], "emitters": [0, 1]}]
})";

RValue Num(double v) {
  RValue r;
  r.flags = 0;
  RValueFromReal(&r, v);
  return r;
}
RValue Text(const char* s) {
  RValue r;
  r.flags = 0;
  RValueInitString(&r, s);
  return r;
}

double Call(const char* name, std::vector<RValue> args = {}) {
  RValue result = Num(-12345);
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  if (index >= 0) Function_CallByIndex(index, result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  for (RValue& a : args) RValueDestroy(&a);
  const double v = result.val;
  RValueDestroy(&result);
  return v;
}

class ParticleBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
  }
  void AtFrame(int64_t frame, const std::function<void()>& body) {
    bool ran = false;
    h.afterFrame = [&](int64_t f) {
      if (f == frame) {
        ran = true;
        body();
      } else if (f == frame + 1 && after) {
        after();
      }
    };
    h.RunGame(frame + 2);
    EXPECT_TRUE(ran);
  }
  std::function<void()> after;  // run the frame after
  Harness h;
};

TEST_F(ParticleBuiltins, TypeSettersAndTheirEdgeCases) {
  AtFrame(1, [] {
    const int32_t t = static_cast<int32_t>(Call("part_type_create"));
    ASSERT_GE(t, 0);
    EXPECT_EQ(Call("part_type_exists", {Num(t)}), 1);
    EXPECT_EQ(Call("part_type_exists", {Num(999)}), 0);
    Call("part_type_alpha2", {Num(t), Num(1), Num(0)});
    const CParticleType* p = ParticleType_Get(t);
    EXPECT_FLOAT_EQ(p->alpha1, 1.0f);
    EXPECT_FLOAT_EQ(p->alpha2, 0.5f);
    EXPECT_FLOAT_EQ(p->alpha3, 0.0f);
    // colour3 after colour_rgb: mode 2, the rgb call's parameters 4-6 stay.
    Call("part_type_colour_rgb", {Num(t), Num(1), Num(2), Num(3), Num(4), Num(5), Num(6)});
    Call("part_type_color3", {Num(t), Num(0xFF), Num(0xFF00), Num(0xFF0000)});
    EXPECT_EQ(p->colourMode, 2);
    const int32_t want[6] = {0xFF, 0xFF00, 0xFF0000, 4, 5, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p->colour[i], want[i]) << i;
    Call("part_type_shape", {Num(t), Num(4)});
    EXPECT_EQ(p->shape, 4);
    EXPECT_EQ(p->sprite, -1);
    Call("part_type_life", {Num(t), Num(7), Num(9)});
    EXPECT_EQ(p->lifeMin, 7);
    EXPECT_EQ(p->lifeMax, 9);
    Call("part_type_alpha1", {Num(999), Num(0.5)});  // a bad index does nothing
    Call("part_type_destroy", {Num(t)});
    EXPECT_EQ(Call("part_type_exists", {Num(t)}), 0);
  });
}

TEST_F(ParticleBuiltins, SystemsOnLayersAndCounts) {
  AtFrame(1, [] {
    EXPECT_EQ(Call("part_system_create", {Num(57)}), -1);  // not an asset
    EXPECT_EQ(Call("part_system_create_layer", {Text("NoSuchLayer")}), -1);
    const int32_t s = static_cast<int32_t>(Call("part_system_create_layer", {Text("Effects")}));
    ASSERT_GE(s, 0);
    EXPECT_EQ(Call("part_system_get_layer", {Num(s)}), 20);
    EXPECT_EQ(Call("part_system_layer", {Num(s), Num(12)}), -1);  // -1 even when it moves
    EXPECT_EQ(Call("part_system_get_layer", {Num(s)}), 12);
    const int32_t t = static_cast<int32_t>(Call("part_type_create"));
    const int32_t e = static_cast<int32_t>(Call("part_emitter_create", {Num(s)}));
    EXPECT_EQ(Call("part_emitter_exists", {Num(s), Num(e)}), 1);
    Call("part_emitter_region", {Num(s), Num(e), Num(0), Num(10), Num(0), Num(10), Num(0), Num(0)});
    Call("part_emitter_burst", {Num(s), Num(e), Num(t), Num(4)});
    Call("part_particles_create", {Num(s), Num(5), Num(5), Num(t), Num(3)});
    EXPECT_EQ(Call("part_particles_count", {Num(s)}), 7);
    Call("part_emitter_destroy", {Num(s), Num(e)});
    EXPECT_EQ(Call("part_emitter_exists", {Num(s), Num(e)}), 0);
    EXPECT_EQ(Call("part_particles_count", {Num(s)}), 7);  // a destroyed emitter's particles live on
    EXPECT_EQ(Call("part_particles_count", {Num(999)}), 0);
    Call("part_particles_clear", {Num(s)});
    EXPECT_EQ(Call("part_particles_count", {Num(s)}), 0);
    Call("part_system_destroy", {Num(s)});
    EXPECT_EQ(Call("part_system_exists", {Num(s)}), 0);
  });
}

TEST_F(ParticleBuiltins, SystemFromAssetBurstsStreamsAndReversesEmitters) {
  AtFrame(1, [] {
    ASSERT_EQ(ParticleSystemAsset_Count(), 1);
    EXPECT_STREQ(ParticleSystemAsset_Name(0), "ps_fire");
    EXPECT_EQ(ParticleSystemAsset_Find("ps_fire"), 0);
    EXPECT_EQ(Call("asset_get_index", {Text("ps_fire")}), 0);
    EXPECT_EQ(Call("asset_get_type", {Text("ps_fire")}), 13);
    const int32_t s = static_cast<int32_t>(Call("part_system_create", {Num(0)}));
    ASSERT_GE(s, 0);
    const CParticleSystem* sys = ParticleSystem_Get(s);
    ASSERT_EQ(sys->emitters.size(), 2u);
    // Emitter 0 from B (streams type 1), emitter 1 from A (burst of 5 of type 0 at creation).
    const CParticleEmitter* e0 = sys->emitters[0];
    const CParticleEmitter* e1 = sys->emitters[1];
    EXPECT_EQ(e0->mode, 0);
    EXPECT_EQ(e0->streamType, 1);
    EXPECT_EQ(e0->number, 3);
    EXPECT_TRUE(e0->particles.empty());
    EXPECT_EQ(e1->mode, 1);
    EXPECT_EQ(e1->particles.size(), 5u);
    EXPECT_FLOAT_EQ(e1->xMin, 45);
    EXPECT_FLOAT_EQ(e1->xMax, 55);
    EXPECT_FLOAT_EQ(e1->yMin, 50);
    EXPECT_FLOAT_EQ(e1->yMax, 70);
    // Colour 0x80FF0000: blue at alpha 128/255 at the start of life.
    const CParticleType* a = ParticleType_Get(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->colourMode, 2);
    EXPECT_FLOAT_EQ(a->alpha1, 128.0f / 255.0f);
    EXPECT_EQ(e1->particles[0].colour & 0xFFFFFFu, 0xFF0000u);
    EXPECT_FLOAT_EQ(e1->particles[0].alpha, 128.0f / 255.0f);
    ParticleSystem_Update(s);
    EXPECT_EQ(sys->emitters[0]->particles.size(), 3u);  // the stream's first step
    EXPECT_EQ(Call("part_system_create_layer", {Text("Effects"), Num(0), Num(5)}), -1);
    Call("part_system_destroy", {Num(s)});
  });
}

TEST_F(ParticleBuiltins, BuiltInEffectsScaleWithTheFrameRateAndEndWithTheRoom) {
  const double speed = GameSpeed_GetFPS();
  const int32_t measured = g_FrameTiming.fps;
  bool checked = false;
  after = [&] {
    // The room change cleared the particles; the systems stay.
    checked = true;
    EXPECT_TRUE(ParticleSystem_Exists(Effect_System(true)));
    EXPECT_EQ(ParticleSystem_CountParticles(Effect_System(true)) + ParticleSystem_CountParticles(Effect_System(false)),
              0);
  };
  AtFrame(1, [] {
    const int32_t base = static_cast<int32_t>(Call("part_type_create"));
    Call("part_type_destroy", {Num(base)});
    // Kinds outside 0-11 make the systems and the 35 types but no particles.
    Call("effect_create_above", {Num(12), Num(0), Num(0), Num(1), Num(0xFF)});
    Call("effect_create_below", {Num(-1), Num(0), Num(0), Num(1), Num(0xFF)});
    const int32_t above = Effect_System(false), below = Effect_System(true);
    ASSERT_GE(above, 0);
    ASSERT_GE(below, 0);
    EXPECT_TRUE(ParticleType_Exists(base + 34));
    EXPECT_EQ(ParticleSystem_CountParticles(above) + ParticleSystem_CountParticles(below), 0);

    struct Rate { double speed; int32_t fps; float k; };
    for (const Rate& r : {Rate{60, 60, 0.5f}, Rate{60, 40, 0.75f}, Rate{30, 30, 1.0f}, Rate{60, 20, 1.0f}}) {
      GameSpeed_Set(r.speed);
      g_FrameTiming.fps = r.fps;
      EXPECT_FLOAT_EQ(Effect_SpeedFactor(), r.k) << r.speed << " " << r.fps;
    }
    GameSpeed_Set(60);
    g_FrameTiming.fps = 60;
    Call("effect_create_above", {Num(0), Num(100), Num(100), Num(0), Num(0xFF)});
    const CParticleType* inner = ParticleType_Get(base);
    EXPECT_FLOAT_EQ(inner->speedMin, 1.0f);
    EXPECT_FLOAT_EQ(inner->speedMax, 1.0f);
    EXPECT_EQ(inner->lifeMin, 20);
    EXPECT_EQ(inner->lifeMax, 30);
    EXPECT_EQ(ParticleSystem_CountParticles(above), 21);  // 20 inner and one black outer
    // Sizes 1 and 5 both set up the medium ring.
    for (int size : {1, 5}) {
      ParticleType_Get(base + 7)->sizeIncr = 0;
      Call("effect_create_below", {Num(1), Num(0), Num(0), Num(size), Num(0xFF)});
      EXPECT_FLOAT_EQ(ParticleType_Get(base + 7)->sizeIncr, 0.25f * 0.5f) << size;
      EXPECT_FLOAT_EQ(ParticleType_Get(base + 6)->sizeIncr, 0.0f) << size;
    }
    // Rain in a 320-high room at k = 1 lives 64 steps.
    GameSpeed_Set(30);
    g_FrameTiming.fps = 30;
    Call("effect_create_below", {Num(10), Num(0), Num(0), Num(2), Num(0xFF)});
    EXPECT_EQ(ParticleType_Get(base + 33)->lifeMin, 64);
    EXPECT_EQ(ParticleType_Get(base + 33)->lifeMax, 64);
    const CParticleSystem* s = ParticleSystem_Get(below);
    int32_t rain = 0;
    for (const CParticleEmitter* e : s->emitters)
      for (const CParticle& p : e->particles) rain += p.type == base + 33 && p.life == 64;
    EXPECT_EQ(rain, 9);
    Call("room_goto", {Num(1)});
  });
  EXPECT_TRUE(checked);
  GameSpeed_Set(speed);
  g_FrameTiming.fps = measured;
}

TEST_F(ParticleBuiltins, AParticleElementPlacedInARoomGetsASystemFromItsAsset) {
  AtFrame(1, [] {
    int32_t placed = -1;
    for (int32_t i = 0; i < 8; ++i)
      if (ParticleSystem_Exists(i) && ParticleSystem_GetLayer(i) == 20) placed = i;
    ASSERT_GE(placed, 0);
    const CParticleSystem* s = ParticleSystem_Get(placed);
    ASSERT_EQ(s->emitters.size(), 2u);
    EXPECT_EQ(s->emitters[0]->streamType, 1);
    EXPECT_TRUE(s->destroyAtRoomEnd);
  });
}

// A chunk laid out as the loaders read it: offsets count from the image's start.
struct Chunk {
  std::vector<uint8_t> bytes;
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
};

TEST(ParticleAssetLoaders, RefuseBrokenChunks) {
  Particles_Reset();
  Chunk psem;
  psem.U32(1);
  psem.U32(1);
  psem.U32(12);
  psem.bytes.resize(12 + 176, 0);
  ASSERT_TRUE(PSEM_Load(psem.bytes.data(), static_cast<uint32_t>(psem.bytes.size()), 0,
                        static_cast<uint32_t>(psem.bytes.size())));
  struct Case { const char* what; std::vector<uint32_t> words; bool ok; };
  const Case cases[] = {
      {"emitter 0", {1, 1, 12, 0, 0, 0, 0, 1, 0}, true},
      {"an emitter outside PSEM", {1, 1, 12, 0, 0, 0, 0, 1, 1}, false},
      {"a negative emitter", {1, 1, 12, 0, 0, 0, 0, 1, 0xFFFFFFFFu}, false},
      {"a list past the chunk", {1, 1, 12, 0, 0, 0, 0, 0x40000000u}, false},
      {"an offset past the chunk", {1, 1, 4000}, false},
      {"a count past the chunk", {1, 0x7FFFFFFFu}, false},
      {"a name outside the file", {1, 1, 12, 99999, 0, 0, 0, 0}, false},
      {"no count", {1}, false},
  };
  for (const Case& c : cases) {
    Chunk ch;
    for (uint32_t w : c.words) ch.U32(w);
    EXPECT_EQ(PSYS_Load(ch.bytes.data(), static_cast<uint32_t>(ch.bytes.size()), 0,
                        static_cast<uint32_t>(ch.bytes.size())),
              c.ok)
        << c.what;
  }
  // A PSEM entry that runs past the chunk is refused.
  EXPECT_FALSE(PSEM_Load(psem.bytes.data(), static_cast<uint32_t>(psem.bytes.size()), 0,
                         static_cast<uint32_t>(psem.bytes.size() - 1)));
  ParticleAssets_Free();
  Particles_Reset();
}

}  // namespace
