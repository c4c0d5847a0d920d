// Whole runs of writer-built games through the headless frame driver: start-up and its
// failures, restart through -exit, room entry, the frame's fixed order and the event passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/js_object.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/script_ref.h"
#include "engine/core/struct_object.h"
#include "engine/core/var_names.h"
#include "engine/io/async_requests.h"
#include "engine/platform/console_capture.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/message_box.h"
#include "engine/runner/banner.h"
#include "engine/runner/instances/collision_mask.h"
#include "engine/runner/instances/instance_services.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/runner/runner_services.h"
#include "engine/runner/startup.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::EventRecord;
using vnharness::EventsOf;
using vnharness::Harness;

// Codes: 0 create, 1 begin step, 2 step, 3 end step, 4 alarm 0, 5 game start, 6 room start,
// 7 room creation code, 8 room end, 9 game end, 10 async (other 62), 11 pre-create,
// 12 instance creation code, 13 the second object's create, 14 the second room's code.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "frames", "room_order": ["room_a", "room_b"]},
  "code": [{"name": "c0"}, {"name": "c1"}, {"name": "c2"}, {"name": "c3"}, {"name": "c4"}, {"name": "c5"},
           {"name": "c6"}, {"name": "c7"}, {"name": "c8"}, {"name": "c9"}, {"name": "c10"}, {"name": "c11"},
           {"name": "c12"}, {"name": "c13"}, {"name": "c14"}, {"name": "c15"}, {"name": "c16"}, {"name": "c17"},
           {"name": "c18"}, {"name": "c19"}, {"name": "c20"}, {"name": "c21"}, {"name": "c22"}, {"name": "c23"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [
    {"name": "obj_a", "events": [
      {"type": "create", "code": "c0"}, {"type": "step", "subtype": 1, "code": "c1"},
      {"type": "step", "subtype": 0, "code": "c2"}, {"type": "step", "subtype": 2, "code": "c3"},
      {"type": "alarm", "subtype": 0, "code": "c4"}, {"type": "other", "subtype": 2, "code": "c5"},
      {"type": "other", "subtype": 4, "code": "c6"}, {"type": "other", "subtype": 5, "code": "c8"},
      {"type": "other", "subtype": 3, "code": "c9"}, {"type": "other", "subtype": 62, "code": "c10"},
      {"type": "precreate", "code": "c11"}]},
    {"name": "obj_b", "events": [{"type": "create", "code": "c13"}, {"type": "step", "subtype": 0, "code": "c2"},
                                 {"type": "step", "subtype": 2, "code": "c3"},
                                 {"type": "other", "subtype": 4, "code": "c6"}]},
    {"name": "obj_c", "events": [
      {"type": "keypress", "subtype": 65, "code": "c15"}, {"type": "keypress", "subtype": 1, "code": "c16"},
      {"type": "mouse", "subtype": 22, "code": "c17"}, {"type": "mouse", "subtype": 25, "code": "c18"},
      {"type": "mouse", "subtype": 21, "code": "c19"}, {"type": "other", "subtype": 0, "code": "c20"},
      {"type": "other", "subtype": 1, "code": "c21"}]}
  ],
  "timelines": [{"name": "tl_a", "moments": [{"time": 0, "code": "c22"}, {"time": 2, "code": "c23"}]}],
  "rooms": [
    {"name": "room_a", "speed": 30, "creation_code": "c7",
     "instances": [{"object": "obj_a", "x": 10, "y": 10, "id": 100007, "creation_code": "c12"},
                   {"object": "obj_b", "x": 20, "y": 10, "id": 100003},
                   {"object": "obj_a", "x": 30, "y": 10, "id": 100005},
                   {"object": "obj_c", "x": 630, "y": 10, "id": 100020}]},
    {"name": "room_b", "persistent": true, "creation_code": "c14",
     "instances": [{"object": "obj_b", "x": 5, "y": 5, "id": 100010}]}
  ]
})";

