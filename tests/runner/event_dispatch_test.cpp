// Event dispatch: published globals, the nesting limit, the room-change and clean-up gates,
// inherited calls, timeline moments and delivery to every instance of the room.
#include "engine/runner/objects/event_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/objects/timeline.h"
#include "tests/core/script_table.h"
#include "tests/core/script_values.h"
#include "tests/runner/event_log.h"
#include "tests/runner/fake_room.h"
#include "tests/runner/objt_bytes.h"

namespace {

using objtbytes::ObjectFixture;

constexpr int32_t kUser0 = 10;

class Dispatch : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    eventlog::Install();
    // 0 root, 1 under 0, 2 under 1 (declares nothing), 3 under 2, 4 on its own.
    std::vector<ObjectFixture> o(5);
    o[0].events = {{EVENT_OTHER, kUser0, 0}, {EVENT_STEP, 0, 0}, {EVENT_DESTROY, 0, 0}, {EVENT_ALARM, 0, 0},
                   {EVENT_DRAW, 0, 0},       {EVENT_CLEANUP, 0, 0}};
    o[1].parent = 0;
    o[1].events = {{EVENT_OTHER, kUser0, 1}};
    o[2].parent = 1;
    o[3].parent = 2;
    o[3].events = {{EVENT_CREATE, 0, 3}};
    o[4].events = {{EVENT_OTHER, kUser0 + 1, 4}, {EVENT_OTHER, 4, 4}};
    payload_ = objtbytes::Objects(o, 17);
    ASSERT_TRUE(Object_Load(payload_.bytes.b.data(), payload_.bytes.Size(), payload_.offset, payload_.size, 17));
    g_EventType = g_EventNumber = g_EventObject = -7;
    g_EventDepth = 0;
  }
  void TearDown() override {
    room.Release();
    TimeLine_Free();
    Object_FreeAll();
    eventlog::Uninstall();
    ObjectsTest::TearDown();
  }

  fakeroom::FakeRoom room;

 private:
  objtbytes::Payload payload_;
};

TEST_F(Dispatch, TheDeclaringObjectIsPublishedWhileTheEventRuns) {
  KXObjectBase* a = room.Add(3);
  KXObjectBase* b = room.Add(4);
  PerformEvent(a, b, 3, EVENT_STEP, 0);
  ASSERT_EQ(eventlog::g_Calls.size(), 1u);
  const eventlog::Call& c = eventlog::g_Calls[0];
  EXPECT_EQ(c.code, 0);
  EXPECT_EQ(c.self, a);
  EXPECT_EQ(c.other, b);
  EXPECT_EQ(c.type, EVENT_STEP);
  EXPECT_EQ(c.number, 0);
  EXPECT_EQ(c.object, 0);
  EXPECT_EQ(g_EventType, -7);
  EXPECT_EQ(g_EventNumber, -7);
  EXPECT_EQ(g_EventObject, -7);
  // Missing definitions and events run nothing.
  PerformEvent(a, b, 3, EVENT_MOUSE, 0);
  PerformEvent(a, b, 42, EVENT_STEP, 0);
  EXPECT_EQ(eventlog::g_Calls.size(), 1u);
}

