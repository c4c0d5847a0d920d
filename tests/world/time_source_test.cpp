// Time sources on an injected clock: periods, expiry, repetitions, the state rules over trees,
// and the Time built-ins' results, messages and raised errors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/lib/array_support.h"
#include "engine/platform/console_capture.h"
#include "engine/world/time_builtins.h"
#include "engine/world/time_source.h"
#include "tests/core/script_values.h"

namespace {

using objtest::Blank;
using objtest::Num;
using objtest::Str;

// What the probe callback saw, and what it does while it runs.
std::vector<std::string> s_Calls;
std::function<void(int argc, RValue* args)> s_During;

std::string Describe(const RValue& v) {
  if (RValueKindOf(&v) == RVK_STRING) return objtest::Text(v);
  if (RValueKindOf(&v) == RVK_NUMBER) return std::to_string(static_cast<int64_t>(v.val));
  return "?";
}

void F_Probe(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (s_During) s_During(argc, args);
  std::string line;
  for (int i = 0; i < argc; ++i) line += (i ? "," : "") + Describe(args[i]);
  s_Calls.push_back(line);
}

class TimeSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_Free();
    TimeFunctions_Register();
    probe = Function_Add("ts_probe", F_Probe, -1);
    s_Calls.clear();
    s_During = nullptr;
  }
  void TearDown() override {
    s_During = nullptr;
    TimeSource_ResetAll();
    Function_Free();
  }

  static RValue Call(const char* name, std::vector<RValue> args) {
    const int32_t index = Function_FindBuiltIn(name);
    EXPECT_GE(index, 0) << name;
    RValue result = Blank();
    Function_CallByIndex(index, result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    for (RValue& a : args) RValueDestroy(&a);
    return result;
  }
  // A number answer; undefined reads as NaN.
  static void Do(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    RValueDestroy(&r);
  }
  static double Real(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    double d = std::nan("");
    if (RValueKindOf(&r) == RVK_NUMBER) d = r.val;
    else if (RValueKindOf(&r) == RVK_BOOL) d = r.val;
    RValueDestroy(&r);
    return d;
  }
  static bool Undefined(const char* name, int32_t id) {
    RValue r = Call(name, {Num(id)});
    const bool u = RValueKindOf(&r) == RVK_UNDEFINED;
    RValueDestroy(&r);
    return u;
  }
  static bool Exists(int32_t id) { return Real("time_source_exists", {Num(id)}) == 1.0; }
  RValue Callback() const { return Num(probe); }
  // time_source_create(parent, period, units, probe, [tag], reps, expiry)
  int32_t Create(int32_t parent, double period, int32_t units, int64_t reps = 1, int32_t expiry = 1,
                 const char* tag = "t") {
    RValue array = Blank();
    RefDynamicArrayOfRValue* a = array_support::NewResultArray(array);
    array_support::SetLengthChecked(a, 1);
    RValueInitString(&a->items[0], tag);
    return static_cast<int32_t>(Real("time_source_create", {Num(parent), Num(period), Num(units), Callback(), array,
                                                           Num(static_cast<double>(reps)), Num(expiry)}));
  }
  static void Start(int32_t id) { Do("time_source_start", {Num(id)}); }
  static CConfigurableTimeSource* Source(int32_t id) {
    CTimeSource* s = TimeSource_Find(id);
    return s && s->Configurable() ? static_cast<CConfigurableTimeSource*>(s) : nullptr;
  }
  // One frame: real time to roots 0 and 2, the game delta to root 1, then the update.
  static void Frame(int64_t us) {
    TimeSource_AdvanceRoots(us);
    TimeSource_UpdateRoots(us);
  }

  int32_t probe = -1;
};

TEST_F(TimeSourceTest, FramePeriodsAreWholeAndAtLeastOneWithTheirWarnings) {
  struct Case {
    double period;
    int64_t stored;
    const char* warning;
  } cases[] = {
      {1, 1, nullptr},
      {2.5, 2, "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n"},
      {0, 1, "Warning: Frame-based time source period was too low and will be clipped (min: 1).\n"},
  };
  for (const Case& c : cases) {
    ConsoleCapture debug(&g_DebugConsole);
    const int32_t id = Create(1, c.period, TS_FRAMES, -1);
    ASSERT_NE(Source(id), nullptr);
    EXPECT_EQ(Source(id)->PeriodRaw(), c.stored) << c.period;
    EXPECT_EQ(debug.lines().size(), c.warning ? 1u : 0u) << c.period;
    if (c.warning && !debug.lines().empty()) {
      EXPECT_EQ(debug.lines()[0], c.warning);
    }
    Do("time_source_destroy", {Num(id)});
  }
  // Period 1 fires in every pass while active, period 2 every second pass.
  const int32_t one = Create(1, 1, TS_FRAMES, -1, 1, "one");
  const int32_t two = Create(1, 2, TS_FRAMES, -1, 1, "two");
  Start(one);
  Start(two);
  for (int i = 0; i < 4; ++i) Frame(16666);
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"one", "one", "two", "one", "one", "two"}));
}