constexpr int32_t kCreate = 0, kBeginStep = 1, kStep = 2, kEndStep = 3, kAlarm = 4, kGameStart = 5, kRoomStart = 6,
                  kRoomCode = 7, kRoomEnd = 8, kAsync = 10, kPreCreate = 11, kInstanceCode = 12, kCreateB = 13,
                  kRoomBCode = 14, kKeyA = 15, kAnyKey = 16, kJoyButton2 = 17, kJoyButton5 = 18, kJoyButton1 = 19,
                  kOutsideRoom = 20, kBoundary = 21, kMoment0 = 22, kMoment2 = 23;

std::vector<int32_t> Codes(const vnharness::EventLog& events, int64_t frame) {
  std::vector<int32_t> out;
  for (const EventRecord& e : events)
    if (e.frame == frame) out.push_back(e.code);
  return out;
}

class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
    s_Boxes.clear();
    savedBox_ = g_MessageBoxProvider;
    g_MessageBoxProvider = [](const char* text) {
      s_Boxes.push_back(text);
      return MESSAGE_BOX_OK;
    };
  }
  void TearDown() override { g_MessageBoxProvider = savedBox_; }


  Harness h;
  inline static std::vector<std::string> s_Boxes;
  MessageBoxProviderFn savedBox_ = nullptr;
};

TEST_F(Frames, StartUpPrintsTheBannerAndEntersTheFirstRoomInOrder) {
  EXPECT_EQ(h.RunGame(3), 0);
  EXPECT_EQ(h.ticks, 3);
  char banner[256];
  Runner_FormatBanner(banner, sizeof banner);
  EXPECT_TRUE(h.debug.Has(banner));
  EXPECT_TRUE(h.release.Has("Entering main loop.\n"));
  EXPECT_TRUE(h.error.lines.empty()) << h.error.lines[0].c_str();

  // Creation in the room's creation order, each with its record id: pre-create, create, then
  // the instance's creation code; Game Start after every create, then the room's code, then
  // Room Start last.
  const vnharness::EventLog& ev = h.events;
  std::vector<int32_t> startCodes;
  std::vector<int32_t> startIds;
  for (const EventRecord& e : ev)
    if (e.frame == 0) {
      startCodes.push_back(e.code);
      startIds.push_back(e.selfId);
    }
  EXPECT_EQ(startCodes, (std::vector<int32_t>{kPreCreate, kCreate, kInstanceCode, kCreateB, kPreCreate, kCreate,
                                              kGameStart, kGameStart, kRoomCode, kRoomStart, kRoomStart,
                                              kRoomStart}));
  EXPECT_EQ(startIds[0], 100007);
  EXPECT_EQ(startIds[3], 100003);
  EXPECT_EQ(startIds[4], 100005);
  EXPECT_EQ(startIds[8], -1);  // the room's code runs on a scope of its own
}

std::vector<int32_t> Ids(const vnharness::EventLog& events, int64_t frame) {
  std::vector<int32_t> out;
  for (const EventRecord& e : events)
    if (e.frame == frame) out.push_back(e.selfId);
  return out;
}

bool Ran(const vnharness::EventLog& events, int64_t frame, int32_t code, int32_t id) {
  for (const EventRecord& e : events)
    if (e.frame == frame && e.code == code && e.selfId == id) return true;
  return false;
}

TEST_F(Frames, OneFrameRunsItsPassesInTheFixedOrder) {
  h.behaviour = [](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code == kCreate) static_cast<CInstance*>(self)->SetAlarm(0, 1);
  };
  EXPECT_EQ(h.RunGame(2), 0);
  // Begin step, alarms, step, end step; within a pass the objects in index order and each
  // object's instances in creation order.
  EXPECT_EQ(Codes(h.events, 1), (std::vector<int32_t>{kBeginStep, kBeginStep, kAlarm, kAlarm, kStep, kStep, kStep,
                                                      kEndStep, kEndStep, kEndStep}));
  EXPECT_EQ(Ids(h.events, 1), (std::vector<int32_t>{100007, 100005, 100007, 100005, 100007, 100005, 100003, 100007,
                                                    100005, 100003}));
  // The alarm fired once; the window closing after the second tick ends the room, then the game.
  EXPECT_EQ(Codes(h.events, 2), (std::vector<int32_t>{kBeginStep, kBeginStep, kStep, kStep, kStep, kEndStep, kEndStep,
                                                      kEndStep, kRoomEnd, kRoomEnd, 9, 9}));
}

