// Collector thread: the same frees with the thread on and off, deferred strings, arrays and
// main-thread work, waiting for a batch, and a long run of frames for the race detector.
#include "engine/core/gc_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "engine/core/gc_deferred.h"
#include "engine/core/weak_ref.h"
#include "tests/core/gc_world.h"

namespace {

using gctest::Alive;
using gctest::LiveTags;
using gctest::ReachableTags;
using Tags = std::set<int32_t>;

double FastFrames() { return 1000.0; }  // the thread wakes about every millisecond

class CollectorThread : public gctest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    GC_SetFrameRateSource(FastFrames);
    GC_StartThread();
  }
  void TearDown() override {
    World::TearDown();
    GC_StopThread();
    GC_SetFrameRateSource(nullptr);
  }

  // A deterministic scene: structs with string members, arrays of strings, structs and nested
  // arrays, weak references, and links between them; some kept by the global object.
  void BuildScene(uint32_t seed, int32_t count) {
    uint32_t r = seed;
    auto next = [&r] { return r = r * 1664525u + 1013904223u; };
    std::vector<KXObjectBase*> made;
    for (int32_t i = 0; i < count; ++i) {
      KXObjectBase* o = nullptr;
      switch (next() % 4) {
        case 0: {
          RValue s{};
          RValueInitString(&s, "item");
          RValue inner{};
          inner.pArray = MakeArray(-1, {s});
          inner.kind = RVK_ARRAY;
          std::vector<RValue> items{s, inner};
          if (!made.empty()) items.push_back(StructValue(made[next() % made.size()]));
          o = MakeArray(nextTag_++, items);
          RValueDestroy(&s);
          RValueDestroy(&inner);
          break;
        }
        case 1: {
          auto* weak = new CWeakRef();
          weak->AddInt("tag", nextTag_++, 0);
          if (!made.empty()) {
            KXObjectBase* target = made[next() % made.size()];
            weak->SetTarget(target);
            KXObjectBase::AddWeakRef(target, weak);
          }
          o = weak;
          break;
        }
        default:
          o = Make(nextTag_++);
          o->AddString("name", "a struct with a name", 0);
          if (!made.empty()) Link(o, "peer", made[next() % made.size()]);
          break;
      }
      made.push_back(o);
      if (next() % 5 == 0) Link(global, ("keep" + std::to_string(next() % 64)).c_str(), o);
    }
  }

  // The scene, with the tags alive after each of a run of forced collections.
  std::vector<Tags> RunScene() {
    std::vector<Tags> after;
    BuildScene(12345u, 400);
    for (int32_t g : {0, 1, 0, 2, 3, 0, 4}) {
      GC_Collect(g);
      after.push_back(LiveTags());
      BuildScene(static_cast<uint32_t>(g) * 77u + 1u, 60);
    }
    GC_CollectAll();
    after.push_back(LiveTags());
    return after;
  }

  int32_t nextTag_ = 0;
};

TEST_F(CollectorThread, FreesTheSameObjectsAsTheMainThreadAlone) {
  GC_SetMultithreaded(false);
  const std::vector<Tags> alone = RunScene();
  GC_SetGlobalObject(nullptr);
  GC_CollectAll();
  ASSERT_TRUE(LiveTags().empty());
  GC_SetGlobalObject(global = Make(-1, GC_GENERATION_COUNT - 1));
  nextTag_ = 0;
  GC_SetMultithreaded(true);
  const std::vector<Tags> threaded = RunScene();
  ASSERT_EQ(alone.size(), threaded.size());
  for (size_t i = 0; i < alone.size(); ++i) EXPECT_EQ(alone[i], threaded[i]) << "collection " << i;
  EXPECT_EQ(threaded.back(), ReachableTags(global));
}

TEST_F(CollectorThread, StringsAreReleasedByTheMainThreadAndArraysDeletedABatchLater) {
  GC_SetMultithreaded(true);
  RValue text{};
  RValueInitString(&text, "shared text");
  MakeArray(1, {text});
  ASSERT_EQ(text.pRefString->referenceCount, 2);
  GC_Collect(0);
  GC_WaitForThread();
  EXPECT_EQ(LiveTags(), Tags{});
  EXPECT_EQ(text.pRefString->referenceCount, 2) << "the thread touches no reference count";
  GC_DrainDeferred();
  EXPECT_EQ(text.pRefString->referenceCount, 1);
  MakeArray(2, {text});
  GC_Collect(0);  // the next batch deletes the first array
  GC_Collect(0);  // forced while that batch may still run: waits, drains, then sweeps
  EXPECT_EQ(text.pRefString->referenceCount, 1);
  RValueDestroy(&text);
}

