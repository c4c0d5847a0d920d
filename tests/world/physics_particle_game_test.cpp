// Physics particles in rooms run by the harness over written data files: the particle
// built-ins as scripts call them, and water settling in a box of static bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room.h"
#include "engine/world/physics/physics_fixture.h"
#include "engine/world/physics/physics_particles.h"
#include "engine/world/physics/physics_world.h"
#include "tools/harness/harness.h"

namespace {

constexpr float kScale = 0.1f;

// Objects: 0 floor (220 x 16), 1 wall (16 x 216), 2 controller, 3 plain. Rooms: 0 with a
// physics world, 1 without.
std::string Game(const std::string& instances) {
  return R"({
  "header": {"bytecode_version": 17, "name": "particles", "game_speed": 60, "room_order": ["rm", "rm_flat"]},
  "code": [{"name": "c0"}],
  "variables": {"list": []},
  "functions": [],
  "page_entries": [{"w": 16, "h": 16}],
  "sprites": [{"name": "spr", "width": 16, "height": 16, "frames": [0]}],
  "objects": [
    {"name": "obj_floor", "sprite": 0,
     "physics": {"enabled": true, "shape": 1, "density": 0, "points": [[0, 0], [220, 0], [220, 16], [0, 16]]}},
    {"name": "obj_wall", "sprite": 0,
     "physics": {"enabled": true, "shape": 1, "density": 0, "points": [[0, 0], [16, 0], [16, 216], [0, 216]]}},
    {"name": "obj_ctl", "events": [{"type": "create", "code": "c0"}]},
    {"name": "obj_plain"}
  ],
  "rooms": [{"name": "rm", "speed": 60, "width": 320, "height": 240,
             "physics": {"enabled": true, "gravity_x": 0, "gravity_y": 10, "pixels_to_metres": 0.1},
             "instances": [)" + instances + R"(]},
            {"name": "rm_flat", "speed": 60, "instances": []}]
})";
}

CPhysicsWorld* World() { return Room_Current() ? Room_Current()->physicsWorld : nullptr; }

RValue Num(double d) {
  RValue v;
  RValueFromReal(&v, d);
  return v;
}

// Calls a built-in; the number it left (NAN for undefined); error gets what it raised.
double Call(const char* name, std::vector<double> values, std::string* error = nullptr) {
  std::vector<RValue> args;
  for (double d : values) args.push_back(Num(d));
  RValue result;
  RValueInitUnset(&result);
  result.kind = RVK_UNDEFINED;
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  try {
    Function_CallByIndex(index, result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  } catch (const KXTSLException& e) {
    if (error) *error = e.Message() ? e.Message() : "?";
    else ADD_FAILURE() << name << ": " << (e.Message() ? e.Message() : "?");
  }
  const double d = RValueKindOf(&result) == RVK_NUMBER ? result.val : NAN;
  RValueDestroy(&result);
  return d;
}

std::string Raised(const char* name, std::vector<double> values, double* result = nullptr) {
  std::string error;
  const double r = Call(name, std::move(values), &error);
  if (result) *result = r;
  return error;
}

const char kBox[] = R"({"object": "obj_floor", "x": 40, "y": 200, "id": 100001},
                       {"object": "obj_wall", "x": 24, "y": 0, "id": 100002},
                       {"object": "obj_wall", "x": 260, "y": 0, "id": 100003},
                       {"object": "obj_ctl", "x": 0, "y": 0, "id": 100004})";

