// Whole runs of writer-built games through the real runner: persistent rooms and the collision
// index, room changes refused by room_goto and by loaded saves, pacing without a presenting
// display, Clean Up at game end, the profiler's regions, re-parenting during a step, the game
// path and the save area, and the exit status of a broken data file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/core/vm_call.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/platform/message_box.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/instances/collision_mask.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_services.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/objects/profiler.h"
#include "engine/runner/rooms/frame_step.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/runner/saves/game_save.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::EventRecord;
using vnharness::Harness;

// Calls a built-in by name through the table, as compiled code does.
void CallBuiltin(const char* name, KXObjectBase* self, std::vector<RValue> args, RValue* result = nullptr) {
  RValue unused;
  RValueFromReal(&unused, 0);
  RValue* out = result ? result : &unused;
  std::vector<RValue*> pointers;
  for (RValue& a : args) pointers.push_back(&a);
  const int32_t index = Function_FindBuiltIn(name);
  ASSERT_GE(index, 0) << name;
  VM_CallBuiltIn(self, self, out, static_cast<int>(pointers.size()), index, pointers.data());
  for (RValue& a : args) RValueDestroy(&a);
  if (!result) RValueDestroy(&unused);
}

RValue Number(double d) {
  RValue v;
  RValueFromReal(&v, d);
  return v;
}

RValue Text(const char* text) {
  RValue v;
  v.flags = 0;
  RValueInitUnset(&v);
  RValueSetString(&v, text);
  return v;
}

int32_t CountCode(const vnharness::EventLog& events, int32_t code, int64_t frame = -1) {
  int32_t n = 0;
  for (const EventRecord& e : events) n += e.code == code && (frame < 0 || e.frame == frame) ? 1 : 0;
  return n;
}

// Square 16 x 16 sprites that always collide where their boxes meet.
constexpr CollisionSpriteInfo kSquare{1, 0, 0, 15, 15, 8, 8, false, false, false};
const CollisionSpriteInfo* Square(int32_t i) { return i == 0 ? &kSquare : nullptr; }
bool IsSquare(int32_t s) { return s == 0; }
int32_t OneFrame(int32_t) { return 1; }
bool NotSkeletal(int32_t) { return false; }
bool Always(const CollisionPose&, float, float, float, float) { return true; }
bool AlwaysPoint(const CollisionPose&, float, float) { return true; }
bool AlwaysMasks(const CollisionPose&, const CollisionPose&, bool) { return true; }
const InstanceSpriteSeam kSquares{IsSquare, OneFrame, NotSkeletal, nullptr, nullptr, nullptr, nullptr, nullptr};
const CollisionMaskSeam kSquareMasks{Square, nullptr, AlwaysPoint, Always, Always, Always, AlwaysMasks};

class Runs : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBox_ = g_MessageBoxProvider;
    g_MessageBoxProvider = [](const char*) { return MESSAGE_BOX_OK; };
  }
  void TearDown() override {
    g_MessageBoxProvider = savedBox_;
    g_InstanceSpriteSeam = nullptr;
    g_CollisionMaskSeam = nullptr;
  }
  void Build(const char* game) {
    std::string error;
    ASSERT_TRUE(h.Build(game, &error)) << error;
  }
  Harness h;
  MessageBoxProviderFn savedBox_ = nullptr;
};

// --- Persistent rooms keep their own collision index ---------------------------------------

const char* kPersistentRooms = R"({
  "header": {"bytecode_version": 17, "name": "persist", "room_order": ["room_a", "room_b"]},
  "code": [{"name": "p_hits_q"}, {"name": "p_step"}, {"name": "q_step"}, {"name": "p_hits_r"}],
  "variables": {"list": []}, "functions": [],
  "objects": [
    {"name": "obj_p", "sprite": 0, "events": [{"type": "collision", "subtype": "obj_q", "code": "p_hits_q"},
                                             {"type": "collision", "subtype": "obj_r", "code": "p_hits_r"},
                                             {"type": "step", "subtype": 0, "code": "p_step"}]},
    {"name": "obj_q", "sprite": 0, "events": [{"type": "step", "subtype": 0, "code": "q_step"}]},
    {"name": "obj_r", "sprite": 0}],
  "rooms": [
    {"name": "room_a", "persistent": true, "instances": [{"object": "obj_p", "x": 100, "y": 100, "id": 100001},
                                                        {"object": "obj_r", "x": 110, "y": 100, "id": 100002}]},
    {"name": "room_b", "persistent": true, "instances": [{"object": "obj_q", "x": 100, "y": 100, "id": 100003}]}]
})";

