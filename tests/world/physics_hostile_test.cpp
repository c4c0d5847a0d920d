// Thousands of hostile values (NaN, infinities, 1e30, zero areas, collinear and concave points)
// fed through the fixture, body and joint calls of a running physics room: every
// one is refused with a script error or taken, and none ends the process inside Box2D. The
// barrage runs in a child process of the test binary.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/error.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room.h"
#include "engine/world/physics/physics_fixture.h"
#include "engine/world/physics/physics_joints.h"
#include "engine/world/physics/physics_world.h"
#include "tools/harness/harness.h"

namespace {

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "hostile", "game_speed": 60, "room_order": ["rm"]},
  "code": [{"name": "c0"}, {"name": "c1"}],
  "variables": {"list": []}, "functions": [],
  "objects": [
    {"name": "obj_a", "events": [{"type": "collision", "subtype": "obj_a", "code": "c1"},
                                 {"type": "collision", "subtype": "obj_b", "code": "c1"}]},
    {"name": "obj_b", "events": [{"type": "collision", "subtype": "obj_a", "code": "c1"}]},
    {"name": "obj_ctl", "events": [{"type": "create", "code": "c0"}]}
  ],
  "rooms": [{"name": "rm", "physics": {"enabled": true, "gravity_y": 10, "pixels_to_metres": 0.1},
             "instances": [{"object": "obj_a", "x": 10, "y": 10, "id": 100001},
                           {"object": "obj_a", "x": 40, "y": 10, "id": 100002},
                           {"object": "obj_b", "x": 10, "y": 40, "id": 100003},
                           {"object": "obj_b", "x": 40, "y": 40, "id": 100004},
                           {"object": "obj_ctl", "x": 0, "y": 0, "id": 100005}]}]
})";

class Hostile {
 public:
  explicit Hostile(uint32_t seed) : rng_(seed) {}
  float Value() {
    static const float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 0.0f, 1e-30f, -0.0f,
                                     1e-3f, 5e-3f, 1e6f, 3.0e38f};
    const uint32_t pick = rng_() % 3;
    if (pick == 0) return kSpecial[rng_() % (sizeof kSpecial / sizeof kSpecial[0])];
    if (pick == 1) return std::uniform_real_distribution<float>(-50.0f, 50.0f)(rng_);
    return std::uniform_real_distribution<float>(0.0f, 3.0f)(rng_);
  }
  // Mostly ordinary values, so that many joints are made and then tormented.
  float Mild() { return rng_() % 8 == 0 ? Value() : std::uniform_real_distribution<float>(0.1f, 3.0f)(rng_); }
  uint32_t Below(uint32_t n) { return rng_() % n; }

 private:
  std::mt19937 rng_;
};

template <typename F>
void Try(F&& call) {
  try {
    call();
  } catch (const KXTSLException&) {
  }
}

