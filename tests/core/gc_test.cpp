// Collector: reachability, generations and promotion, dispose methods, incremental marking
// with the write barrier, collection requests, statistics and errors during a sweep.
#include "engine/core/gc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/gc_internal.h"
#include "engine/core/property.h"
#include "engine/core/weak_ref.h"
#include "tests/core/gc_world.h"

namespace {

using gctest::Alive;
using gctest::Id;
using gctest::LiveTags;
using gctest::ReachableTags;

using Tags = std::set<int32_t>;

std::string g_Output;
void CaptureOutput(const char* text) { g_Output += text; }

class Collector : public gctest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    g_Output.clear();
    saved_ = g_MemoryOutput;
    g_MemoryOutput = CaptureOutput;
  }
  void TearDown() override {
    World::TearDown();
    g_MemoryOutput = saved_;
  }

 private:
  MemoryOutputFn saved_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// Reachability

class CollectGeneration : public Collector, public ::testing::WithParamInterface<int32_t> {};

// global.keep -> 1 <-> 2 (a cycle), 1.list -> array 3 [4, "text"]; 5 <-> 6 and 7 alone are
// unreachable, 8 only through 6; a weak reference kept by the global object points at 7.
TEST_P(CollectGeneration, FreesUnreachableGraphsAndKeepsWhatTheGlobalObjectReaches) {
  KXObjectBase* o[9] = {};
  for (int32_t t = 1; t <= 8; ++t)
    if (t != 3) o[t] = Make(t);
  Link(global, "keep", o[1]);
  Link(o[1], "peer", o[2]);
  Link(o[2], "peer", o[1]);
  RValue text{};
  RValueInitString(&text, "text");
  LinkArray(o[1], "list", MakeArray(3, {StructValue(o[4]), text}));
  RValueDestroy(&text);
  Link(o[5], "peer", o[6]);
  Link(o[6], "peer", o[5]);
  Link(o[6], "child", o[8]);
  auto* weak = new CWeakRef();
  weak->SetTarget(o[7]);
  KXObjectBase::AddWeakRef(o[7], weak);
  Link(global, "weak", weak);

  GC_Collect(GetParam());

  EXPECT_EQ(LiveTags(), (Tags{1, 2, 3, 4}));
  EXPECT_EQ(weak->target, nullptr) << "a weak reference keeps nothing alive";
  EXPECT_TRUE(Alive(weak));
  EXPECT_FALSE(GC_IsMarking());
}

INSTANTIATE_TEST_SUITE_P(EveryGeneration, CollectGeneration, ::testing::Values(0, 1, 2, 3, 4));

TEST_F(Collector, RootContainerMembersAndFixedRootsSurvive) {
  KXObjectBase* rooted = Make(1);
  GC_AddRootObject(rooted);
  static KXObjectBase* s_fixed;
  s_fixed = Make(2);
  GC_SetFixedRoots([](KXObjectBase** out) {
    out[0] = s_fixed;
    return 1;
  });
  Make(3);
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
    GC_Collect(g);
    EXPECT_EQ(LiveTags(), (Tags{1, 2})) << "generation " << g;
  }
  GC_RemoveRootObject(rooted);
  GC_SetFixedRoots(nullptr);
  GC_Collect(4);
  EXPECT_EQ(LiveTags(), Tags{});
}

// ---------------------------------------------------------------------------------------
// Generations

struct PromotionCase {
  int32_t collected;
  int32_t after[GC_GENERATION_COUNT];  // generation of a survivor born in 0, 1, 2, 3, 4
};

class Promotion : public Collector, public ::testing::WithParamInterface<PromotionCase> {};

TEST_P(Promotion, SurvivorsOfTheYoungGenerationsMoveUpOne) {
  const PromotionCase& c = GetParam();
  KXObjectBase* o[GC_GENERATION_COUNT];
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
    o[g] = Make(g, g);
    Link(global, ("keep" + std::to_string(g)).c_str(), o[g]);
  }
  GC_Collect(c.collected);
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
    EXPECT_EQ(o[g]->generation, c.after[g]) << "born in " << g;
    ASSERT_TRUE(Alive(o[g]));
    int32_t lo, hi;
    GC_GetGenerationSlotRange(o[g]->generation, &lo, &hi);
    EXPECT_GE(o[g]->gcSlot, lo);
    EXPECT_LE(o[g]->gcSlot, hi);
  }
}

