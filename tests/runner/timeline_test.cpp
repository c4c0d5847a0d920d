// Timelines: moment edits and searches, the TMLN table with holes, deletes that renumber, and
// refused chunks.
#include "engine/runner/objects/timeline.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/platform/console.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object_def.h"
#include "tests/runner/event_log.h"
#include "tests/runner/objt_bytes.h"

namespace {

using objtbytes::TimelineFixture;

class QuietConsole : public tagIConsole {
 public:
  const char* VOutput(const char*, va_list) override {
    ++lines;
    return nullptr;
  }
  int lines = 0;
};

class Timelines : public ::testing::Test {
 protected:
  void SetUp() override {
    eventlog::Install();
    saved_ = g_ErrorConsole;
    g_ErrorConsole = &quiet;
  }
  void TearDown() override {
    TimeLine_Free();
    eventlog::Uninstall();
    g_ErrorConsole = saved_;
  }
  static TimelineFixture Line(const char* name, std::vector<objtbytes::MomentFixture> moments, bool present = true) {
    TimelineFixture t;
    t.name = name;
    t.moments = std::move(moments);
    t.present = present;
    return t;
  }
  bool Load(const std::vector<TimelineFixture>& lines) {
    payload = objtbytes::Timelines(lines);
    return TMLN_Load(payload.bytes.b.data(), payload.bytes.Size(), payload.offset, payload.size);
  }
  // The code index of a moment's event, or -(script + 1) for a script reference.
  static int32_t ActionOf(const CTimeLine* t, int32_t i) {
    const TimeLineAction a = t->GetAction(i);
    if (a & 1) return -static_cast<int32_t>(a >> 1) - 1;
    return reinterpret_cast<const CEvent*>(a)->code->index;
  }

  objtbytes::Payload payload;
  QuietConsole quiet;

 private:
  tagIConsole* saved_ = nullptr;
};

TEST_F(Timelines, ScriptMomentsInsertInOrderOrReplace) {
  ASSERT_TRUE(Load({Line("tl", {{10, 1}, {50, 2}})}));
  CTimeLine* t = TimeLine_Find(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->self, t);
  t->AddScriptMoment(30, 7);
  EXPECT_EQ(t->times, (std::vector<int32_t>{10, 30, 50}));
  EXPECT_EQ(ActionOf(t, 1), -8);
  t->AddScriptMoment(10, 4);  // a moment at 10 exists: nothing changes
  EXPECT_EQ(t->Count(), 3);
  EXPECT_EQ(ActionOf(t, 0), 1);
  t->SetMomentScript(10, 4);
  EXPECT_EQ(ActionOf(t, 0), -5);
  t->AddScriptMoment(5, 3);
  t->AddScriptMoment(60, 2);
  EXPECT_EQ(t->times, (std::vector<int32_t>{5, 10, 30, 50, 60}));
  EXPECT_EQ(t->FindMoment(50), 3);
  EXPECT_EQ(t->FindMoment(51), -1);
}

TEST_F(Timelines, ClearingAMomentKeepsTheOthersActions) {
  ASSERT_TRUE(Load({Line("tl", {{10, 1}, {30, 2}, {50, 3}})}));
  CTimeLine* t = TimeLine_Find(0);
  t->ClearMoment(20);  // no moment has that time
  EXPECT_EQ(t->Count(), 3);
  t->ClearMoment(10);
  EXPECT_EQ(t->times, (std::vector<int32_t>{30, 50}));
  EXPECT_EQ(ActionOf(t, 0), 2);
  EXPECT_EQ(ActionOf(t, 1), 3);
  t->SetMomentScript(50, 9);
  t->ClearMoment(50);  // a script reference is just dropped
  EXPECT_EQ(t->times, (std::vector<int32_t>{30}));
  t->Clear();
  EXPECT_EQ(t->Count(), 0);
  EXPECT_EQ(t->GetAction(0), 0u);
  EXPECT_EQ(t->GetTime(0), 0);
}

TEST_F(Timelines, SearchesCompareTimesWithThePosition) {
  ASSERT_TRUE(Load({Line("tl", {{10, 1}, {50, 2}}), Line("empty", {})}));
  const CTimeLine* t = TimeLine_Find(0);
  struct Case {
    double position;
    int32_t first;
    int32_t last;
  };
  for (const Case& c : {Case{9.9, 0, -1}, Case{10, 0, 0}, Case{10.5, 1, 0}, Case{50, 1, 1}, Case{50.5, 2, 1}}) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(t->FirstMomentAtOrAfter(c.position), c.first);
    EXPECT_EQ(t->LastMomentAtOrBefore(c.position), c.last);
  }
  const CTimeLine* empty = TimeLine_Find(1);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Count(), 0);
  EXPECT_EQ(empty->FirstMomentAtOrAfter(3.0), 0);
  EXPECT_EQ(empty->LastMomentAtOrBefore(3.0), -1);
  EXPECT_EQ(t->GetTime(1), 50);
  EXPECT_EQ(t->GetAction(-1), 0u);
}