void Torment(Hostile& r, CPhysicsWorld* world, const std::vector<CInstance*>& targets) {
  std::vector<int32_t> fixtures, joints;
  auto other = [&] { return targets[r.Below(static_cast<uint32_t>(targets.size()))]->physicsObject; };
  auto joint = [&]() -> CPhysicsJoint* {
    return joints.empty() ? nullptr : PhysicsJoint_Find(joints[r.Below(static_cast<uint32_t>(joints.size()))]);
  };
  for (int32_t op = 0; op < 4000; ++op) {
    CInstance* in = targets[r.Below(static_cast<uint32_t>(targets.size()))];
    CPhysicsObject* body = in->physicsObject;
    CPhysicsFixture* f = fixtures.empty() ? nullptr : CPhysicsFixture_Find(fixtures[r.Below(fixtures.size())]);
    switch (r.Below(24)) {
      case 0: fixtures.push_back(CPhysicsFixture_Create()->id); break;
      case 1: if (f) Try([&] { f->SetCircleShape(r.Value()); }); break;
      case 2: if (f) Try([&] { f->SetBoxShape(r.Value(), r.Value()); }); break;
      case 3: if (f) Try([&] { f->SetEdgeShape(r.Value(), r.Value(), r.Value(), r.Value()); }); break;
      case 4: if (f) Try([&] { f->SetPolygonShape(); }); break;
      case 5: if (f) Try([&] { f->SetChainShape(r.Below(2) == 0); }); break;
      case 6:
        if (f) Try([&] {
          // Long chains bound many times over one another only make the broad phase quadratic.
          for (uint32_t n = r.Below(6); n > 0 && f->pointCount < 40; --n) f->AddPoint(r.Value(), r.Value());
        });
        break;
      case 7:
        if (f) {
          f->density = r.Value();
          f->friction = r.Value();
          f->restitution = r.Value();
          f->linearDamping = r.Value();
          f->angularDamping = r.Value();
          f->kinematic = r.Below(2) == 0;
          f->groupIndex = static_cast<int16_t>(static_cast<int32_t>(r.Below(5)) - 2);
        }
        break;
      case 8:
        if (f) {
          if (r.Below(4) == 0) in->angle = r.Value();
          if (r.Below(4) == 0) in->x = r.Value();
          Try([&] { world->BindFixture(f, in, r.Value(), r.Value(), r.Below(2) == 0); });
        }
        break;
      case 9: if (body) Try([&] { PhysicsObject_SetPosition(body, r.Value(), r.Value()); }); break;
      case 10: if (body) Try([&] { PhysicsObject_SetRotation(body, r.Value()); }); break;
      case 11: if (body) Try([&] { PhysicsObject_SetLinearVelocity(body, r.Value(), r.Value()); }); break;
      case 12: if (body) Try([&] { PhysicsObject_SetAngularVelocity(body, r.Value()); }); break;
      case 13:
        if (body) Try([&] { PhysicsObject_ApplyForce(body, r.Value(), r.Value(), r.Value(), r.Value()); });
        break;
      case 14:
        if (body) Try([&] { PhysicsObject_ApplyLocalImpulse(body, r.Value(), r.Value(), r.Value(), r.Value()); });
        break;
      case 15:
        if (body) Try([&] {
          PhysicsObject_ApplyTorque(body, r.Value());
          PhysicsObject_ApplyAngularImpulse(body, r.Value());
          PhysicsObject_ApplyImpulse(body, r.Value(), r.Value(), r.Value(), r.Value());
        });
        break;
      case 16:
        if (body) Try([&] { PhysicsObject_SetMassProperties(body, r.Value(), r.Value(), r.Value(), r.Value()); });
        break;
      case 17:
        if (body) Try([&] { PhysicsObject_SetDensity(body, static_cast<int32_t>(r.Below(4)), r.Value()); });
        break;
      case 18:
        if (body) Try([&] { PhysicsObject_RemoveFixture(body, static_cast<int32_t>(r.Below(6))); });
        break;
      case 19:
        // A joint of any kind between two bodies (possibly one body twice), with hostile values;
        // an instance without a body gets a plain box first.
        if (!body) {
          CPhysicsFixture* plain = CPhysicsFixture_Create();
          plain->SetBoxShape(0.5f, 0.5f);
          plain->density = 1.0f;
          in->angle = 0.0f;
          in->x = in->y = 10.0f;
          Try([&] { world->BindFixture(plain, in, 0.0f, 0.0f, false); });
          CPhysicsFixture_Delete(plain->id);
          body = in->physicsObject;
        }
        if (body) Try([&] {
          CPhysicsObject* b = other();
          if (!b) return;
          float v[12];
          for (float& x : v) x = r.Mild();
          const bool on = r.Below(2) == 0;
          int32_t id = -1;
          switch (r.Below(9)) {
            case 0: id = world->CreateDistanceJoint(body, b, v[0], v[1], v[2], v[3], on); break;
            case 1: id = world->CreateRopeJoint(body, b, v[0], v[1], v[2], v[3], v[4], on); break;
            case 2: id = world->CreateRevoluteJoint(body, b, v[0], v[1], v[2], v[3], on, v[4], v[5], on, on); break;
            case 3:
              id = world->CreatePrismaticJoint(body, b, v[0], v[1], v[2], v[3], v[4], v[5], on, v[6], v[7], on, on);
              break;
            case 4:
              id = world->CreatePulleyJoint(body, b, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], on);
              break;
            case 5:
              id = world->CreateWheelJoint(body, b, v[0], v[1], v[2], v[3], on, v[4], v[5], v[6], v[7], on);
              break;
            case 6: id = world->CreateWeldJoint(body, b, v[0], v[1], v[2], v[3], v[4], on); break;
            case 7: id = world->CreateFrictionJoint(body, b, v[0], v[1], v[2], v[3], on); break;
            default: id = world->CreateGearJoint(body, b, joint(), joint(), v[0]); break;
          }
          if (id > 0) joints.push_back(id);
        });
        break;
      case 20:
        if (CPhysicsJoint* j = joint()) Try([&] {
          j->SetValue(static_cast<int32_t>(r.Below(27)) - 1, r.Below(2) ? r.Value() : r.Mild());
          j->GetValue(static_cast<int32_t>(r.Below(27)) - 1);
          if (r.Below(4) == 0) j->EnableMotor(r.Below(2) == 0);
        });
        break;
      case 21:
        if (!joints.empty()) world->DeleteJoint(joints[r.Below(static_cast<uint32_t>(joints.size()))]);
        break;
      case 22:
        // A body goes with its joints; the ids held above find nothing afterwards.
        if (body && r.Below(40) == 0) world->DestroyBody(in);
        break;
      default:
        Try([&] { world->Update(1 + static_cast<int32_t>(r.Below(120)), false); });
        break;
    }
  }
}