TEST_F(Frames, AnInstanceMadeInStepGetsEndStepButNotThatStep) {
  int32_t made = -1;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code == kStep && Harness::IdOf(self) == 100007 && made < 0) {
      CInstance* in = Instance_CreateDepth(Object_FindByName("obj_b"), 1.0f, 1.0f, 0.0f, nullptr, nullptr);
      ASSERT_NE(in, nullptr);
      made = in->id;
    }
  };
  h.RunGame(2);
  ASSERT_GT(made, 0);
  EXPECT_TRUE(Ran(h.events, 1, kCreateB, made));
  EXPECT_FALSE(Ran(h.events, 1, kStep, made));
  EXPECT_TRUE(Ran(h.events, 1, kEndStep, made));
  EXPECT_TRUE(Ran(h.events, 2, kStep, made));
}

TEST_F(Frames, ARoomChangeFiledInBeginStepStopsTheUpdatePass) {
  std::vector<int64_t> drawn;
  h.behaviour = [](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code == kBeginStep && Harness::IdOf(self) == 100007) g_NewRoomCode = 1;
  };
  h.afterFrame = [&](int64_t) { drawn.push_back(g_RunValues.drawnFrames); };
  h.RunGame(2);
  // The first begin step files the change; dispatch then holds every further event of the
  // old room back, so the pass ends and nothing else of room_a runs that frame.
  EXPECT_EQ(Codes(h.events, 1), (std::vector<int32_t>{kBeginStep, kRoomEnd, kRoomEnd, kCreateB, kRoomBCode, kRoomStart}));
  EXPECT_EQ(Ids(h.events, 1).back(), 100010);
  EXPECT_EQ(drawn, (std::vector<int64_t>{0, 1}));  // the frame of the change drew nothing
}

TEST_F(Frames, AnEnteredPersistentRoomRunsNoCreateEventsAgainButRoomStart) {
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    const int64_t frame = h.frame;
    if (code == kBeginStep && Harness::IdOf(self) == 100007 && (frame == 1 || frame == 3)) g_NewRoomCode = 1;
    if (code == kStep && Harness::IdOf(self) == 100010 && frame == 2) {
      static_cast<CInstance*>(self)->SetPosition(77.0f, 5.0f);
      g_NewRoomCode = 0;
    }
  };
  float seenX = 0.0f;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 3)
      for (CInstance* in : Harness::Instances())
        if (in->id == 100010) seenX = in->x;
  };
  h.RunGame(3);
  EXPECT_EQ(Codes(h.events, 1).back(), kRoomStart);
  EXPECT_TRUE(Ran(h.events, 1, kCreateB, 100010));
  // Back in room_a, made again from its records.
  EXPECT_TRUE(Ran(h.events, 2, kCreate, 100007));
  EXPECT_TRUE(Ran(h.events, 2, kRoomCode, -1));
  EXPECT_FALSE(Ran(h.events, 2, kGameStart, 100007));
  // room_b again: its instance kept its state; no create event, no room code, but Room Start.
  EXPECT_FALSE(Ran(h.events, 3, kCreateB, 100010));
  const std::vector<int32_t> third = Codes(h.events, 3);
  EXPECT_EQ(std::count(third.begin(), third.end(), kRoomBCode), 0);
  EXPECT_TRUE(Ran(h.events, 3, kRoomStart, 100010));
  EXPECT_EQ(seenX, 77.0f);
}

TEST_F(Frames, AnAlarmSetToThreeFiresOnTheThirdPassAndZeroNeverFires) {
  std::vector<int32_t> alarmAfter;
  h.behaviour = [](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code == kCreate) static_cast<CInstance*>(self)->SetAlarm(0, Harness::IdOf(self) == 100007 ? 3 : 0);
  };
  h.afterFrame = [&](int64_t) {
    for (CInstance* in : Harness::Instances())
      if (in->id == 100007) alarmAfter.push_back(in->GetAlarm(0));
  };
  h.RunGame(4);
  const std::vector<EventRecord> alarms = EventsOf(h.events, 2, 0);
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0].frame, 3);
  EXPECT_EQ(alarms[0].selfId, 100007);
  // It fires when the third pass counts it down to 0; the next pass takes it to -1 (off).
  EXPECT_EQ(alarmAfter, (std::vector<int32_t>{2, 1, 0, -1}));
}