TEST_F(Timelines, DeletingRenumbersLaterTimelinesAndLeavesAnEmptyEntry) {
  ASSERT_TRUE(Load({Line("a", {{1, 1}}), Line("b", {{2, 2}}), Line("c", {{3, 3}})}));
  EXPECT_TRUE(TimeLine_Delete(0));
  EXPECT_STREQ(TimeLine_GetName(0), "b");
  EXPECT_STREQ(TimeLine_GetName(1), "c");
  EXPECT_EQ(ActionOf(TimeLine_Find(1), 0), 3);
  EXPECT_STREQ(TimeLine_GetName(2), "<undefined>");
  EXPECT_EQ(TimeLine_FindIndex("c"), 1);
  EXPECT_EQ(TimeLine_FindIndex("a"), -1);
  EXPECT_EQ(TimeLine_Length(), 3);
  EXPECT_EQ(TimeLine_CountExisting(), 2);
  EXPECT_FALSE(TimeLine_Delete(2));
  EXPECT_FALSE(TimeLine_Delete(3));
  EXPECT_FALSE(TimeLine_Delete(-1));
  EXPECT_EQ(TimeLine_CountExisting(), 2);
  EXPECT_EQ(TimeLine_Add(), 3);
  EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
  EXPECT_EQ(TimeLine_Find(3)->Count(), 0);
  EXPECT_EQ(TimeLine_FindIndex("__newtimeline3"), 3);
  EXPECT_TRUE(TimeLine_Delete(1));  // a name the table made moves down with its timeline
  EXPECT_STREQ(TimeLine_GetName(2), "__newtimeline3");
  EXPECT_FALSE(TimeLine_Exists(3));
}

TEST_F(Timelines, AnOffsetOfZeroLeavesAnUnnamedHole) {
  ASSERT_TRUE(Load({Line("a", {{1, 1}}), Line("gone", {}, false), Line("c", {})}));
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_EQ(TimeLine_Find(1), nullptr);
  EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
  EXPECT_EQ(TimeLine_FindIndex("gone"), -1);
  EXPECT_EQ(TimeLine_Length(), 3);
  EXPECT_EQ(TimeLine_CountExisting(), 2);
  g_EventType = 3;
  EXPECT_TRUE(TimeLine_PrepareAll());
  EXPECT_EQ(g_EventType, 3);
}

TEST_F(Timelines, BrokenChunksAreRefusedWithAnEmptyTable) {
  struct Case {
    const char* what;
    std::function<void(objtbytes::Payload&)> damage;
  };
  const std::vector<Case> cases = {
      {"count past the chunk", [](objtbytes::Payload& p) { p.bytes.Set32(p.offset, 100); }},
      {"moments past the chunk", [](objtbytes::Payload& p) { p.bytes.Set32(p.bytes.Get32(p.offset + 4) + 4, 900); }},
      {"action list past the chunk", [](objtbytes::Payload& p) {
         p.bytes.Set32(p.bytes.Get32(p.offset + 4) + 12, p.offset + p.size - 2);
       }},
      {"name outside the file", [](objtbytes::Payload& p) { p.bytes.Set32(p.bytes.Get32(p.offset + 4), 1u << 30); }},
      {"code outside the compiled functions", [](objtbytes::Payload& p) {
         p.bytes.Set32(p.offset + p.size - 4, 1000);
       }},
      {"chunk cut short", [](objtbytes::Payload& p) { p.size = 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    payload = objtbytes::Timelines({Line("a", {{1, 1}, {4, 2}})});
    c.damage(payload);
    quiet.lines = 0;
    EXPECT_FALSE(TMLN_Load(payload.bytes.b.data(), payload.bytes.Size(), payload.offset, payload.size));
    EXPECT_EQ(TimeLine_Length(), 0);
    EXPECT_EQ(quiet.lines, 1);
  }
}

}  // namespace