TEST_F(Dispatch, TheThirtyThirdNestedDispatchFailsAndTheDepthIsRestored) {
  KXObjectBase* a = room.Add(4);
  eventlog::g_Hook = [](int32_t, KXObjectBase* self, KXObjectBase* other) {
    PerformEvent(self, other, 4, EVENT_OTHER, kUser0 + 1);
  };
  g_EventDepth = 3;  // whatever it was before comes back
  const std::string raised = objtest::RaisedBy([&] { PerformEvent(a, a, 4, EVENT_OTHER, kUser0 + 1); });
  EXPECT_EQ(raised, "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
  EXPECT_EQ(eventlog::g_Calls.size(), 29u);
  EXPECT_EQ(g_EventDepth, 3);
  EXPECT_EQ(g_EventType, -7);

  // Under suppression the failing level is skipped and the others complete.
  eventlog::g_Calls.clear();
  g_EventDepth = 0;
  g_ErrorsSuppressed = true;
  PerformEvent(a, a, 4, EVENT_OTHER, kUser0 + 1);
  g_ErrorsSuppressed = false;
  EXPECT_EQ(eventlog::g_Calls.size(), 32u);
  EXPECT_EQ(g_EventDepth, 0);
}

TEST_F(Dispatch, APendingRoomChangeLetsOnlySurvivorsReceiveTheirEvents) {
  KXObjectBase* keeper = room.Add(0, INSTANCE_FLAG_PERSISTENT);
  KXObjectBase* plain = room.Add(0);
  room.newRoomCode = 2;
  struct Case {
    int32_t type;
    bool persistentRoom;
    bool keeperRuns;
    bool plainRuns;
  };
  const Case cases[] = {
      {EVENT_DESTROY, false, true, false}, {EVENT_ALARM, false, true, false}, {EVENT_OTHER, false, true, false},
      {EVENT_STEP, false, false, false},   {EVENT_DRAW, false, false, false}, {EVENT_DESTROY, true, true, true},
      {EVENT_STEP, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " persistent room " << c.persistentRoom);
    room.persistent = c.persistentRoom;
    const int32_t subtype = c.type == EVENT_OTHER ? kUser0 : 0;
    eventlog::g_Calls.clear();
    PerformEvent(keeper, keeper, 0, c.type, subtype);
    EXPECT_EQ(eventlog::g_Calls.size(), c.keeperRuns ? 1u : 0u);
    eventlog::g_Calls.clear();
    PerformEvent(plain, plain, 0, c.type, subtype);
    EXPECT_EQ(eventlog::g_Calls.size(), c.plainRuns ? 1u : 0u);
  }
}

TEST_F(Dispatch, CleanUpWaitsForAPendingSuppressedError) {
  KXObjectBase* a = room.Add(0);
  g_ErrorOccurred = true;
  PerformEvent(a, a, 0, EVENT_CLEANUP, 0);
  EXPECT_TRUE(eventlog::g_Calls.empty());
  g_ErrorOccurred = false;
  room.newRoomCode = 5;  // clean up is not held back by a room change
  PerformEvent(a, a, 0, EVENT_CLEANUP, 0);
  EXPECT_EQ(eventlog::g_Calls.size(), 1u);
}

TEST_F(Dispatch, NonInstancesAreRefusedAndNothingRunsWithoutARoom) {
  KXObjectBase* s = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  EXPECT_EQ(objtest::RaisedBy([&] { PerformEvent(s, s, 0, EVENT_STEP, 0); }),
            "Attempt to dispatch event on non-instance object");
  EXPECT_EQ(objtest::RaisedBy([&] { PerformEvent(nullptr, s, 0, EVENT_STEP, 0); }),
            "Attempt to dispatch event on non-instance object");
  KXObjectBase* a = room.Add(0);
  room.hasRoom = false;
  PerformEvent(a, a, 0, EVENT_STEP, 0);
  EXPECT_TRUE(eventlog::g_Calls.empty());
  // Asynchronous delivery skips the room checks.
  Event_PerformForObject(a, a, 0, EVENT_STEP, 0);
  EXPECT_EQ(eventlog::g_Calls.size(), 1u);
  Event_Perform(nullptr, a, EVENT_STEP, 0);
  EXPECT_EQ(eventlog::g_Calls.size(), 1u);
}

TEST_F(Dispatch, InheritedCallsClimbFromTheDeclaringObject) {
  // Object 3 inherits user event 0 from object 1 (its grandparent); the inherited call in it
  // reaches object 0's event, then stops at the root.
  KXObjectBase* a = room.Add(3);
  eventlog::g_Hook = [](int32_t, KXObjectBase* self, KXObjectBase* other) { Event_PerformInherited(self, other); };
  Event_PerformUser(a, a, 0);
  ASSERT_EQ(eventlog::Codes(), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(eventlog::g_Calls[0].object, 1);
  EXPECT_EQ(eventlog::g_Calls[1].object, 0);
  EXPECT_EQ(eventlog::g_Calls[1].number, kUser0);
  EXPECT_EQ(g_EventDepth, 0);

  eventlog::g_Hook = nullptr;
  g_EventObject = 99;  // no such object
  EXPECT_EQ(objtest::RaisedBy([&] { Event_PerformInherited(a, a); }),
            "Attempt to dispatch event on non-instance object");
}

TEST_F(Dispatch, TimelineMomentsPublishTheTimeAndTheTimeline) {
  objtbytes::TimelineFixture line;
  line.name = "tl_a";
  line.moments = {{5, 2}, {9, 6}};
  const objtbytes::Payload p = objtbytes::Timelines({line});
  ASSERT_TRUE(TMLN_Load(p.bytes.b.data(), p.bytes.Size(), p.offset, p.size));
  KXObjectBase* a = room.Add(0);
  Event_PerformTimelineMoment(a, a, 0, 1);
  ASSERT_EQ(eventlog::g_Calls.size(), 1u);
  EXPECT_EQ(eventlog::g_Calls[0].code, 6);
  EXPECT_EQ(eventlog::g_Calls[0].type, EVENT_TYPE_TIMELINE);
  EXPECT_EQ(eventlog::g_Calls[0].number, 9);
  EXPECT_EQ(eventlog::g_Calls[0].object, 0);
  EXPECT_EQ(g_EventType, -7);
  // Out of range, no timeline, a pending room change: nothing.
  Event_PerformTimelineMoment(a, a, 0, 2);
  Event_PerformTimelineMoment(a, a, 3, 0);
  room.newRoomCode = 1;
  Event_PerformTimelineMoment(a, a, 0, 0);
  EXPECT_EQ(eventlog::g_Calls.size(), 1u);
}

struct ScriptRun {
  KXObjectBase* self;
  int32_t type;
  int32_t number;
  int32_t object;
};
std::vector<ScriptRun> s_ScriptRuns;
RValue* MomentScript(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  s_ScriptRuns.push_back(ScriptRun{self, g_EventType, g_EventNumber, g_EventObject});
  return result;
}

TEST_F(Dispatch, AScriptMomentRunsTheScriptWithTheMomentPublished) {
  const CompiledFunctionEntry scripts[] = {{"tsl_Script_on_moment", {.script = MomentScript}, nullptr}};
  scripttest::LoadedScripts loaded(scripts, 1, {{"tsl_Script_on_moment", 0}});
  s_ScriptRuns.clear();
  KXObjectBase* a = room.Add(0);
  const int32_t index = TimeLine_Add();
  TimeLine_Find(index)->AddScriptMoment(7, 0);
  Event_PerformTimelineMoment(a, a, index, 0);
  ASSERT_EQ(s_ScriptRuns.size(), 1u);
  EXPECT_EQ(s_ScriptRuns[0].self, a);
  EXPECT_EQ(s_ScriptRuns[0].type, EVENT_TYPE_TIMELINE);
  EXPECT_EQ(s_ScriptRuns[0].number, 7);
  EXPECT_EQ(s_ScriptRuns[0].object, index);
  EXPECT_EQ(g_EventType, -7);
}

TEST_F(Dispatch, EveryLiveInstanceIncludingOnesCreatedOnTheWay) {
  KXObjectBase* first = room.Add(4);
  KXObjectBase* gone = room.Add(4, INSTANCE_FLAG_DESTROY_PENDING);
  KXObjectBase* other = room.Add(0);  // has no room start event
  KXObjectBase* made = nullptr;
  eventlog::g_Hook = [&](int32_t, KXObjectBase* self, KXObjectBase*) {
    if (self == first) made = room.Add(4);
  };
  Event_PerformAll(EVENT_OTHER, 4);
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(eventlog::g_Calls.size(), 2u);
  EXPECT_EQ(eventlog::g_Calls[0].self, first);
  EXPECT_EQ(eventlog::g_Calls[0].other, first);
  EXPECT_EQ(eventlog::g_Calls[1].self, made);
  (void)gone;
  (void)other;
  eventlog::g_Calls.clear();
  room.newRoomCode = 3;
  Event_PerformAll(EVENT_OTHER, 4);
  EXPECT_TRUE(eventlog::g_Calls.empty());
}

}  // namespace

namespace {

class DispatchDeathTest : public Dispatch {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Dispatch::SetUp();
  }
};

TEST_F(DispatchDeathTest, AnExceptionLeavingAnEventGoesToTheUnhandledPath) {
  KXObjectBase* a = room.Add(0);
  eventlog::g_Hook = [](int32_t, KXObjectBase*, KXObjectBase*) { Error_Raise("step went wrong"); };
  EXPECT_EXIT(Event_Perform(a, a, EVENT_STEP, 0), ::testing::ExitedWithCode(1), "step went wrong");
}

}  // namespace