TEST(PhysicsParticleGame, TheBuiltInsReadAndWriteParticlesAsScriptsSeeThem) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(kBox), &error)) << error;
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    ASSERT_NE(World(), nullptr);
    // Red at half alpha reads back through flag 8 as alpha 127, red 255, green 0, blue 0.
    EXPECT_EQ(Call("physics_particle_create", {0, 100, 50, 0, 0, 255, 0.5, 3}), 0);
    EXPECT_EQ(Call("physics_particle_create", {0, 120, 50, 0, 0, 0xFF00, 1, 4}), 1);
    EXPECT_EQ(Call("physics_particle_count", {}), 2);
    const double buffer = Call("buffer_create", {64, 1, 1});
    IBuffer* b = Buffer_Get(static_cast<int32_t>(buffer));
    ASSERT_NE(b, nullptr);
    b->Seek(0, 5);
    EXPECT_EQ(Call("physics_particle_get_data", {buffer, 8}), -1);
    EXPECT_EQ(b->position, 5);
    const uint8_t want[] = {0x00, 0x00, 0xFF, 0x7F};  // little-endian 0x7FFF0000
    EXPECT_EQ(std::memcmp(b->data + 5, want, 4), 0);
    // Flags 2: 8 bytes a particle from the position, which stays.
    std::memset(b->data, 0xEE, 64);
    EXPECT_EQ(Call("physics_particle_get_data", {buffer, 2}), -1);
    EXPECT_EQ(b->position, 5);
    float xy[4];
    std::memcpy(xy, b->data + 5, 16);
    EXPECT_FLOAT_EQ(xy[0], 100.0f);
    EXPECT_FLOAT_EQ(xy[2], 120.0f);
    EXPECT_EQ(b->data[21], 0xEE) << "nothing past the two records";
    // A particle index at the count, or a free group slot, writes nothing.
    std::memset(b->data, 0xEE, 64);
    EXPECT_EQ(Call("physics_particle_get_data_particle", {2, buffer, 31}), -1);
    EXPECT_EQ(Call("physics_particle_group_get_data", {0, buffer, 31}), -1);
    for (int32_t i = 0; i < 64; ++i) ASSERT_EQ(b->data[i], 0xEE) << i;
    EXPECT_EQ(Call("physics_particle_get_data_particle", {1, buffer, 16}), -1);
    int32_t category;
    std::memcpy(&category, b->data + 5, 4);
    EXPECT_EQ(category, 4);
    // Too few arguments are refused before anything is read: the registered count of
    // get_data_particle is 2, though it reads 3.
    struct Short {
      const char* name;
      std::vector<double> args;
    };
    const Short shorts[] = {{"physics_particle_get_data_particle", {1, buffer}},
                            {"physics_particle_create", {0, 1, 2}},
                            {"physics_particle_group_begin", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
                            {"physics_particle_draw_ext", {0, 0, 0, 0}},
                            {"physics_particle_group_box", {1}},
                            {"physics_particle_group_get_mass", {}}};
    for (const Short& s : shorts) {
      double r = 0;
      EXPECT_EQ(Raised(s.name, s.args, &r), std::string(s.name) + "() - wrong number of arguments");
      if (std::strcmp(s.name, "physics_particle_get_data_particle") == 0) {
        EXPECT_EQ(r, -1);
      }
    }
    EXPECT_EQ(Raised("physics_particle_get_data", {12345, 1}), "Illegal Buffer Index");
    EXPECT_EQ(Raised("physics_particle_delete_region_poly", {999}), "Data structure with index does not exist.");

    // Groups through the four steps; the group is the shape's grid, ended twice.
    Call("physics_particle_set_radius", {8});
    EXPECT_FLOAT_EQ(World()->Particles()->radius, 0.8f);
    EXPECT_NEAR(Call("physics_particle_get_radius", {}), 8.0, 1e-5);
    Call("physics_particle_group_begin", {0, 0, 150, 100, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 7});
    Call("physics_particle_group_box", {0, 10});
    EXPECT_EQ(Call("physics_particle_group_end", {}), 0);
    EXPECT_EQ(Call("physics_particle_group_end", {}), 1);
    EXPECT_EQ(Call("physics_particle_group_count", {0}), Call("physics_particle_group_count", {1}));
    EXPECT_NEAR(Call("physics_particle_group_get_x", {1}), 150.0, 1e-4);
    EXPECT_EQ(Call("physics_particle_group_get_mass", {5}), 0);
    Call("physics_particle_group_join", {0, 0});
    EXPECT_GT(Call("physics_particle_group_count", {0}), 0);
    // A list of 7 values is 3 points; of 20, the first 8 of 10 points are used.
    const double list = Call("ds_list_create", {});
    for (double v : {0, 0, 400, 0, 0, 140, 5}) Call("ds_list_add", {list, v});
    const int32_t before = World()->ParticleCount();
    Call("physics_particle_delete_region_poly", {list});
    EXPECT_EQ(World()->ParticleCount(), before) << "removed at the next step";
    int32_t zombies = 0;
    for (uint32_t f : World()->Particles()->flags) zombies += (f & 2) ? 1 : 0;
    EXPECT_GT(zombies, 0);
    EXPECT_LT(zombies, before);
    ran = true;
  };
  int64_t frames = 0;
  h.afterFrame = [&](int64_t frame) {
    frames = frame;
    if (frame == 1) {
      // The marked particles went at the step.
      for (uint32_t f : World()->Particles()->flags) EXPECT_EQ(f & 2, 0u);
    }
  };
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(frames, 1);
}