TEST_F(Runs, APersistentRoomEnteredAgainMeetsOnlyItsOwnInstances) {
  Build(kPersistentRooms);
  g_InstanceSpriteSeam = &kSquares;
  g_CollisionMaskSeam = &kSquareMasks;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == 1 && h.frame == 1) Room_Goto(1);  // A -> B
    if (code == 2) Room_Goto(0);                   // B -> A in the next frame
  };
  std::vector<int32_t> rooms;
  h.afterFrame = [&](int64_t) { rooms.push_back(Room_CurrentIndex()); };
  h.RunGame(5);
  ASSERT_EQ(rooms, (std::vector<int32_t>{1, 0, 0, 0, 0}));
  // Back in A, p meets r of its own room every frame and never q, which stayed in B.
  EXPECT_EQ(CountCode(h.events, 0), 0);
  for (int64_t frame = 3; frame <= 5; ++frame) EXPECT_EQ(CountCode(h.events, 3, frame), 1) << "frame " << frame;
}

// --- room_goto and saves that name rooms the game lacks -----------------------------------------

const char* kTwoRooms = R"({
  "header": {"bytecode_version": 17, "name": "tworooms", "room_order": ["room_a", "room_b"]},
  "code": [{"name": "step"}],
  "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_a", "events": [{"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room_a", "instances": [{"object": "obj_a", "x": 1, "y": 1, "id": 100001}]},
            {"name": "room_b"}]
})";

TEST_F(Runs, ACaughtRoomGotoErrorLeavesTheGameInItsRoom) {
  Build(kTwoRooms);
  bool caught = false;
  int32_t codeAfter = 0;
  h.behaviour = [&](int32_t, KXObjectBase* self, KXObjectBase*) {
    if (h.frame != 1) return;
    try {
      CallBuiltin("room_goto", self, {Number(99)});
    } catch (const KXTSLException&) {
      caught = true;
    }
    codeAfter = g_NewRoomCode;
  };
  std::vector<int32_t> rooms;
  h.afterFrame = [&](int64_t) { rooms.push_back(Room_CurrentIndex()); };
  h.RunGame(3);
  EXPECT_TRUE(caught);
  EXPECT_EQ(codeAfter, ROOM_CODE_NONE);
  EXPECT_EQ(rooms, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(CountCode(h.events, 0), 3);
}

TEST_F(Runs, ALoadedSaveThatNamesARoomTheGameLacksIsRefused) {
  struct Case {
    const char* what;
    int32_t at;  // the word in the global state block
    int32_t value;
  };
  for (const Case c : {Case{"pending room 5,000,000", 12, 5000000}, Case{"current room 7", 8, 7}}) {
    Harness run;
    std::string error;
    ASSERT_TRUE(run.Build(kTwoRooms, &error)) << error;
    int32_t buffer = -1;
    run.behaviour = [&](int32_t, KXObjectBase*, KXObjectBase*) {
      if (run.frame != 1) return;
      buffer = Buffer_Create(256, buffer_grow, 1);
      ASSERT_TRUE(GameSave_ToBuffer(buffer));
      std::memcpy(Buffer_Get(buffer)->data + c.at, &c.value, 4);
      ASSERT_TRUE(GameLoad_FromBuffer(buffer));
    };
    std::vector<int32_t> rooms, lengths;
    run.afterFrame = [&](int64_t) {
      rooms.push_back(Room_CurrentIndex());
      lengths.push_back(RoomArray_Length());
    };
    EXPECT_EQ(run.RunGame(3), 0) << c.what;
    EXPECT_EQ(rooms, (std::vector<int32_t>{0, 0, 0})) << c.what;
    EXPECT_EQ(lengths, (std::vector<int32_t>{2, 2, 2})) << c.what;
    EXPECT_EQ(CountCode(run.events, 0), 3) << c.what;
  }
}

// --- Pacing without a presenting display ------------------------------------------------------

TEST_F(Runs, WithoutAPresentingDisplayASpeed60GameSleepsEachPeriod) {
  Build(R"({
    "header": {"bytecode_version": 17, "name": "paced", "game_speed": 60, "room_order": ["room_a"]},
    "code": [], "variables": {"list": []}, "functions": [], "objects": [],
    "rooms": [{"name": "room_a"}]
  })");
  h.RunGame(5);
  ASSERT_EQ(h.ticks, 5);
  // The fake clock stands still during a frame: every tick waits the whole period.
  EXPECT_EQ(h.sleeps, (std::vector<int64_t, vnharness::HeapAllocator<int64_t>>(5, 16666)));
}