INSTANTIATE_TEST_SUITE_P(Generations, Promotion,
                         ::testing::Values(PromotionCase{0, {0, 1, 2, 3, 4}},
                                           PromotionCase{1, {0, 1, 2, 3, 4}},
                                           PromotionCase{2, {1, 1, 2, 3, 4}},
                                           PromotionCase{3, {1, 2, 2, 3, 4}},
                                           PromotionCase{4, {1, 2, 3, 3, 4}}));

TEST_F(Collector, PromotionMovesTheRememberedSetUpAndCompactsTheTable) {
  KXObjectBase* keep = Make(1);
  Link(global, "keep", keep);
  for (int32_t t = 2; t < 40; ++t) Make(t);  // garbage between the survivors
  Link(global, "last", Make(40));
  PtrHashMap* young = GC_GenerationSet(0);
  ASSERT_NE(PtrHashMap_Find(young, reinterpret_cast<uint64_t>(keep), Hash_ObjectPointer(keep)), nullptr);
  int32_t first = 0x7FFFFFFF, last = -1;
  for (int32_t g = 0; g <= 2; ++g) {
    int32_t lo, hi;
    GC_GetGenerationSlotRange(g, &lo, &hi);
    if (lo < first) first = lo;
    if (hi > last) last = hi;
  }

  GC_Collect(2);

  EXPECT_EQ(LiveTags(), (Tags{1, 40}));
  EXPECT_EQ(GC_GenerationSet(0)->count, 0);
  PtrHashMap* older = GC_GenerationSet(1);
  EXPECT_NE(PtrHashMap_Find(older, reinterpret_cast<uint64_t>(keep), Hash_ObjectPointer(keep)), nullptr);
  int32_t end = first;  // the survivors now fill the front of the old range without gaps
  while (end <= last && GCObjectSlots_Get(end)) ++end;
  for (int32_t slot = end; slot <= last; ++slot) EXPECT_EQ(GCObjectSlots_Get(slot), nullptr) << slot;
  for (int32_t slot = first; slot < end; ++slot) EXPECT_EQ(GCObjectSlots_Get(slot)->gcSlot, slot);
  GC_Collect(1);
  EXPECT_EQ(LiveTags(), (Tags{1, 40})) << "still found through generation 1's set";
}

TEST_F(Collector, LoadTimeObjectsAreFreedOnlyByAFullCollection) {
  Make(1, GC_GENERATION_COUNT - 1);
  for (int32_t g = 0; g < GC_GENERATION_COUNT - 1; ++g) {
    GC_Collect(g);
    EXPECT_EQ(LiveTags(), Tags{1}) << "generation " << g;
  }
  GC_Collect(GC_GENERATION_COUNT - 1);
  EXPECT_EQ(LiveTags(), Tags{});
}

TEST_F(Collector, AStructOnceStoredIntoAnOlderObjectStaysARootOfItsOwnGeneration) {
  KXObjectBase* s = Make(1);
  Link(global, "held", s);
  Unlink(global, "held");
  GC_Collect(0);
  EXPECT_EQ(LiveTags(), Tags{1}) << "still in generation 0's set";
  GC_Collect(1);
  EXPECT_EQ(LiveTags(), Tags{});
}

// ---------------------------------------------------------------------------------------
// Write owners

struct OwnerCase {
  const char* name;
  bool enabledAtPush;  // the collector's state when the inner owner is pushed
  bool enabledAtPop;   // and when it is popped
};

class WriteOwners : public Collector, public ::testing::WithParamInterface<OwnerCase> {};