TEST(PhysicsParticleGame, WithoutAWorldEachBuiltInNamesItself) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(kBox), &error)) << error;
  bool ran = false;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 1) {
      Call("room_goto", {1});
      return;
    }
    if (frame != 2) return;
    ASSERT_EQ(World(), nullptr);
    struct Case {
      const char* name;
      std::vector<double> args;
      const char* message;
      double result;  // NAN: undefined
    };
    const Case cases[] = {
        {"physics_particle_create", {0, 0, 0, 0, 0, 0, 1, 0}, "physics_particle_create", -1},
        {"physics_particle_draw", {0, 0, 0, 0}, "physics_particles_draw", NAN},
        {"physics_particle_draw_ext", {0, 0, 0, 0, 1, 1, 0, 0, 1}, "physics_particles_draw", NAN},
        {"physics_particle_get_data", {0, 0}, "physics_particle_data", -1},
        {"physics_particle_get_max_count", {}, "physics_particle_max_count", -1},
        {"physics_particle_get_radius", {}, "physics_particle_radius", -1},
        {"physics_particle_get_gravity_scale", {}, "physics_particle_gravity_scale", -1},
        {"physics_particle_group_end", {}, "physics_particle_group_end", -1},
        {"physics_particle_group_get_angle", {0}, "physics_particle_group_get_angle", -1},
        {"physics_particle_set_damping", {1}, "physics_particle_set_damping", NAN},
    };
    for (const Case& c : cases) {
      double r = 0;
      EXPECT_EQ(Raised(c.name, c.args, &r),
                std::string(c.message) + "() The current room does not have a physics world representation");
      if (std::isnan(c.result)) EXPECT_TRUE(std::isnan(r)) << c.name;
      else EXPECT_EQ(r, c.result) << c.name;
    }
    ran = true;
  };
  EXPECT_EQ(h.RunGame(2), 0);
  EXPECT_TRUE(ran);
}

// What a water drop into a container did over 600 frames.
struct Settling {
  int32_t count = 0;
  int32_t escaped = 0;  // particle-frames outside the box or below its floor
  std::vector<std::pair<float, float>> centre;
  double speed = -1;  // the group's, at the end
};

// Drops a 100 x 80 pixel block of water at (150, 90) into the room's container, which lies
// within 40 < x < 260 and y < 200; make builds it when the room starts.
Settling Drop(const std::string& instances, const std::function<void(CInstance* ctl)>& make) {
  Settling out;
  vnharness::Harness h;
  std::string error;
  EXPECT_TRUE(h.Build(Game(instances), &error)) << error;
  double slot = -1;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != 0) return;
    make(static_cast<CInstance*>(self));
    Call("physics_particle_set_radius", {3});
    Call("physics_particle_group_begin", {0, 0, 150, 90, 0, 0, 0, 0, 0xFF8000, 1, 1, 1});
    Call("physics_particle_group_box", {50, 40});
    slot = Call("physics_particle_group_end", {});
    out.count = static_cast<int32_t>(Call("physics_particle_group_count", {slot}));
  };
  h.afterFrame = [&](int64_t frame) {
    const PhysicsParticleSystem* s = World()->Particles();
    for (int32_t i = 0; i < s->Count(); ++i) {
      const float x = s->position[2 * i] / kScale, y = s->position[2 * i + 1] / kScale;
      if (!(x > 40.0f && x < 260.0f && y < 200.0f)) ++out.escaped;
    }
    out.centre.emplace_back(static_cast<float>(Call("physics_particle_group_get_centre_x", {slot})),
                            static_cast<float>(Call("physics_particle_group_get_centre_y", {slot})));
    if (frame == 600)
      out.speed = std::hypot(Call("physics_particle_group_get_vel_x", {slot}), Call("physics_particle_group_get_vel_y", {slot}));
  };
  EXPECT_EQ(h.RunGame(600), 0);
  return out;
}