TEST_F(TimeSourceTest, SecondsCarryOnlyTheRemainderAndExpiryTypesDecideNearTheEnd) {
  const int32_t half = Create(1, 0.5, TS_SECONDS, -1);
  Start(half);
  Frame(1200000);
  EXPECT_EQ(s_Calls.size(), 1u);
  EXPECT_EQ(Source(half)->Elapsed(), 200000);

  // 0.1 s left in a 0.9 s frame: nearer to this frame than the next.
  struct Case {
    int32_t expiry;
    size_t firedAfterFirst;
    int64_t elapsed;
    size_t firedAfterSecond;  // expiry 0: 0.2 s left of 0.9 s fires again
  } cases[] = {{0, 1, -100000, 2}, {1, 0, 900000, 1}};
  for (const Case& c : cases) {
    s_Calls.clear();
    const int32_t id = Create(1, 1.0, TS_SECONDS, -1, c.expiry);
    Start(id);
    Do("time_source_stop", {Num(half)});
    Frame(900000);
    EXPECT_EQ(s_Calls.size(), c.firedAfterFirst) << c.expiry;
    EXPECT_EQ(Source(id)->Elapsed(), c.elapsed) << c.expiry;
    Frame(900000);
    EXPECT_EQ(s_Calls.size(), c.firedAfterSecond) << c.expiry;
    Do("time_source_destroy", {Num(id)});
  }
}

TEST_F(TimeSourceTest, RepetitionsForeverAndTheLastCallbackSeesItselfStopped) {
  const int32_t forever = Create(1, 1, TS_FRAMES, -1);
  Start(forever);
  for (int i = 0; i < 5; ++i) Frame(1000);
  EXPECT_EQ(Source(forever)->RepsRemaining(), -1);
  EXPECT_EQ(Real("time_source_get_reps_completed", {Num(forever)}), 5);
  EXPECT_TRUE(Undefined("time_source_get_reps_remaining", forever));
  Do("time_source_destroy", {Num(forever)});

  const int32_t three = Create(1, 1, TS_FRAMES, 3);
  std::vector<std::string> seen;
  s_During = [&](int, RValue*) {
    seen.push_back(std::to_string(static_cast<int>(Real("time_source_get_state", {Num(three)}))) + "/" +
                   std::to_string(static_cast<int>(Real("time_source_get_reps_remaining", {Num(three)}))) + "/" +
                   std::to_string(static_cast<int>(Real("time_source_get_reps_completed", {Num(three)}))) + "/" +
                   std::to_string(Real("time_source_get_time_remaining", {Num(three)})));
  };
  Start(three);
  for (int i = 0; i < 5; ++i) Frame(1000);
  EXPECT_EQ(seen, (std::vector<std::string>{"1/2/1/1.000000", "1/1/2/1.000000", "3/0/3/0.000000"}));
}

TEST_F(TimeSourceTest, PauseResumeAndStartFollowTheTree) {
  const int32_t a = Create(1, 1, TS_FRAMES, -1, 1, "a");
  const int32_t b = Create(a, 1, TS_FRAMES, -1, 1, "b");
  const int32_t c = Create(1, 1, TS_FRAMES, -1, 1, "c");
  EXPECT_EQ(a, 3);  // the first source made by scripts
  Start(a);
  Start(c);
  Do("time_source_pause", {Num(c)});  // paused on its own
  Do("time_source_pause", {Num(1)});
  EXPECT_EQ(Real("time_source_get_state", {Num(1)}), TS_PAUSED);
  EXPECT_EQ(Real("time_source_get_state", {Num(a)}), TS_PAUSED);
  EXPECT_EQ(Real("time_source_get_state", {Num(b)}), TS_PAUSED);
  Frame(1000);
  EXPECT_TRUE(s_Calls.empty());
  Do("time_source_resume", {Num(1)});
  EXPECT_EQ(Real("time_source_get_state", {Num(c)}), TS_ACTIVE);
  Frame(1000);
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"a", "b", "c"}));  // a parent before its children, in tree order

  // Made under a paused parent: initial; once started it runs although the parent stays paused.
  Do("time_source_pause", {Num(a)});
  const int32_t d = Create(a, 1, TS_FRAMES, -1, 1, "d");
  EXPECT_EQ(Real("time_source_get_state", {Num(d)}), TS_INITIAL);
  Start(d);
  s_Calls.clear();
  Frame(1000);
  EXPECT_EQ(s_Calls, (std::vector<std::string>{"d", "c"}));
}