TEST_F(Frames, AFinishedAsyncRequestRaisesItsEventOnceAndAsyncLoadReadsMinusOneAfter) {
  int32_t map = -1;
  std::vector<int32_t> seen;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code == kStep && Harness::IdOf(self) == 100007 && h.frame == 1) {
      map = DsMap_Create();
      AsyncEvent_Create(map, ASYNC_HTTP_SUBTYPE);
    }
    if (code == kAsync) seen.push_back(g_AsyncLoad);
  };
  std::vector<int32_t> loadAfter;
  bool mapGone = false;
  h.afterFrame = [&](int64_t frame) {
    loadAfter.push_back(g_AsyncLoad);
    if (frame == 1) mapGone = DsMap_Get(map) == nullptr;
  };
  h.RunGame(3);
  ASSERT_GE(map, 0);
  // Both listening instances, in the frame the request finished, with the map; then never again.
  EXPECT_EQ(seen, (std::vector<int32_t>{map, map}));
  const std::vector<EventRecord> asyncs = EventsOf(h.events, 7, ASYNC_HTTP_SUBTYPE);
  ASSERT_EQ(asyncs.size(), 2u);
  EXPECT_EQ(asyncs[0].frame, 1);
  EXPECT_EQ(loadAfter, (std::vector<int32_t>{-1, -1, -1}));
  EXPECT_TRUE(mapGone);
}

TEST_F(Frames, AnUnknownChunkFailsTheLoadAndStartsNoRoom) {
  std::string game = kGame;
  game.insert(game.rfind('}'), R"(, "raw_chunks": [{"tag": "ZZZZ", "hex": "01020304"}])");
  std::string error;
  ASSERT_TRUE(h.Build(game, &error)) << error;
  EXPECT_EQ(h.RunGame(3), 1);
  EXPECT_TRUE(h.error.Has("Failed to load the game\n"));
  EXPECT_TRUE(h.events.empty());
  EXPECT_EQ(h.ticks, 0);
}

TEST_F(Frames, HeadlessStartsTheGameButRunsNoFrames) {
  EXPECT_EQ(h.RunGame(5, "-headless"), 0);
  EXPECT_EQ(h.ticks, 0);
  EXPECT_EQ(EventsOf(h.events, EVENT_OTHER, 2).size(), 2u);  // Game Start ran
  EXPECT_TRUE(EventsOf(h.events, EVENT_STEP, 0).empty());
}

TEST_F(Frames, HeadlessWithoutAGameEndsWithCodeOne) {
  EXPECT_EQ(h.Run("-headless", 5), 1);
  EXPECT_TRUE(h.events.empty());
  EXPECT_TRUE(s_Boxes.empty());
}

TEST_F(Frames, AnUnreadableGameIsReportedInABoundedMessage) {
  const std::string path = "/nonexistent/" + std::string(3000, 'd') + ".win";
  EXPECT_EQ(h.Run("-game " + path, 5), 1);
  ASSERT_EQ(s_Boxes.size(), 1u);
  EXPECT_EQ(s_Boxes[0].rfind("Unable to find game!!: /nonexistent/ddd", 0), 0u);
  EXPECT_LE(s_Boxes[0].size(), 1023u);
  EXPECT_EQ(h.release.StartingWith("FAILED to load File /nonexistent/").size(), 1u);
}

TEST_F(Frames, ARestartThroughExitRunsTheGameOnceMore) {
  EXPECT_EQ(h.RunGame(2, "-exit \"" + h.DataPath() + "\""), 0);
  // The second run has no -exit, so it does not restart again.
  EXPECT_EQ(h.release.Count("Entering main loop.\n"), 2);
  EXPECT_EQ(EventsOf(h.events, EVENT_OTHER, 2).size(), 4u);
  EXPECT_EQ(h.release.StartingWith("Total memory used = ").size(), 2u);
  ASSERT_EQ(h.bytesAtEnd.size(), 2u);
  EXPECT_EQ(h.bytesAtEnd[0], h.bytesAtEnd[1]) << "the second run keeps nothing of the first";
}