void ExpectSettled(const Settling& s) {
  EXPECT_GT(s.count, 200);
  ASSERT_EQ(s.centre.size(), 600u);
  EXPECT_EQ(s.escaped, 0) << "particle-frames outside the box or below its floor";
  // It fell, spread over the floor, and came to rest.
  EXPECT_GT(s.centre.back().second, s.centre.front().second + 40.0f);
  EXPECT_GT(s.centre.back().second, 170.0f);
  const float dx = s.centre[599].first - s.centre[539].first, dy = s.centre[599].second - s.centre[539].second;
  EXPECT_LT(std::sqrt(dx * dx + dy * dy), 1.0f) << "centre moved in the last second";
  EXPECT_GE(s.speed, 0.0);
  EXPECT_LT(s.speed, 2.0) << "pixels per second";
}

TEST(PhysicsParticleGame, WaterDroppedIntoABoxOfStaticBodiesSettlesInsideIt) {
  ExpectSettled(Drop(kBox, [](CInstance*) {}));
}

TEST(PhysicsParticleGame, WaterDroppedIntoAThinChainSettlesInsideIt) {
  // One open chain of edges without thickness: the floor at y = 200 and walls at x = 40 and 260.
  ExpectSettled(Drop(R"({"object": "obj_ctl", "x": 0, "y": 0, "id": 100001})", [](CInstance* ctl) {
    CPhysicsFixture* f = CPhysicsFixture_Create();
    f->SetChainShape(false);
    const float points[] = {40, -100, 40, 200, 260, 200, 260, -100};
    for (int32_t i = 0; i < 4; ++i) ASSERT_TRUE(f->AddPoint(points[2 * i] * kScale, points[2 * i + 1] * kScale));
    ctl->x = ctl->y = 0.0f;
    ASSERT_EQ(World()->BindFixture(f, ctl, 0, 0, false), 0);
    CPhysicsFixture_Delete(f->id);
  }));
}