// Compiled code pushes and pops in pairs; a script may turn the collector off in between.
TEST_P(WriteOwners, PushesAndPopsBalanceWhateverTheCollectorsState) {
  const OwnerCase& c = GetParam();
  KXObjectBase* old = Make(1, 2);
  Link(global, "old", old);
  KXObjectBase* inner = Make(2);
  KXObjectBase* const bottom = GCRootStack_Top();

  GC_PushWriteOwner(old);
  GC_SetEnabled(c.enabledAtPush);
  GC_PushWriteOwner(inner);
  GC_SetEnabled(c.enabledAtPop);
  GC_PopWriteOwner();
  GC_SetEnabled(true);
  EXPECT_EQ(GCRootStack_Top(), old);

  // A store through a value copy is recorded against the top: the young struct is found
  // from the old one's generation by a young collection.
  KXObjectBase* young = Make(3);
  RValue value = StructValue(young);
  RValueAssign(old->GetVariableSlot(Id("child")), &value);
  GC_PopWriteOwner();
  EXPECT_EQ(GCRootStack_Top(), bottom);
  GC_Collect(0);
  EXPECT_TRUE(Alive(young));
  EXPECT_EQ(LiveTags(), (Tags{1, 3}));
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteOwners,
                         ::testing::Values(OwnerCase{"On", true, true}, OwnerCase{"OffAtPop", true, false},
                                           OwnerCase{"OffAtPush", false, true},
                                           OwnerCase{"Off", false, false}),
                         [](const ::testing::TestParamInfo<OwnerCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------
// Property accessors

RValue* TagGetter(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  RValueAssignReal(result, gctest::TagOf(self));
  return result;
}

struct BoundCase {
  const char* name;
  bool arrayBound;             // arrays are deleted when freed, structs recycled
  int32_t accessorGeneration;  // an older accessor reaches its young object through the sets
};

class BoundAccessor : public Collector, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(BoundAccessor, KeepsItsBoundObjectAlive) {
  const BoundCase& c = GetParam();
  KXObjectBase* bound = c.arrayBound ? static_cast<KXObjectBase*>(MakeArray(7, {})) : Make(7);
  GC_SetAllocGeneration(c.accessorGeneration);
  KXObjectBase* accessor = Property_Create(bound, TagGetter, nullptr);
  GC_SetAllocGeneration(0);
  Link(global, "accessor", accessor);

  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
    GC_Collect(g);
    RValue read{};
    read.kind = RVK_UNDEFINED;
    ASSERT_TRUE(Property_Get(accessor, nullptr, &read, static_cast<int32_t>(0x80000000u)));
    EXPECT_EQ(read.val, 7) << "read for the bound object, generation " << g;
    EXPECT_TRUE(Alive(bound)) << "generation " << g;
  }
  Unlink(global, "accessor");
  GC_Collect(GC_GENERATION_COUNT - 1);
  EXPECT_EQ(LiveTags(), Tags{}) << "both go once nothing holds the accessor";
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundAccessor,
                         ::testing::Values(BoundCase{"Struct", false, 0}, BoundCase{"Array", true, 0},
                                           BoundCase{"OlderAccessor", false, GC_GENERATION_COUNT - 1}),
                         [](const ::testing::TestParamInfo<BoundCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------
// Dispose methods

int g_DisposeCalls = 0;
KXObjectBase* g_DisposedSelf = nullptr;
KXObjectBase* g_Resurrect = nullptr;  // where the dispose method stores its self, when set

void CountingDispose(KXObjectBase* self, RValue* method) {
  ++g_DisposeCalls;
  g_DisposedSelf = self;
  EXPECT_EQ(RValueKindOf(method), RVK_STRUCT);
  if (g_Resurrect) g_Resurrect->AddObject("again", self, 0);
}

class Dispose : public Collector {
 protected:
  void SetUp() override {
    Collector::SetUp();
    g_DisposeCalls = 0;
    g_DisposedSelf = nullptr;
    g_Resurrect = nullptr;
    g_RunnerRunning = true;  // dispose methods are looked up only while the game runs
    GC_SetDisposeCaller(CountingDispose);
  }
  KXObjectBase* WithDispose(int32_t tag) {
    KXObjectBase* o = Make(tag);
    Link(o, "@@Dispose@@", new CScriptRef());
    return o;
  }
};

TEST_F(Dispose, RunsOnceAndTheCollectionFreesNothingUntilTheNext) {
  KXObjectBase* o = WithDispose(1);
  Make(2);  // other garbage waits too
  GC_Collect(0);
  EXPECT_EQ(g_DisposeCalls, 1);
  EXPECT_EQ(g_DisposedSelf, o);
  EXPECT_EQ(LiveTags(), (Tags{1, 2})) << "that collection frees nothing";
  EXPECT_TRUE(o->objFlags & OBJFLAG_DISPOSED);
  GC_Collect(0);
  EXPECT_EQ(g_DisposeCalls, 1);
  EXPECT_EQ(LiveTags(), Tags{});
}

TEST_F(Dispose, AnObjectMadeReachableAgainSurvivesAndIsDisposedAgainWhenItDies) {
  KXObjectBase* o = WithDispose(1);
  g_Resurrect = global;
  GC_Collect(0);
  g_Resurrect = nullptr;
  GC_Collect(0);
  EXPECT_EQ(LiveTags(), Tags{1});
  EXPECT_FALSE(o->objFlags & OBJFLAG_DISPOSED) << "cleared when it was marked";
  Unlink(global, "again");
  GC_Collect(1);  // generation 1: the set of generation 0 no longer holds it alive
  EXPECT_EQ(g_DisposeCalls, 2);
  GC_Collect(1);
  EXPECT_EQ(LiveTags(), Tags{});
}

TEST_F(Dispose, NotLookedUpWhileTheGameIsNotRunning) {
  WithDispose(1);
  g_RunnerRunning = false;
  GC_Collect(0);
  EXPECT_EQ(g_DisposeCalls, 0);
  EXPECT_EQ(LiveTags(), Tags{});
}

int g_NativeCalls = 0;
void NativeDispose(RValue&, KXObjectBase* self, KXObjectBase* other, int argc, RValue*) {
  ++g_NativeCalls;
  EXPECT_EQ(self, other);
  EXPECT_EQ(argc, 0);
}

TEST_F(Dispose, TheDefaultCallerCallsTheMethodsNativeFunction) {
  GC_SetDisposeCaller(nullptr);
  g_NativeCalls = 0;
  KXObjectBase* o = Make(1);
  auto* method = new CScriptRef();
  method->builtin = NativeDispose;
  Link(o, "@@Dispose@@", method);
  GC_Collect(0);
  EXPECT_EQ(g_NativeCalls, 1);
  GC_Collect(0);
  EXPECT_EQ(LiveTags(), Tags{});
}

// ---------------------------------------------------------------------------------------
// Errors during a collection

void ThrowingNative(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) {
  Error_Raise("thrown while %s", "freeing");
}

TEST_F(Collector, AnExceptionFromAStructsDisposeMemberNeverLeavesTheSweep) {
  auto* method = new CScriptRef();
  method->builtin = ThrowingNative;
  Link(global, "method", method);
  for (int32_t t = 1; t <= 3; ++t) Link(Make(t), "dispose", method);
  EXPECT_NO_THROW(GC_Collect(0));
  EXPECT_EQ(LiveTags(), Tags{}) << "every object is freed all the same";
  GCStats stats;  // what raising the errors made is not counted: it was born after the marking
  GC_GetStats(&stats);
  EXPECT_EQ(stats.objectsCollected, 3);
  EXPECT_NE(g_Output.find("thrown while freeing"), std::string::npos) << g_Output;
}

void ThrowingDispose(KXObjectBase*, RValue*) { Error_Raise("dispose failed"); }

TEST_F(Dispose, AnExceptionFromADisposeMethodIsReportedAndTheObjectFreedNextTime) {
  GC_SetDisposeCaller(ThrowingDispose);
  WithDispose(1);
  EXPECT_NO_THROW(GC_Collect(0));
  EXPECT_NE(g_Output.find("dispose failed"), std::string::npos) << g_Output;
  EXPECT_NO_THROW(GC_Collect(0));
  EXPECT_EQ(LiveTags(), Tags{});
}

std::vector<KXObjectBase*> g_DisposeMemberSelves;
void RecordDisposeMember(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue*) {
  EXPECT_EQ(self, other);
  EXPECT_EQ(argc, 0);
  g_DisposeMemberSelves.push_back(self);
  RValueSetString(&result, "discarded");  // the sweep releases it, or the leak check sees it
}

// The method sits between the two structs in the table: whichever way slots are handed out,
// one struct is swept after it.
TEST_F(Collector, ADeadStructsDisposeMemberMayBeAMethodThatDiesWithIt) {
  g_DisposeMemberSelves.clear();
  KXObjectBase* first = Make(1);
  auto* method = new CScriptRef();
  method->builtin = RecordDisposeMember;
  KXObjectBase* second = Make(2);
  const int32_t methodSlot = method->gcSlot;
  ASSERT_EQ(first->gcSlot < methodSlot, methodSlot < second->gcSlot);
  Link(first, "dispose", method);
  Link(second, "dispose", method);

  GC_Collect(0);

  EXPECT_EQ(LiveTags(), Tags{});
  EXPECT_EQ(GCObjectSlots_Get(methodSlot), nullptr);
  std::sort(g_DisposeMemberSelves.begin(), g_DisposeMemberSelves.end());
  std::vector<KXObjectBase*> expected{first, second};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(g_DisposeMemberSelves, expected) << "each dead struct's dispose, once";
}

TEST_F(Collector, AnEntryInTheWrongSlotIsReportedAndFreed) {
  KXObjectBase* o = Make(1);
  const int32_t slot = o->gcSlot;
  o->gcSlot = slot + 1000;
  GC_Collect(0);
  EXPECT_EQ(g_Output, "Entry in wrong slot - entry = " + std::to_string(slot + 1000) +
                          ", actual = " + std::to_string(slot) + "\n");
  EXPECT_EQ(GCObjectSlots_Get(slot), nullptr);
  EXPECT_EQ(LiveTags(), Tags{});
}

// ---------------------------------------------------------------------------------------
// Incremental marking

int64_t g_FakeTime = 0;
int64_t FakeClock() { return g_FakeTime += 10; }  // every reading takes 10 microseconds

class Incremental : public Collector {
 protected:
  void SetUp() override {
    Collector::SetUp();
    g_FakeTime = 0;
    GC_SetClock(FakeClock);
    GC_SetTargetFrameTime(100);
    KXObjectBase* previous = global;
    for (int32_t t = 0; t < kChain; ++t) {  // global.next -> 0 -> 1 -> ... marked in order
      chain[t] = Make(t);
      Link(previous, "next", chain[t]);
      previous = chain[t];
    }
  }
  static constexpr int32_t kChain = 2000;
  KXObjectBase* chain[kChain] = {};
};

TEST_F(Incremental, MarkingSpansSeveralStepsUnderTheBudget) {
  int32_t steps = 0;
  do {
    GC_Collect(-1);
    ++steps;
  } while (GC_IsMarking() && steps < 1000);
  EXPECT_GT(steps, 2);
  EXPECT_EQ(LiveTags().size(), static_cast<size_t>(kChain));
  GCStats stats;
  GC_GetStats(&stats);
  EXPECT_GE(stats.objectsTouched, kChain);
  EXPECT_GT(stats.traversalTime, 0) << "the time of every step adds up";
}

TEST_F(Incremental, AnObjectStoredIntoAMarkedObjectSurvivesTheCollection) {
  KXObjectBase* victim = Make(kChain);
  KXObjectBase* unguarded = Make(kChain + 1);
  KXObjectBase* tail = chain[kChain - 1];
  Link(tail, "victim", victim);
  Link(tail, "unguarded", unguarded);

  GC_Collect(-1);
  ASSERT_TRUE(GC_IsMarking());
  KXObjectBase* marked = chain[0];
  ASSERT_EQ(marked->markEpoch, GC_GetEpoch());
  ASSERT_NE(tail->markEpoch, GC_GetEpoch());

  // Both move from the unmarked tail to the marked head; only the first through the barrier.
  Link(marked, "victim", victim);
  Unlink(tail, "victim");
  RValue* raw = marked->GetVariableSlot(Id("unguarded"));
  raw->pObj = unguarded;
  raw->kind = RVK_STRUCT;
  Unlink(tail, "unguarded");
  KXObjectBase* newcomer = Make(kChain + 2);  // made while marking: outside the collected range

  while (GC_IsMarking()) GC_Collect(-1);

  EXPECT_TRUE(Alive(victim)) << "the write barrier queued it";
  EXPECT_FALSE(Alive(unguarded)) << "a store without the barrier is lost: the test can tell";
  EXPECT_TRUE(Alive(newcomer)) << "never freed by the collection it was made during";
  Unlink(marked, "unguarded");
  GC_Collect(0);
  EXPECT_FALSE(Alive(newcomer));
}

TEST_F(Incremental, ARequestedCollectionIsCompleteAndCoversGenerationsZeroToThree) {
  KXObjectBase* old = Make(kChain, 3);
  GC_RequestCollect();
  GC_Collect(-1);
  EXPECT_FALSE(GC_IsMarking()) << "not spread over steps";
  EXPECT_FALSE(Alive(old));
  GCStats stats;
  GC_GetStats(&stats);
  EXPECT_EQ(stats.generationCollected, 3);
}

TEST_F(Incremental, ARequestOrAForcedStepDropsUnfinishedMarking) {
  KXObjectBase* garbage = Make(kChain);
  GC_Collect(-1);
  ASSERT_TRUE(GC_IsMarking());
  GC_Collect(0);
  EXPECT_FALSE(GC_IsMarking());
  EXPECT_FALSE(Alive(garbage));
  EXPECT_EQ(LiveTags().size(), static_cast<size_t>(kChain));
}

// ---------------------------------------------------------------------------------------
// Settings and statistics

TEST_F(Collector, WithoutAutomaticCollectionOnlyRequestsAndCollectAllCollect) {
  Make(1);
  GC_SetAutoCollect(false);
  GC_Collect(-1);
  GC_Collect(0);
  EXPECT_EQ(LiveTags(), Tags{1});
  GC_CollectAll();
  EXPECT_EQ(LiveTags(), Tags{});
  EXPECT_FALSE(GC_GetAutoCollect()) << "restored after the collection";
  Make(2);
  GC_RequestCollect();
  GC_Collect(-1);
  EXPECT_EQ(LiveTags(), Tags{});
}

TEST_F(Collector, HeadlessTurnsAutomaticCollectionAndCollectAllOff) {
  Make(1);
  GC_SetHeadless(true);
  EXPECT_FALSE(GC_GetAutoCollect());
  GC_CollectAll();
  EXPECT_EQ(LiveTags(), Tags{1});
  GC_SetHeadless(false);
  GC_SetAutoCollect(true);
  GC_SetEnabled(false);
  GC_Collect(0);
  EXPECT_EQ(LiveTags(), Tags{1}) << "a disabled collector collects nothing";
}

TEST_F(Collector, StatisticsDescribeTheLastCollection) {
  Link(global, "keep", Make(1));
  Make(2);
  Make(3, 1);
  GCStats before;
  GC_GetStats(&before);
  // Generation 0 is traced from its set alone: the kept struct and the shared prototypes,
  // none of which refers to another young object.
  const int32_t roots = GC_GenerationSet(0)->count;
  GC_Collect(0);
  GCStats stats;
  GC_GetStats(&stats);
  EXPECT_EQ(stats.objectsCollected, 1);
  EXPECT_EQ(stats.objectsTouched, roots);
  EXPECT_GE(stats.traversalTime, 0);
  EXPECT_EQ(stats.gcFrame, before.gcFrame + 1);
  EXPECT_EQ(stats.generationCollected, 0);
  EXPECT_EQ(stats.numGenerations, 5);
  int32_t counts[GC_GENERATION_COUNT];
  GCObjectSlots_CountGenerations(counts);
  for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) EXPECT_EQ(stats.numObjectsInGeneration[g], counts[g]);
  EXPECT_GE(stats.numObjectsInGeneration[0], 1);
  EXPECT_GE(stats.numObjectsInGeneration[1], 1);

  GC_SetAutoCollect(false);
  GC_Collect(-1);  // no collection in this step
  GC_GetStats(&stats);
  EXPECT_EQ(stats.objectsCollected, 0);
  EXPECT_EQ(stats.objectsTouched, 0);
  EXPECT_EQ(stats.traversalTime, 0);
}

TEST_F(Collector, SettingsAndDebugEvents) {
  GC_SetTargetFrameTime(-5);
  EXPECT_EQ(GC_GetTargetFrameTime(), 0);
  GC_SetTargetFrameTime(250);
  EXPECT_EQ(GC_GetTargetFrameTime(), 250);
  EXPECT_TRUE(GC_DebugEvent("MultithreadGCOn"));
  EXPECT_TRUE(GC_GetMultithreaded());
  EXPECT_TRUE(GC_DebugEvent("MultithreadGCOff"));
  EXPECT_FALSE(GC_GetMultithreaded());
  EXPECT_FALSE(GC_DebugEvent("VMTraceOn"));
  EXPECT_FALSE(GC_DebugEvent(nullptr));
  GC_RequestCollect();
  EXPECT_EQ(GC_GetScheduledGeneration(), 3);
  GC_Collect(-1);
}

TEST_F(Collector, ObjectsDeletedOutsideTheCollectorLeaveItsSets) {
  KXObjectBase* container = Make(1, 2);
  auto* item = new GCObjectContainer();  // deleted directly, as native owners do
  Link(container, "item", item);
  ASSERT_NE(PtrHashMap_Find(GC_GenerationSet(0), reinterpret_cast<uint64_t>(item),
                            Hash_ObjectPointer(item)),
            nullptr);
  Unlink(container, "item");
  delete item;
  EXPECT_EQ(PtrHashMap_Find(GC_GenerationSet(0), reinterpret_cast<uint64_t>(item),
                            Hash_ObjectPointer(item)),
            nullptr);
  GC_Collect(0);  // would trace the freed object were it still a root
}

}  // namespace