// The shared prototypes outlive a restart, the name table their members are keyed by does not:
// each run finds their "toString" under its own id, and "length" does not reach it.
TEST_F(Frames, EachRunFindsThePrototypesToStringUnderItsOwnNameId) {
  std::vector<std::string> seen;  // per frame: run, then T (toString) and L (length) per prototype
  h.afterFrame = [&](int64_t) {
    const int32_t toString = VarName_FindOrAdd("toString");
    const int32_t length = VarName_FindOrAdd("length");
    std::string line = std::to_string(h.bytesAtEnd.size() + 1);
    for (KXObjectBase* p : {Object_GetPrototype(), Struct_GetObjectPrototype(), Method_GetPrototype()}) {
      const RValue* own = p->FindHashedVariable(toString);
      line += own && RValueKindOf(own) == RVK_STRUCT ? 'T' : '-';
      line += p->FindHashedVariable(length) ? 'L' : '-';
    }
    seen.push_back(line);
  };
  EXPECT_EQ(h.RunGame(1, "-exit \"" + h.DataPath() + "\""), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"1T-T-T-", "2T-T-T-"}));
}

// The built-ins are registered before the data file's variable names replace the name table, so
// the members registering gave the shared prototypes must be made again under the game's ids.
TEST_F(Frames, GameVariablesNeverReachTheSharedPrototypesMembers) {
  std::string game = kGame;
  const std::string from = R"("variables": {"list": []})";
  game.replace(game.find(from), from.size(),
               R"("variables": {"instance_slots": 3, "global_slots": 0, "list": [
                   {"name": "hp", "id": 100000, "occurrences": []},
                   {"name": "mana", "id": 100001, "occurrences": []},
                   {"name": "gold", "id": 100002, "occurrences": []}]})");
  std::string error;
  ASSERT_TRUE(h.Build(game, &error)) << error;
  std::vector<std::string> seen;  // per frame: a game variable found on a prototype, then toString
  h.afterFrame = [&](int64_t) {
    std::string line;
    const KXObjectBase* prototypes[] = {Object_GetPrototype(), Struct_GetObjectPrototype(), Method_GetPrototype()};
    for (const char* name : {"hp", "mana", "gold"})
      for (const KXObjectBase* p : prototypes)
        line += const_cast<KXObjectBase*>(p)->FindHashedVariable(VarName_FindOrAdd(name)) ? 'X' : '-';
    for (const KXObjectBase* p : prototypes) {
      const RValue* own = const_cast<KXObjectBase*>(p)->FindHashedVariable(VarName_FindOrAdd("toString"));
      line += own && RValueKindOf(own) == RVK_STRUCT ? 'T' : '-';
    }
    seen.push_back(line);
  };
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"---------TTT"}));
}

// Input as the keyboard pass reads it: A pressed in the second frame only; joystick 1 with
// buttons 2 and 5 held, joystick 2 absent.
int64_t s_InputFrame = 0;
bool Pressed(int32_t key) { return key == 'A' && s_InputFrame == 2; }
bool NotHeld(int32_t) { return false; }
bool AnyPressed() { return s_InputFrame == 2; }
bool NoKeys() { return false; }
bool Joystick(int32_t n, JoystickState* out) {
  if (n != 0) return false;
  *out = JoystickState{32000, 32000, (1u << 1) | (1u << 4)};
  return true;
}
const InputServices kInput = {NotHeld, Pressed, NotHeld, NoKeys, AnyPressed, NoKeys, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, Joystick};