TEST_F(TimeSourceTest, DeletingASourceDeletesItsSubtree) {
  const int32_t a = Create(0, 1, TS_FRAMES);
  const int32_t b = Create(a, 1, TS_FRAMES);
  const int32_t c = Create(b, 1, TS_FRAMES);
  EXPECT_EQ(TimeSource_Count(), 3);
  {
    ConsoleCapture debug(&g_DebugConsole);
    Do("time_source_destroy", {Num(a)});
    ASSERT_EQ(debug.lines().size(), 1u);
    EXPECT_EQ(debug.lines()[0], "Error: Cannot destroy the time source (index 3) until its children have been destroyed\n");
  }
  Do("time_source_destroy", {Num(a), Num(1)});
  EXPECT_FALSE(Exists(a));
  EXPECT_FALSE(Exists(b));
  EXPECT_FALSE(Exists(c));
  EXPECT_EQ(TimeSource_Count(), 0);
}

TEST_F(TimeSourceTest, BuiltInRootsAnswerAsTheyMay) {
  const int32_t later = static_cast<int32_t>(Real("call_later", {Num(1), Num(TS_FRAMES), Callback()}));
  EXPECT_TRUE(Exists(0));
  EXPECT_TRUE(Exists(1));
  EXPECT_FALSE(Exists(2));
  EXPECT_FALSE(Exists(later));
  const int32_t g = Create(0, 1, TS_SECONDS);
  EXPECT_EQ(Real("time_source_get_parent", {Num(g)}), 0);
  EXPECT_TRUE(Undefined("time_source_get_parent", 0));
  EXPECT_TRUE(Undefined("time_source_get_parent", 1));
  EXPECT_EQ(Real("time_source_get_state", {Num(1)}), TS_ACTIVE);
  EXPECT_TRUE(Undefined("time_source_get_state", 0));

  struct Case {
    const char* name;
    int32_t id;
    const char* line;
  } cases[] = {
      {"time_source_destroy", 1, "Error: Cannot destroy a built-in time source\n"},
      {"time_source_stop", 1, "Error: Cannot stop a built-in time source\n"},
      {"time_source_reset", 0, "Error: Cannot reset a built-in time source\n"},
      {"time_source_pause", 0, "Error: Cannot change the state of a stateless built-in time source\n"},
      {"time_source_start", 99, "Error: Index 99 does not correspond to an existing time source\n"},
      {"call_cancel", 2, "Error: Cannot destroy a built-in time source\n"},
  };
  for (const Case& c : cases) {
    ConsoleCapture debug(&g_DebugConsole);
    Do(c.name, {Num(c.id)});
    ASSERT_EQ(debug.lines().size(), 1u) << c.name;
    EXPECT_EQ(debug.lines()[0], c.line) << c.name;
  }

  // With the tree flag every source under the game time source goes; the root stays.
  const int32_t a = Create(1, 1, TS_FRAMES);
  const int32_t b = Create(a, 1, TS_FRAMES);
  Do("time_source_destroy", {Num(1), Num(1)});
  EXPECT_TRUE(Exists(1));
  EXPECT_FALSE(Exists(a));
  EXPECT_FALSE(Exists(b));
  EXPECT_TRUE(Exists(g));

  EXPECT_EQ(Real("time_bpm_to_seconds", {Num(120)}), 0.5);
  EXPECT_EQ(Real("time_seconds_to_bpm", {Num(0.5)}), 120);
  EXPECT_TRUE(std::isinf(Real("time_bpm_to_seconds", {Num(0)})));
  EXPECT_TRUE(std::isinf(Real("time_bpm_to_seconds", {Num(-3)})));
}

TEST_F(TimeSourceTest, ReconfigureReturnsARunningSourceToItsInitialState) {
  const int32_t a = Create(1, 1, TS_FRAMES, -1);
  Start(a);
  Frame(1000);
  Do("time_source_reconfigure", {Num(a), Num(3), Num(TS_FRAMES), Callback()});
  EXPECT_EQ(Real("time_source_get_state", {Num(a)}), TS_INITIAL);
  EXPECT_EQ(Real("time_source_get_period", {Num(a)}), 3);
  EXPECT_EQ(Real("time_source_get_reps_completed", {Num(a)}), 0);
  s_Calls.clear();
  Frame(1000);
  EXPECT_TRUE(s_Calls.empty());
}