TEST_F(CollectorThread, StringsInDirectSlotsAreReleasedByTheMainThread) {
  GC_SetMultithreaded(true);
  RValue text{};
  RValueInitString(&text, "slot text");
  KXObjectBase* o = KXObjectBase_Alloc(2, RVK_UNSET, OBJECT_KIND_STRUCT, true);
  ASSERT_NE(o->slots, nullptr);
  RValueCopyConstruct(&o->slots[1], &text);
  ASSERT_EQ(text.pRefString->referenceCount, 2);
  GC_Collect(0);
  GC_WaitForThread();
  EXPECT_EQ(text.pRefString->referenceCount, 2) << "the thread touches no reference count";
  GC_DrainDeferred();
  EXPECT_EQ(text.pRefString->referenceCount, 1);
  RValueDestroy(&text);
}

TEST_F(CollectorThread, WithTheSettingOffTheSweepFreesOnTheMainThread) {
  GC_SetMultithreaded(false);
  RValue text{};
  RValueInitString(&text, "text");
  MakeArray(1, {text});
  GC_Collect(0);
  EXPECT_EQ(text.pRefString->referenceCount, 1) << "released during the sweep";
  RValueDestroy(&text);
}

TEST_F(CollectorThread, FreedStructsComeBackFromTheRecycleListAfterTheDrain) {
  GC_SetMultithreaded(true);
  for (int32_t t = 0; t < 10; ++t) Make(t);
  const int32_t before = KXObjectBase_RecycledCount(OBJECT_KIND_STRUCT);
  GC_Collect(0);
  GC_WaitForThread();
  EXPECT_EQ(KXObjectBase_RecycledCount(OBJECT_KIND_STRUCT), before) << "still the thread's";
  GC_DrainDeferred();
  EXPECT_EQ(KXObjectBase_RecycledCount(OBJECT_KIND_STRUCT), before + 10);
  KXObjectBase* again = Make(99);
  EXPECT_EQ(again->className, nullptr);
  EXPECT_EQ(again->prototype, nullptr);
}

// ---------------------------------------------------------------------------------------
// Main-thread clean-up of a class freed on the collector thread

// Stands in for an instance: it sits on a list that only the main thread may touch and holds
// a handle of a main-thread service. PreFree takes it off the list; its destructor does that
// too for an object deleted directly, but skips it after PreFree; freed on the collector
// thread it hands the handle back through a main-thread task.
std::vector<KXObjectBase*> g_MainList;  // main thread only
int g_Removals = 0;  // every attempt to leave the list, found or not
int g_HandleReleases = 0;
std::thread::id g_MainThread;
std::atomic<bool> g_TouchedOffMain{false};

void CheckMainThread() {
  if (std::this_thread::get_id() != g_MainThread) g_TouchedOffMain = true;
}

void ReleaseHandle(void* /*handle*/) {
  CheckMainThread();
  ++g_HandleReleases;
}

class Listed : public KXObjectBase {
 public:
  explicit Listed(int32_t tag) : KXObjectBase(0, RVK_UNSET) {
    KXObjectBase_Register(this, OBJECT_KIND_INSTANCE);
    AddInt("tag", tag, 0);
    g_MainList.push_back(this);
  }
  ~Listed() override {
    if (!(objFlags & OBJFLAG_PREFREED)) Leave();
    if (handle_) ReleaseHandle(handle_);
  }
  void PreFree() override {
    Leave();
    KXObjectBase::PreFree();
  }
  void Free(bool keepSmallMap) override {
    ClearVariables(keepSmallMap, nullptr);
    delete this;
  }
  void FreeForGeneration(int32_t /*flag*/, GCDeferredList* deferred) override {
    ClearVariables(false, deferred);
    GCDeferredList_AddTask(deferred, ReleaseHandle, handle_);
    handle_ = nullptr;
    delete this;
  }