// Hostile values through every particle operation of a running room with a falling body in
// it: each is refused with a script error or taken, the process never ends inside Box2D and
// every particle stays a finite number.
TEST(PhysicsParticleGame, HostileValuesAreRefusedOrTakenAndTheStepStaysFinite) {
  vnharness::Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(kBox), &error)) << error;
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    CPhysicsWorld* w = World();
    ASSERT_NE(w, nullptr);
    CInstance* ctl = nullptr;
    for (CInstance* in : vnharness::Harness::Instances())
      if (in->objectIndex == 2) ctl = in;
    ASSERT_NE(ctl, nullptr);
    ctl->x = 150.0f;
    ctl->y = 50.0f;
    CPhysicsFixture* f = CPhysicsFixture_Create();
    f->SetBoxShape(1.0f, 1.0f);
    f->density = 1.0f;
    ASSERT_EQ(w->BindFixture(f, ctl, 0, 0, false), 0);
    CPhysicsFixture_Delete(f->id);
    const float special[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 0.0f, -0.0f, 1e-30f,
                             1e-3f, 1e6f, 3.0e38f, -7.0f};
    std::mt19937 rng(87);
    auto value = [&]() -> float {
      switch (rng() % 3) {
        case 0: return special[rng() % (sizeof special / sizeof special[0])];
        case 1: return std::uniform_real_distribution<float>(-300.0f, 300.0f)(rng);
        default: return std::uniform_real_distribution<float>(0.0f, 20.0f)(rng);
      }
    };
    auto index = [&]() { return static_cast<int32_t>(rng() % (w->ParticleCount() + 4)) - 2; };
    auto slot = [&]() { return static_cast<int32_t>(rng() % 12) - 2; };
    auto Try = [](auto&& call) {
      try {
        call();
      } catch (const KXTSLException&) {
      }
    };
    Buffer_Standard buffer(0, buffer_grow, 4);
    Call("physics_particle_set_max_count", {1500});
    for (int32_t op = 0; op < 6000; ++op) {
      switch (rng() % 20) {
        case 0:
          Try([&] { w->CreateParticle(rng(), value(), value(), value(), value(), static_cast<int32_t>(rng()), value(),
                                      static_cast<int32_t>(rng() % 4)); });
          break;
        case 1:
          Try([&] { w->BeginParticleGroup(rng() & 0xFF, rng() & 0xFF, value(), value(), value(), value(), value(),
                                          value(), static_cast<int32_t>(rng()), value(), value(),
                                          static_cast<int32_t>(rng() % 4)); });
          break;
        case 2: Try([&] { w->SetParticleGroupBox(value(), value()); }); break;
        case 3: Try([&] { w->SetParticleGroupCircle(value()); }); break;
        case 4:
          Try([&] {
            w->SetParticleGroupPolygon();
            for (uint32_t n = rng() % 10; n > 0; --n) w->AddParticleGroupPoint(value(), value());
          });
          break;
        case 5: Try([&] { w->EndParticleGroup(); }); break;
        case 6: w->DeleteParticleGroup(slot()); break;
        case 7: w->JoinParticleGroups(slot(), slot()); break;
        case 8: w->DeleteParticle(index()); break;
        case 9:
          Try([&] {
            float xy[20];
            for (float& v : xy) v = value();
            switch (rng() % 3) {
              case 0: w->DeleteParticlesInBox(xy[0], xy[1], xy[2], xy[3]); break;
              case 1: w->DeleteParticlesInCircle(xy[0], xy[1], xy[2]); break;
              default: w->DeleteParticlesInPolygon(xy, static_cast<int32_t>(rng() % 11)); break;
            }
          });
          break;
        case 10: w->SetParticleFlags(index(), rng() & 0x3FF); break;
        case 11: w->SetParticleFlagsWhere(static_cast<int32_t>(rng() % 4), rng() & 0x3FF & ~2u); break;
        case 12: w->SetParticleGroupFlags(slot(), rng()); break;
        case 13:
          buffer.Seek(0, 0);
          w->GetParticleGroupData(slot(), &buffer, rng() & 63);
          w->GetSingleParticleData(index(), &buffer, rng() & 63);
          break;
        case 14:
          w->GetParticleGroupCentreX(slot());
          w->GetParticleGroupAngularVelocity(slot());
          w->GetParticleGroupInertia(slot());
          break;
        case 15: {
          static const char* const kSetters[] = {"physics_particle_set_radius", "physics_particle_set_density",
                                                 "physics_particle_set_damping", "physics_particle_set_gravity_scale"};
          std::string ignored;
          Call(kSetters[rng() % 4], {value()}, &ignored);
          break;
        }
        case 16: Call("physics_particle_set_max_count", {static_cast<double>(rng() % 1500)}); break;
        default: Try([&] { w->Update(1 + static_cast<int32_t>(rng() % 120), false); }); break;
      }
    }
    for (int32_t k = 0; k < 30; ++k) w->Update(60, false);
    const PhysicsParticleSystem* s = w->Particles();
    for (size_t i = 0; i < s->position.size(); ++i) {
      ASSERT_TRUE(std::isfinite(s->position[i])) << i;
      ASSERT_TRUE(std::isfinite(s->velocity[i])) << i;
    }
    const PhysicsBodyState body = PhysicsObject_GetState(ctl->physicsObject);
    EXPECT_TRUE(std::isfinite(body.x) && std::isfinite(body.y) && std::isfinite(body.vx));
    ran = true;
  };
  EXPECT_EQ(h.RunGame(2), 0);
  EXPECT_TRUE(ran);
}

}  // namespace