TEST_F(Frames, KeyPressAndJoystickButtonsReachTheirListenersOnly) {
  g_InputServices = &kInput;
  h.afterFrame = [](int64_t frame) { s_InputFrame = frame + 1; };
  s_InputFrame = 1;
  h.RunGame(3);
  g_InputServices = nullptr;
  std::vector<int32_t> keys;
  for (const EventRecord& e : h.events)
    if (e.code == kKeyA || e.code == kAnyKey) keys.push_back(static_cast<int32_t>(e.frame) * 100 + e.code);
  EXPECT_EQ(keys, (std::vector<int32_t>{200 + kKeyA, 200 + kAnyKey}));
  // Buttons 2 and 5 every frame, never button 1.
  EXPECT_EQ(EventsOf(h.events, EVENT_MOUSE, 22).size(), 3u);
  EXPECT_EQ(EventsOf(h.events, EVENT_MOUSE, 25).size(), 3u);
  EXPECT_TRUE(EventsOf(h.events, EVENT_MOUSE, 21).empty());
}

TEST_F(Frames, LeavingTheRoomFiresOutsideRoomOnceAndBoundaryEveryFrame) {
  h.afterFrame = [](int64_t frame) {
    if (frame == 1)
      for (CInstance* in : Harness::Instances())
        if (in->id == 100020) in->SetHSpeed(10.0f);
  };
  h.RunGame(4);
  std::vector<int64_t> outside, boundary;
  for (const EventRecord& e : h.events) {
    if (e.code == kOutsideRoom) outside.push_back(e.frame);
    if (e.code == kBoundary) boundary.push_back(e.frame);
  }
  // x: 630, then 640 (still inside, the edge counts), 650, 660.
  EXPECT_EQ(outside, (std::vector<int64_t>{3}));
  EXPECT_EQ(boundary, (std::vector<int64_t>{3, 4}));
}

TEST_F(Frames, ARunningTimelinePerformsItsMomentsAsThePositionPassesThem) {
  h.behaviour = [](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != kCreate || Harness::IdOf(self) != 100007) return;
    auto* in = static_cast<CInstance*>(self);
    in->SetTimelineIndex(0);
    in->SetTimelinePosition(0.0f);
    in->SetTimelineSpeed(1.0f);
    in->flags |= INSTANCE_FLAG_TIMELINE_RUNNING;
  };
  h.RunGame(5);
  std::vector<int64_t> moments;
  for (const EventRecord& e : h.events)
    if (e.code == kMoment0 || e.code == kMoment2) moments.push_back(e.frame * 100 + e.code);
  // Position 0 in the first pass, 2 in the third; no loop, so nothing after.
  EXPECT_EQ(moments, (std::vector<int64_t>{100 + kMoment0, 300 + kMoment2}));
}

TEST_F(Frames, OutsideViewFiresForInstancesBeyondAVisibleView) {
  const std::string views = R"({
    "header": {"bytecode_version": 17, "name": "views", "major_version": MAJOR, "room_order": ["room_v"]},
    "code": [{"name": "outside"}], "variables": {"list": []}, "functions": [],
    "objects": [{"name": "obj_v", "events": [{"type": "other", "subtype": 40, "code": "outside"}]}],
    "rooms": [{"name": "room_v", "views_enabled": true,
               "views": [{"x": 0, "y": 0, "width": 100, "height": 100}, {"visible": false}],
               "instances": [{"object": "obj_v", "x": 50, "y": 50, "id": 100001},
                             {"object": "obj_v", "x": 150, "y": 50, "id": 100002}]}]
  })";
  struct Case {
    const char* major;
    std::vector<int32_t> ids;  // of the events in the first two frames
  };
  // The older format has the view's own rectangle; the newer one sees through the camera made
  // from the view record, over the same rectangle.
  for (const Case& c : {Case{"1", {100002, 100002}}, Case{"2", {100002, 100002}}}) {
    std::string description = views;
    description.replace(description.find("MAJOR"), 5, c.major);
    std::string error;
    ASSERT_TRUE(h.Build(description, &error)) << error;
    h.events.clear();
    h.RunGame(2);
    std::vector<int32_t> ids;
    for (const EventRecord& e : h.events) {
      EXPECT_EQ(e.type, EVENT_OTHER);
      EXPECT_EQ(e.number, 40);
      ids.push_back(e.selfId);
    }
    EXPECT_EQ(ids, c.ids) << "major version " << c.major;
  }
}