// --- Clean Up at game end ---------------------------------------------------------------------

TEST_F(Runs, EveryInstanceGetsCleanUpOnceByTheEndOfTheGame) {
  Build(R"({
    "header": {"bytecode_version": 17, "name": "cleanup", "room_order": ["room_a", "room_b"]},
    "code": [{"name": "clean"}, {"name": "step"}],
    "variables": {"list": []}, "functions": [],
    "objects": [
      {"name": "obj_keep", "persistent": true, "events": [{"type": "cleanup", "code": "clean"},
                                                         {"type": "step", "subtype": 0, "code": "step"}]},
      {"name": "obj_temp", "events": [{"type": "cleanup", "code": "clean"}]}],
    "rooms": [
      {"name": "room_a", "instances": [{"object": "obj_keep", "x": 1, "y": 1, "id": 100001},
                                       {"object": "obj_temp", "x": 2, "y": 2, "id": 100002}]},
      {"name": "room_b", "persistent": true, "instances": [{"object": "obj_temp", "x": 3, "y": 3, "id": 100003}]}]
  })");
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == 1 && h.frame == 1) Room_Goto(1);
  };
  h.RunGame(3);
  std::map<int32_t, int32_t> cleaned;
  for (const EventRecord& e : h.events)
    if (e.code == 0) ++cleaned[e.selfId];
  EXPECT_EQ(cleaned, (std::map<int32_t, int32_t>{{100001, 1}, {100002, 1}, {100003, 1}}));
  // The persistent instance carried into room_b kept its events there.
  for (int64_t frame = 1; frame <= 3; ++frame) EXPECT_EQ(CountCode(h.events, 1, frame), 1) << "frame " << frame;
}

// --- The profiler ---------------------------------------------------------------------------

// The child of node with that id, or -1.
int32_t ChildWithId(int32_t node, uint32_t id) {
  for (int32_t c = Profiler_GetNode(node)->firstChild; c >= 0; c = Profiler_GetNode(c)->nextSibling)
    if (Profiler_GetNode(c)->id == id) return c;
  return -1;
}