// Runs the whole barrage and answers 0 when the game ran through, 2 when it stopped on an
// error, 1 when the game could not be built.
int RunBarrage() {
  int32_t code = 1;
  {
    vnharness::Harness h;
    std::string error;
    if (h.Build(kGame, &error)) {
      h.behaviour = [&](int32_t c, KXObjectBase*, KXObjectBase*) {
        if (c != 0) return;
        std::vector<CInstance*> targets;
        for (CInstance* in : vnharness::Harness::Instances())
          if (in->objectIndex < 2) targets.push_back(in);
        for (uint32_t seed = 1; seed <= 8; ++seed) {
          Hostile r(seed);
          Torment(r, Room_Current()->physicsWorld, targets);
        }
      };
      code = h.RunGame(30) == 0 ? 0 : 2;
    } else {
      std::fprintf(stderr, "hostile game not built: %s\n", error.c_str());
    }
    CPhysicsFixture_DeleteAll();
  }
  return code;
}

constexpr const char* kChildVariable = "VN_PHYSICS_HOSTILE_CHILD";

// The body of the child process below; the parent runs it through its own binary.
TEST(PhysicsHostile, DISABLED_Barrage) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "runs only as the child of NoValueEndsTheProcessInsideBox2D";
  std::fflush(nullptr);
  _exit(RunBarrage());
}

// A fresh process of this test binary runs the barrage, so an abort inside Box2D shows as the
// child's signal rather than ending the suite; the wait is bounded so a hang fails too.
TEST(PhysicsHostile, NoValueEndsTheProcessInsideBox2D) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  std::string filter = "--gtest_filter=PhysicsHostile.DISABLED_Barrage";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self, filter.data(), disabled.data(), nullptr};
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.emplace_back(*e);
  envText.push_back(std::string(kChildVariable) + "=1");
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()), 0);

  int status = 0;
  pid_t done = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the hostile barrage did not finish within 300 s";
  }
  ASSERT_EQ(done, pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended on signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the game was not built, 2: the game stopped on an error";
}

}  // namespace