bool LeftPressedInFrame2(int32_t button) { return button == 1 && s_InputFrame == 2; }
const InputServices kMouse = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, LeftPressedInFrame2,
                              nullptr, nullptr, nullptr, nullptr, nullptr};

TEST_F(Frames, AnInstanceAwayFromTheMouseGetsNeitherEnterNorLeaveAndAGlobalPressReachesItOnce) {
  const char* game = R"({
    "header": {"bytecode_version": 17, "name": "mouse", "room_order": ["room_m"]},
    "code": [{"name": "leave"}, {"name": "enter"}, {"name": "pressed"}], "variables": {"list": []}, "functions": [],
    "objects": [{"name": "obj_m", "events": [{"type": "mouse", "subtype": 11, "code": "leave"},
                                             {"type": "mouse", "subtype": 10, "code": "enter"},
                                             {"type": "mouse", "subtype": 53, "code": "pressed"}]}],
    "rooms": [{"name": "room_m", "instances": [{"object": "obj_m", "x": 300, "y": 200, "id": 100001}]}]
  })";
  std::string error;
  ASSERT_TRUE(h.Build(game, &error)) << error;
  g_InputServices = &kMouse;
  h.afterFrame = [](int64_t frame) { s_InputFrame = frame + 1; };
  s_InputFrame = 1;
  h.RunGame(3);
  g_InputServices = nullptr;
  std::vector<int64_t> seen;
  for (const EventRecord& e : h.events) seen.push_back(e.frame * 100 + e.code);
  // A new instance starts as "not under the mouse" (state 2), so staying away raises nothing;
  // the press of the second frame reaches the global listener once.
  EXPECT_EQ(seen, (std::vector<int64_t>{202}));
}

TEST_F(Frames, AFunctionNameThatResolvesToNothingEndsTheProgramWithCodeOne) {
  std::string game = kGame;
  const std::string from = R"("functions": [])";
  game.replace(game.find(from), from.size(), R"("functions": [{"name": "no_such_function", "occurrences": []}])");
  std::string error;
  ASSERT_TRUE(h.Build(game, &error)) << error;
  EXPECT_EQ(h.RunGame(3, "-headless"), 1);
  EXPECT_TRUE(h.events.empty());
  EXPECT_EQ(h.ticks, 0);
  bool reported = false;
  for (const std::string& l : h.release.Lines()) reported |= l.find("Unable to find function no_such_function") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST_F(Frames, FpsCountsTheFramesOfEachWholeSecondOfTheClock) {
  g_FrameDisplay.refreshRate = 144.0f;  // no display pacing: the tick sleeps each period
  std::vector<int32_t> fps;
  h.afterFrame = [&](int64_t) { fps.push_back(g_FrameTiming.fps); };
  h.RunGame(62);
  g_FrameDisplay = FrameDisplay();
  ASSERT_EQ(fps.size(), 62u);
  // 16,666 microseconds a frame from a whole second: the next second begins in the 61st tick,
  // which publishes the 60 frames counted before it.
  EXPECT_EQ(fps[59], 0);
  EXPECT_EQ(fps[60], 60);
  EXPECT_EQ(fps[61], 60);
  ASSERT_FALSE(h.sleeps.empty());
  EXPECT_EQ(h.sleeps.back(), 16666);
}

TEST_F(Frames, TheAudioStatusEventReachesItsListenersInTheFirstFrame) {
  const char* game = R"({
    "header": {"bytecode_version": 17, "name": "audio", "room_order": ["room_s"]},
    "code": [{"name": "system"}], "variables": {"list": []}, "functions": [],
    "objects": [{"name": "obj_s", "events": [{"type": "other", "subtype": 75, "code": "system"}]}],
    "rooms": [{"name": "room_s", "instances": [{"object": "obj_s", "x": 1, "y": 1, "id": 100001}]}]
  })";
  std::string error;
  ASSERT_TRUE(h.Build(game, &error)) << error;
  std::vector<bool> keys;
  h.behaviour = [&](int32_t, KXObjectBase*, KXObjectBase*) {
    CDS_Map* map = DsMap_Get(g_AsyncLoad);
    ASSERT_NE(map, nullptr);
    for (const char* name : {"event_type", "status"}) {
      RValue key;
      key.flags = 0;
      RValueInitConstString(&key, name);
      keys.push_back(map->FindEntry(&key) != nullptr);
      RValueDestroy(&key);
    }
  };
  h.RunGame(3);
  ASSERT_EQ(h.events.size(), 1u);
  EXPECT_EQ(h.events[0].frame, 1);
  EXPECT_EQ(h.events[0].number, 75);
  EXPECT_EQ(keys, (std::vector<bool>{true, true}));
}