TEST_F(TimeSourceTest, MisuseRaisesAndChangesNothing) {
  const int32_t a = Create(1, 2, TS_FRAMES);
  struct Case {
    const char* name;
    std::vector<double> args;  // the probe is appended after three numbers when wanted
    bool withCallback;
    const char* raised;
  } cases[] = {
      {"time_source_destroy", {}, false, "time_source_destroy: 1-2 arguments are required"},
      {"call_later", {1, 1}, false, "call_later: 3-4 arguments are required"},
      {"time_source_create", {1, 1, 1}, false, "time_source_create: 4-7 arguments are required"},
      {"time_source_create", {1, 1, 2}, true, "Illegal time source unit type: 2"},
      {"time_source_create", {1, 1, 1}, true, "Illegal time source repetition value: 0"},
      {"time_source_reconfigure", {static_cast<double>(a), 1, 1}, true, "Illegal time source expiry type: 5"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(Num(d));
    if (c.withCallback) args.push_back(Callback());
    if (n == 4) {
      args.push_back(Blank());  // an undefined argument array is refused before the repetitions
      args.back() = Blank();
    }
    if (n == 5) {
      RValue array = Blank();
      array_support::NewResultArray(array);
      args.push_back(array);
      args.push_back(Num(1));
      args.push_back(Num(5));
    }
    ++n;
    const std::string raised = objtest::RaisedBy([&] { Do(c.name, args); });
    if (n != 5) {
      EXPECT_EQ(raised, c.raised) << c.name;
    } else {
      EXPECT_EQ(raised, "Time source callback arguments must be an array");
    }
  }
  EXPECT_EQ(Real("time_source_get_period", {Num(a)}), 2);  // the refused reconfiguration changed nothing
  EXPECT_EQ(TimeSource_Count(), 1);
}

TEST_F(TimeSourceTest, DestroyedInsideItsOwnCallbackGoesWhenTheCallReturns) {
  const int32_t a = Create(1, 1, TS_FRAMES, -1);
  bool existedInside = true;
  int64_t countInside = -1;
  s_During = [&](int, RValue*) {
    Do("time_source_destroy", {Num(a)});
    existedInside = Exists(a);
    countInside = TimeSource_Count();
  };
  Start(a);
  Frame(1000);
  EXPECT_FALSE(existedInside);
  EXPECT_EQ(countInside, 1);
  EXPECT_EQ(TimeSource_Count(), 0);
}

TEST_F(TimeSourceTest, ACallbackThatReconfiguresAndDestroysItsSourceKeepsItsArguments) {
  RValue array = Blank();
  RefDynamicArrayOfRValue* original = array_support::NewResultArray(array);
  array_support::SetLengthChecked(original, 1);
  RValueInitString(&original->items[0], "a long argument that lives in its own heap block");
  const int32_t a = static_cast<int32_t>(
      Real("time_source_create", {Num(1), Num(1), Num(TS_FRAMES), Callback(), array, Num(-1)}));
  // The source's copy is now the text's only holder.
  RValueDestroy(&original->items[0]);
  RValueFromReal(&original->items[0], 0);
  std::string after;
  bool done = false;
  s_During = [&](int argc, RValue* args) {
    if (done) return;
    done = true;
    RValue fresh = Blank();
    RefDynamicArrayOfRValue* arr = array_support::NewResultArray(fresh);
    array_support::SetLengthChecked(arr, 1);
    RValueInitString(&arr->items[0], "replacement");
    Do("time_source_reconfigure", {Num(a), Num(1), Num(TS_FRAMES), Callback(), fresh});
    Do("time_source_destroy", {Num(a)});
    after = argc == 1 ? objtest::Text(args[0]) : "";
  };
  Start(a);
  Frame(1000);
  EXPECT_EQ(after, "a long argument that lives in its own heap block");
  ASSERT_EQ(s_Calls.size(), 1u);
  EXPECT_EQ(s_Calls[0], "a long argument that lives in its own heap block");
  EXPECT_FALSE(Exists(a));
  EXPECT_EQ(TimeSource_Count(), 0);
}

TEST_F(TimeSourceTest, DeferredCallsRunOnRealTimeOnceOrInALoopUntilCancelled) {
  const int32_t once = static_cast<int32_t>(Real("call_later", {Num(0.5), Num(TS_SECONDS), Callback()}));
  const int32_t loop = static_cast<int32_t>(Real("call_later", {Num(1), Num(TS_FRAMES), Callback(), Num(1)}));
  Do("time_source_pause", {Num(1)});  // game time does not hold them up
  Frame(300000);
  EXPECT_EQ(s_Calls.size(), 1u);  // the loop
  Frame(300000);
  EXPECT_EQ(s_Calls.size(), 3u);  // both
  EXPECT_EQ(TimeSource_Count(), 1);  // the one-shot went after its call
  {
    ConsoleCapture debug(&g_DebugConsole);
    Do("call_cancel", {Num(once)});
    ASSERT_EQ(debug.lines().size(), 1u);
  }
  Do("call_cancel", {Num(loop)});
  Frame(300000);
  EXPECT_EQ(s_Calls.size(), 3u);
  EXPECT_EQ(TimeSource_Count(), 0);
}

}  // namespace