TEST_F(Runs, TheProfilerTimesTheStepTheCodeAndTheBuiltInsItCalls) {
  Build(kTwoRooms);
  char dump[] = "/tmp/vnprofXXXXXX";
  const int fd = mkstemp(dump);
  ASSERT_GE(fd, 0);
  close(fd);
  h.behaviour = [&](int32_t, KXObjectBase* self, KXObjectBase*) { CallBuiltin("abs", self, {Number(-2)}); };
  const uint32_t kStep = PROFILE_ENGINE << 28 | PROFILE_DO_A_STEP;
  const uint32_t kHandleStep = PROFILE_ENGINE << 28 | PROFILE_HANDLE_STEP;
  const uint32_t kCode = PROFILE_CODE << 28 | 0;
  std::vector<uint64_t> stepCalls, codeCalls, absCalls;
  h.afterFrame = [&](int64_t) {
    // The built-ins are registered as the game starts.
    const uint32_t kAbs = PROFILE_BUILTIN << 28 | static_cast<uint32_t>(Function_FindBuiltIn("abs"));
    const int32_t step = ChildWithId(0, kStep);
    const int32_t handle = step < 0 ? -1 : ChildWithId(step, kHandleStep);
    const int32_t code = handle < 0 ? -1 : ChildWithId(handle, kCode);
    const int32_t abs = code < 0 ? -1 : ChildWithId(code, kAbs);
    stepCalls.push_back(step < 0 ? 0 : Profiler_GetNode(step)->calls);
    codeCalls.push_back(code < 0 ? 0 : Profiler_GetNode(code)->calls);
    absCalls.push_back(abs < 0 ? 0 : Profiler_GetNode(abs)->calls);
  };
  h.RunGame(3, std::string("-profiledump ") + dump);
  std::remove(dump);
  EXPECT_EQ(stepCalls, (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(codeCalls, (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(absCalls, (std::vector<uint64_t>{1, 2, 3}));
}

// --- Re-parenting -----------------------------------------------------------------------------

TEST_F(Runs, ReParentingInAStepMovesTheInstancesAndTheStepPassCarriesOn) {
  Build(R"({
    "header": {"bytecode_version": 17, "name": "parents", "room_order": ["room_a"]},
    "code": [{"name": "kid_step"}, {"name": "other_step"}],
    "variables": {"list": []}, "functions": [],
    "objects": [{"name": "obj_base_a"}, {"name": "obj_base_b"},
                {"name": "obj_kid", "parent": "obj_base_a",
                 "events": [{"type": "step", "subtype": 0, "code": "kid_step"}]},
                {"name": "obj_other", "events": [{"type": "step", "subtype": 0, "code": "other_step"}]}],
    "rooms": [{"name": "room_a", "instances": [{"object": "obj_kid", "x": 1, "y": 1, "id": 100001},
                                               {"object": "obj_other", "x": 2, "y": 2, "id": 100002}]}]
  })");
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase* other) {
    if (code == 0 && h.frame == 1) {
      ASSERT_TRUE(Object_SetParent(2, 1));
    }
    if (code == 0 && h.frame == 2) Instance_DestroyFromArgs(self, other, 0, nullptr);
  };
  std::vector<int32_t> underA, underB;
  h.afterFrame = [&](int64_t) {
    underA.push_back(Object_FindByIndex(0)->instancesWithDescendants.count);
    underB.push_back(Object_FindByIndex(1)->instancesWithDescendants.count);
  };
  h.RunGame(3);
  EXPECT_EQ(underA, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(underB, (std::vector<int32_t>{1, 0, 0}));
  // The pass walking the step list when the lists were rebuilt still reached the next object.
  for (int64_t frame = 1; frame <= 3; ++frame) EXPECT_EQ(CountCode(h.events, 1, frame), 1) << "frame " << frame;
}

// --- Game path, save area and exit status -----------------------------------------------------

// A folder of its own under /tmp, removed with what is in it.
struct TempDir {
  TempDir() {
    char name[] = "/tmp/vnrunsXXXXXX";
    path = mkdtemp(name) ? name : "";
  }
  ~TempDir() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
  std::string path;
};

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool CopyFile(const std::string& from, const std::string& to) {
  return std::system(("cp '" + from + "' '" + to + "'").c_str()) == 0;
}

TEST_F(Runs, ARelativeGamePathIsFoundInTheProgramFolderButNeverAboveIt) {
  Build(kTwoRooms);
  TempDir top;
  ASSERT_FALSE(top.path.empty());
  const std::string bundle = top.path + "/bundle";
  ASSERT_EQ(mkdir(bundle.c_str(), 0700), 0);
  ASSERT_TRUE(CopyFile(h.DataPath(), bundle + "/inside.win"));
  ASSERT_TRUE(CopyFile(h.DataPath(), top.path + "/above.win"));
  h.programDir = bundle + "/";
  EXPECT_EQ(h.Run("-game inside.win", 2), 0);
  EXPECT_EQ(h.ticks, 2);
  EXPECT_EQ(CountCode(h.events, 0), 2);

  Harness above;
  above.programDir = bundle + "/";
  EXPECT_EQ(above.Run("-game ../above.win", 2), 1);
  EXPECT_TRUE(above.events.empty());
}

TEST_F(Runs, GameSaveAndLoadByNameUseTheGamesOwnSaveArea) {
  Build(kTwoRooms);
  TempDir data;
  ASSERT_FALSE(data.path.empty());
  const char* savedXdg = std::getenv("XDG_DATA_HOME");
  const std::string keepXdg = savedXdg ? savedXdg : "";
  setenv("XDG_DATA_HOME", data.path.c_str(), 1);
  std::remove("slot.sav");
  std::vector<float> xs;
  h.behaviour = [&](int32_t, KXObjectBase* self, KXObjectBase*) {
    auto* in = static_cast<CInstance*>(self);
    if (h.frame == 1) {
      in->SetPosition(42.0f, 1.0f);
      CallBuiltin("game_save", self, {Text("slot.sav")});
    } else if (h.frame == 2) {
      in->SetPosition(7.0f, 1.0f);
      CallBuiltin("game_load", self, {Text("slot.sav")});
    }
  };
  h.afterFrame = [&](int64_t) {
    const std::vector<CInstance*> here = Harness::Instances();
    xs.push_back(here.empty() ? -1.0f : here[0]->x);
  };
  h.RunGame(3);
  if (savedXdg) setenv("XDG_DATA_HOME", keepXdg.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  EXPECT_TRUE(Exists(data.path + "/tworooms/slot.sav"));
  EXPECT_FALSE(Exists("slot.sav"));
  std::remove("slot.sav");
  EXPECT_EQ(xs, (std::vector<float>{42.0f, 7.0f, 42.0f}));
}

TEST_F(Runs, ABrokenDataFileEndsTheRunnerWithANonZeroStatus) {
  Build(kTwoRooms);
  // Bytes past the FORM's own size: the size check of the first pass fails.
  std::FILE* f = std::fopen(h.DataPath().c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("tail", f);
  std::fclose(f);
  EXPECT_NE(h.RunGame(3), 0);
  EXPECT_TRUE(h.events.empty());
}

// --- Floats from the data file ------------------------------------------------------------------

TEST_F(Runs, ARoomGravityBeyondTheIntegersIsClamped) {
  Build(R"({
    "header": {"bytecode_version": 17, "name": "gravity", "room_order": ["room_a"]},
    "code": [], "variables": {"list": []}, "functions": [], "objects": [],
    "rooms": [{"name": "room_a", "physics": {"enabled": false, "gravity_x": 1e30, "gravity_y": -1e30}}]
  })");
  int32_t gx = 0, gy = 0;
  h.afterFrame = [&](int64_t) {
    gx = Room_Current()->gravityX;
    gy = Room_Current()->gravityY;
  };
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_EQ(gx, INT32_MAX);
  EXPECT_EQ(gy, INT32_MIN);
}

TEST_F(Runs, ViewRectanglesBeyondTheIntegersAreSavedClamped) {
  Build(kTwoRooms);
  std::vector<float> after;
  h.behaviour = [&](int32_t, KXObjectBase*, KXObjectBase*) {
    if (h.frame != 1) return;
    RoomView& v = Room_Current()->views[0];
    v.viewX = 3e9f;
    v.viewY = -3e9f;
    v.viewWidth = __builtin_nanf("");
    const int32_t buffer = Buffer_Create(256, buffer_grow, 1);
    ASSERT_TRUE(GameSave_ToBuffer(buffer));
    ASSERT_TRUE(GameLoad_FromBuffer(buffer));
  };
  h.afterFrame = [&](int64_t frame) {
    if (frame != 2) return;
    const RoomView& v = Room_Current()->views[0];
    after = {v.viewX, v.viewY, v.viewWidth};
  };
  h.RunGame(2);
  EXPECT_EQ(after, (std::vector<float>{2147483647.0f, -2147483648.0f, 0.0f}));
}

}  // namespace