// One 16 x 16 sprite with its origin at its centre, tested by its box: the sprite layer's part.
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

TEST_F(Frames, OverlappingInstancesGetTheirCollisionEventsEveryFrameAfterTheStep) {
  const char* game = R"({
    "header": {"bytecode_version": 17, "name": "collide", "room_order": ["room_c"]},
    "code": [{"name": "p_hits_q"}, {"name": "q_hits_p"}, {"name": "p_step"}, {"name": "p_end"}],
    "variables": {"list": []}, "functions": [],
    "objects": [
      {"name": "obj_p", "sprite": 0, "events": [{"type": "collision", "subtype": "obj_q", "code": "p_hits_q"},
                                               {"type": "step", "subtype": 0, "code": "p_step"},
                                               {"type": "step", "subtype": 2, "code": "p_end"}]},
      {"name": "obj_q", "sprite": 0, "events": [{"type": "collision", "subtype": "obj_p", "code": "q_hits_p"}]},
      {"name": "obj_far", "sprite": 0}],
    "rooms": [{"name": "room_c", "instances": [{"object": "obj_p", "x": 100, "y": 100, "id": 100001},
                                               {"object": "obj_q", "x": 110, "y": 100, "id": 100002},
                                               {"object": "obj_q", "x": 300, "y": 100, "id": 100003}]}]
  })";
  std::string error;
  ASSERT_TRUE(h.Build(game, &error)) << error;
  g_InstanceSpriteSeam = &kSquares;
  g_CollisionMaskSeam = &kSquareMasks;
  h.RunGame(2);
  g_InstanceSpriteSeam = nullptr;
  g_CollisionMaskSeam = nullptr;
  for (int64_t frame = 1; frame <= 2; ++frame) {
    std::vector<int32_t> seen;
    for (const EventRecord& e : h.events)
      if (e.frame == frame && e.code < 4) seen.push_back(e.code * 1000000 + e.selfId % 1000000);
    // Step, then both sides of the one overlapping pair (in the pass's own order), then the
    // end step; the distant instance meets nothing.
    ASSERT_EQ(seen.size(), 4u) << "frame " << frame;
    EXPECT_EQ(seen.front(), 2100001);
    EXPECT_EQ(seen.back(), 3100001);
    std::vector<int32_t> pair = {seen[1], seen[2]};
    std::sort(pair.begin(), pair.end());
    EXPECT_EQ(pair, (std::vector<int32_t>{100001, 1100002})) << "frame " << frame;
  }
}

TEST(Restart, AReturnPathThatCannotBeOneTokenIsRefused) {
  ConsoleCapture errors(&g_ErrorConsole);
  for (const std::string& path : {std::string("/tmp/a\"b.win"), "/tmp/" + std::string(5000, 'x')}) {
    g_RestartRequested = false;
    Run_SetCommandLine("-game first.win");
    Run_SetReturnPath(path.c_str());
    Runner_PrepareRestart();
    EXPECT_FALSE(g_RestartRequested);
    EXPECT_STREQ(Run_CommandLine(), "-game first.win");
    EXPECT_EQ(Run_ReturnPath(), nullptr);
  }
  EXPECT_EQ(errors.lines().size(), 2u);
  Run_SetReturnPath("/tmp/with space/game.win");
  Runner_PrepareRestart();
  EXPECT_TRUE(g_RestartRequested);
  EXPECT_STREQ(Run_CommandLine(), "-game \"/tmp/with space/game.win\"");
  g_RestartRequested = false;
  Run_SetCommandLine(nullptr);
}

}  // namespace