 private:
  void Leave() {
    CheckMainThread();
    ++g_Removals;
    auto at = std::find(g_MainList.begin(), g_MainList.end(), this);
    if (at != g_MainList.end()) g_MainList.erase(at);
  }
  void* handle_ = &g_MainList;
};

class MainThreadWork : public CollectorThread, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    CollectorThread::SetUp();
    g_MainList.clear();
    g_Removals = g_HandleReleases = 0;
    g_MainThread = std::this_thread::get_id();
    g_TouchedOffMain = false;
  }
};

TEST_P(MainThreadWork, IsDoneOnceAndOnTheMainThread) {
  const bool threaded = GetParam();
  GC_SetMultithreaded(threaded);
  for (int32_t t = 0; t < 40; ++t) {
    auto* o = new Listed(t);
    if (t % 2 == 0) Link(global, ("keep" + std::to_string(t)).c_str(), o);
  }
  GC_Collect(0);
  EXPECT_EQ(g_MainList.size(), 20u) << "the dead left the list during the sweep";
  EXPECT_EQ(g_Removals, 20);
  if (threaded) {
    GC_WaitForThread();
    EXPECT_EQ(g_HandleReleases, 0) << "waits for the main thread";
    GC_DrainDeferred();
  }
  EXPECT_EQ(g_HandleReleases, 20);
  EXPECT_EQ(g_Removals, 20) << "never repeated by the destructor";
  EXPECT_FALSE(g_TouchedOffMain) << "the collector thread touched main-thread structures";
}

INSTANTIATE_TEST_SUITE_P(ThreadOnAndOff, MainThreadWork, ::testing::Bool());

// An owned pointee's destructor may reach main-thread state like any other clean-up.
struct OwnedHandle : CRuntimeObject {
  ~OwnedHandle() override { ReleaseHandle(this); }
};

TEST_P(MainThreadWork, OwnedPointeesOfDeadStructsAreDeletedOnTheMainThread) {
  const bool threaded = GetParam();
  GC_SetMultithreaded(threaded);
  for (int32_t t = 0; t < 40; ++t) {
    KXObjectBase* o = Make(t);
    o->AddPtr("handle", new OwnedHandle(), RVF_OWNS_POINTEE);
    if (t % 2 == 0) Link(global, ("keep" + std::to_string(t)).c_str(), o);
  }
  GC_Collect(0);
  if (threaded) {
    GC_WaitForThread();
    EXPECT_EQ(g_HandleReleases, 0) << "waits for the main thread";
    GC_DrainDeferred();
  }
  EXPECT_EQ(g_HandleReleases, 20);
  EXPECT_FALSE(g_TouchedOffMain) << "a pointee was deleted on the collector thread";
}

TEST_F(MainThreadWork, ADirectDeleteStillCleansUp) {
  auto* o = new Listed(1);
  delete o;
  EXPECT_TRUE(g_MainList.empty());
  EXPECT_EQ(g_Removals, 1);
  EXPECT_EQ(g_HandleReleases, 1);
}

// ---------------------------------------------------------------------------------------
// A long run for the race detector

TEST_F(CollectorThread, ManyFramesOfIncrementalCollectionWithTheThread) {
  GC_SetMultithreaded(true);
  GC_SetTargetFrameTime(50);
  for (int32_t frame = 0; frame < 300; ++frame) {
    BuildScene(static_cast<uint32_t>(frame) + 7u, 40);
    if (frame % 7 == 0)  // the global object drops what it kept
      for (int32_t k = 0; k < 64; k += 3) Unlink(global, ("keep" + std::to_string(k)).c_str());
    if (frame % 50 == 49) GC_RequestCollect();
    GC_Collect(-1);
  }
  GC_CollectAll();
  EXPECT_EQ(LiveTags(), ReachableTags(global));
  for (int32_t i = 0; i < GCObjectSlots_Capacity(); ++i) {  // no weak reference to a freed target
    KXObjectBase* o = GCObjectSlots_Get(i);
    if (!o || o->objectKind != OBJECT_KIND_WEAKREF) continue;
    if (KXObjectBase* target = static_cast<CWeakRef*>(o)->target) {
      EXPECT_TRUE(Alive(target));
    }
  }
}

}  // namespace
