// Collector: the write-owner stack, the write barrier and the generation sets, the root set,
// collection steps with their scheduling, settings and statistics.
#include "engine/core/gc.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/gc_internal.h"
#include "engine/core/gc_object_container.h"
#include "engine/core/gc_thread.h"
#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/platform/timing.h"

GCState g_GC;

namespace {

// Each thread stores into its own containers, so each has its own owner stack: a thread that
// builds a map for an asynchronous event never sees the game thread's owners, nor they its.
struct OwnerStack {
  KXObjectBase** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  ~OwnerStack() { std::free(items); }  // plain heap: it may outlive the memory manager
};
thread_local OwnerStack t_Owners;

GCObjectContainer* s_RootContainer = nullptr;
KXObjectBase* s_GlobalObject = nullptr;

GCClockFn s_Clock = nullptr;
GCFixedRootsFn s_FixedRoots = nullptr;

constexpr int32_t kSetSlots = 16;
constexpr int32_t kPermanent = GC_GENERATION_COUNT - 1;
constexpr int32_t kNotCollecting = GC_GENERATION_COUNT;  // maxGenToMark while idle

uint64_t Key(const KXObjectBase* o) { return reinterpret_cast<uint64_t>(o); }

bool PushRoot(GCGeneration* g, KXObjectBase* object) {
  if (g->rootCount == g->rootCapacity) {
    const int32_t capacity = g->rootCapacity ? g->rootCapacity * 2 : 1;
    void* grown = VN_REALLOC(g->roots, static_cast<size_t>(capacity) * sizeof(KXObjectBase*));
    if (!grown) return false;
    g->roots = static_cast<KXObjectBase**>(grown);
    g->rootCapacity = capacity;
  }
  g->roots[g->rootCount++] = object;
  return true;
}

// The root container's members reach the sets only through the barrier; after the sets were
// forgotten they are entered again, so shared prototypes outlive a reset.
void EnterRootSet() {
  if (!s_RootContainer) return;
  GC_SetInsert(s_RootContainer->generation, s_RootContainer);
  PtrHashMap* members = s_RootContainer->members;
  for (int32_t i = 0; i < members->capacity; ++i)
    if (members->slots[i].hash > 0)
      GC_WriteBarrier(s_RootContainer, static_cast<KXObjectBase*>(members->slots[i].value));
}

// Starting: a new epoch, the slot range of generations 0 to g reserved, the list emptied and
// generation g's set queued as forced roots.
void StartCollection(int32_t g) {
  ++g_GC.epoch;
  g_GC.collectingGeneration = g;
  g_GC.gens[g].time = 0;
  int32_t first = 0x7FFFFFFF, last = -1;
  for (int32_t k = 0; k <= g; ++k) {
    if (g_GC.gens[k].minSlot < first) first = g_GC.gens[k].minSlot;
    if (g_GC.gens[k].maxSlot > last) last = g_GC.gens[k].maxSlot;
  }
  g_GC.rangeStart = last >= first ? first : 0;
  g_GC.rangeEnd = last >= first ? last + 1 : 0;
  GCMark_ResetList();
  g_GC.markInProgress = true;
  g_GC.markedCount = 0;
  g_GC.maxGenToMark = g;
  int32_t maxAge = 0;
  const PtrHashMap* set = GC_GenerationSet(g);
  for (int32_t i = 0; set && i < set->capacity; ++i) {
    if (set->slots[i].hash <= 0) continue;
    auto* o = static_cast<KXObjectBase*>(set->slots[i].value);
    GC_QueueForMark(o, true);
    const int32_t age = static_cast<int32_t>(g_GC.epoch - o->birthEpoch);
    if (o->generation == g && age > maxAge) maxAge = age;
  }
  g_GC.maxAgeFound = maxAge;
}

void FinishStatistics(int32_t g, int64_t elapsed) {
  GCGeneration* G = &g_GC.gens[g];
  const int32_t marked = g_GC.markedCount;
  if (G->lastFrame == -1) {
    G->baselineFreed = G->freed;
    G->baselineMarked = marked;
    G->baselineGeneration = g;
  } else if (G->lastFrame + 1 < g_GC.gcFrame) {  // not collected in the previous frame
    G->baselineGeneration = g;
    for (int32_t x = g + 1; x < GC_GENERATION_COUNT; ++x) {
      if (g_GC.gens[x].lastFrame <= G->lastFrame) continue;
      G->baselineMarked = marked;
      G->ratio = marked < 1 ? 4096.0f : static_cast<float>(G->freed) / static_cast<float>(marked);
      G->savedMaxAge = G->maxAge;
      G->baselineGeneration = x;
    }
  }
  G->maxAge = g_GC.maxAgeFound;
  G->lastFrame = g_GC.gcFrame;
  G->marked = marked;
  G->time += elapsed;
}

// One step of the collection of generations 0 to g.
void CollectCore(int32_t g, bool forced) {
  g_GC.stepStart = GC_Now();
  GCMark_SizeBitmap(!g_GC.markInProgress);
  if (!g_GC.markInProgress) StartCollection(g);
  g_GC.deadline = g_GC.stepStart + g_GC.budget;
  g = g_GC.collectingGeneration;
  GCGeneration* G = &g_GC.gens[g];

  G->rootCount = 0;
  if (s_FixedRoots) {
    KXObjectBase* fixed[3] = {};
    const int32_t n = s_FixedRoots(fixed);
    for (int32_t i = 0; i < n && i < 3; ++i)
      if (fixed[i]) PushRoot(G, fixed[i]);
  }
  for (int32_t i = 0; i < G->rootCount; ++i) GC_QueueForMark(G->roots[i], true);

  const int32_t live = GCObjectSlots_LiveCount();
  if (g_GC.previousLive >= 0) {
    const int32_t grown = live > g_GC.previousLive ? live - g_GC.previousLive : 0;
    g_GC.workEstimate = 0.98f * g_GC.workEstimate + 0.02f * 3.0f * static_cast<float>(grown);
    g_GC.minWork = static_cast<int32_t>(g_GC.workEstimate);
  }
  g_GC.previousLive = live;

  if (!GCMark_Run(forced)) {
    G->time += GC_Now() - g_GC.stepStart;
    return;
  }

  // Marking done: the thread's last batch must be freed and its leftovers drained first.
  if (GCThread_BatchWaiting()) {
    if (!forced) return;  // the list is worked off; the next step comes straight here
    GCThread_WaitForBatch();
  }
  GC_DrainDeferred();
  g_GC.threadActive = g_GC.multithreaded && GCThread_Running();
  g_GC.maxGenToMark = kNotCollecting;

  if (GCSweep_DisposePass(g)) {
    g_GC.markInProgress = false;
    g_GC.rangeStart = g_GC.rangeEnd = 0;
    return;
  }
  GCSweep_Run(g);
  if (g_GC.threadActive) GCThread_HandOver();
  if (g >= 2) GCSweep_Promote(g);
  FinishStatistics(g, GC_Now() - g_GC.stepStart);
  g_GC.markInProgress = false;
  g_GC.rangeStart = g_GC.rangeEnd = 0;
  g_GC.collectedThisFrame = true;
}

void ResetGeneration(GCGeneration* g) {
  if (g->set) PtrHashMap_Clear(g->set);
  g->rootCount = 0;
  g->minSlot = 0x7FFFFFFF;
  g->maxSlot = -1;
  g->lastFrame = -1;
  g->baselineMarked = g->baselineFreed = 0;
  g->marked = g->freed = 0;
  g->ratio = 4096.0f;
  g->savedMaxAge = g->maxAge = 0;
  g->baselineGeneration = 0;
  g->time = 0;
}

void WaitAndDrain() {
  GCThread_WaitForBatch();
  GC_DrainDeferred();
}

}  // namespace

int64_t GC_Now() { return s_Clock ? s_Clock() : Timing_GetTimeUs(); }

// ---------------------------------------------------------------------------------------
// Write owners and the barrier

// Pushed whatever the enabled flag says: the pops never look at it, and a script may turn the
// collector off or on between a push and its pop.
void GC_PushWriteOwner(KXObjectBase* object) {
  OwnerStack& owners = t_Owners;
  if (owners.count == owners.capacity) {
    const int32_t capacity = owners.capacity ? owners.capacity * 2 : 8;
    void* grown = std::realloc(owners.items, static_cast<size_t>(capacity) * sizeof(KXObjectBase*));
    if (!grown) return;
    owners.items = static_cast<KXObjectBase**>(grown);
    owners.capacity = capacity;
  }
  owners.items[owners.count++] = object;
}

void GC_PopWriteOwners(int32_t n) {
  OwnerStack& owners = t_Owners;
  owners.count = n < owners.count ? owners.count - n : 0;
}
void GC_PopWriteOwner() { GC_PopWriteOwners(1); }
KXObjectBase* GCRootStack_Top() {
  const OwnerStack& owners = t_Owners;
  return owners.count > 0 ? owners.items[owners.count - 1] : nullptr;
}

// An older container remembers the younger object in the younger generation's set, and
// itself in every generation between, so a collection of any of them starts from it. While
// marking, an unmarked object stored into a marked (or uncollected) container is queued:
// otherwise the container, already traced, would never reach it.
void GC_WriteBarrier(KXObjectBase* container, KXObjectBase* stored) {
  if (!g_GC.enabled || !container || !stored) return;
  const bool pending = g_GC.markInProgress && GC_InCollectedRange(stored->gcSlot) &&
                       stored->markEpoch != g_GC.epoch &&
                       stored->generation <= g_GC.collectingGeneration;
  bool queued = false;
  if (pending && (container->markEpoch == g_GC.epoch || !GC_InCollectedRange(container->gcSlot))) {
    GC_QueueForMark(stored, false);
    queued = true;
  }
  if (container->generation <= stored->generation) return;
  GC_SetInsert(stored->generation, stored);
  if (pending && !queued) GC_QueueForMark(stored, false);
  for (int32_t k = stored->generation + 1; k < container->generation; ++k)
    GC_SetInsert(k, container);
}

// ---------------------------------------------------------------------------------------
// Generation sets

bool GC_InitGenerations() {
  if (GCObjectSlots_LiveCount() > 0) return false;
  GC_FreeGenerations();
  for (int32_t i = 0; i < GC_GENERATION_COUNT; ++i) {
    GCGeneration* g = &g_GC.gens[i];
    g->set = PtrHashMap_Create(kSetSlots);
    g->number = i;
    ResetGeneration(g);
  }
  return true;
}

void GC_FreeGenerations() {
  for (GCGeneration& g : g_GC.gens) {
    if (g.set) PtrHashMap_Delete(g.set);
    VN_FREE(g.roots);
    g = GCGeneration{};
  }
}

PtrHashMap* GC_GenerationSet(int32_t generation) {
  if (generation < 0 || generation >= GC_GENERATION_COUNT) return nullptr;
  GCGeneration* g = &g_GC.gens[generation];
  if (!g->set) g->set = PtrHashMap_Create(kSetSlots);
  return g->set;
}

void GC_SetInsert(int32_t generation, KXObjectBase* object) {
  PtrHashMap* set = GC_GenerationSet(generation);
  if (!set) return;
  const int32_t hash = Hash_ObjectPointer(object);
  if (!PtrHashMap_Find(set, Key(object), hash)) PtrHashMap_Insert(set, Key(object), hash, object);
}

void GC_SetRemove(int32_t generation, KXObjectBase* object) {
  if (generation < 0 || generation >= GC_GENERATION_COUNT) return;
  if (PtrHashMap* set = g_GC.gens[generation].set)
    PtrHashMap_Remove(set, Key(object), Hash_ObjectPointer(object));
}

void GC_RemoveFromSetsUpTo(KXObjectBase* object, int32_t generation) {
  if (generation >= GC_GENERATION_COUNT) generation = GC_GENERATION_COUNT - 1;
  for (int32_t k = 0; k <= generation; ++k) GC_SetRemove(k, object);
}

void GC_RemoveFromSets(KXObjectBase* object) {
  if (!object) return;
  GC_RemoveFromSetsUpTo(object, object->generation);
  if (object->objFlags & OBJFLAG_QUEUED) GC_UnqueueForMark(object);
}

// ---------------------------------------------------------------------------------------
// Roots

GCObjectContainer* GC_GetRootContainer() {
  if (!s_RootContainer) {
    const int32_t generation = g_GC.allocGeneration;
    g_GC.allocGeneration = kPermanent;
    s_RootContainer = new GCObjectContainer();
    g_GC.allocGeneration = generation;
    GC_SetInsert(kPermanent, s_RootContainer);
  }
  return s_RootContainer;
}

void GC_AddRootObject(KXObjectBase* object) {
  if (!object) return;
  GCObjectContainer* root = GC_GetRootContainer();
  PtrHashMap_Insert(root->members, Key(object), Hash_ObjectPointer(object), object);
  GC_WriteBarrier(root, object);
}

void GC_RemoveRootObject(KXObjectBase* object) {
  if (!object || !s_RootContainer) return;
  PtrHashMap* set = s_RootContainer->members;
  PtrHashMap_Remove(set, Key(object), Hash_ObjectPointer(object));
  PtrHashMap_ShrinkRootSet(set);
}

KXObjectBase* GC_GetGlobalRootObject() { return s_RootContainer; }

bool GC_IsRootObject(const KXObjectBase* object) {
  if (!object || !s_RootContainer) return false;
  return PtrHashMap_Find(s_RootContainer->members, Key(object), Hash_ObjectPointer(object)) !=
         nullptr;
}

void GC_SetGlobalObject(KXObjectBase* object) {
  if (s_GlobalObject) GC_RemoveFromSetsUpTo(s_GlobalObject, s_GlobalObject->generation);
  s_GlobalObject = object;
  if (object && g_GC.enabled) GC_SetInsert(kPermanent, object);
}

KXObjectBase* GC_GetGlobalObject() { return s_GlobalObject; }

// ---------------------------------------------------------------------------------------
// Collection steps

void GC_Collect(int32_t n) {
  g_GC.collectedThisFrame = false;
  if (!g_GC.enabled || (!g_GC.autoCollect && !g_GC.collectRequested)) return;
  if (n >= GC_GENERATION_COUNT) return;  // no such generation
  bool forced = false;
  if (g_GC.collectRequested || n >= 0) {
    g_GC.markInProgress = false;  // an unfinished automatic collection is dropped
    forced = true;
  }
  g_GC.collectRequested = false;
  if (!g_GC.markInProgress) {
    if (n >= 0) g_GC.scheduledGeneration = n;
    for (int32_t k = 0; k < g_GC.scheduledGeneration && k < GC_GENERATION_COUNT; ++k)
      if (g_GC.gens[k].set) PtrHashMap_ShrinkGenerationSet(g_GC.gens[k].set);
  }
  CollectCore(g_GC.scheduledGeneration, forced);
  if (g_GC.markInProgress) return;  // continues next step
  const int32_t g = g_GC.collectingGeneration;
  g_GC.lastCollectedGeneration = g;
  g_GC.scheduledGeneration = GCSchedule_Next(g_GC.gens, g);
  ++g_GC.gcFrame;
}

int32_t GCSchedule_Next(GCGeneration* gens, int32_t g) {
  if (g < 0 || g >= GC_GENERATION_COUNT) return 0;
  GCGeneration* G = &gens[g];
  bool promote = false;
  if (G->baselineMarked == 0) return 0;
  if (G->marked > 200 || G->time > 500) {
    bool decided = false;
    const int32_t divisor = G->baselineMarked - G->baselineFreed;
    const float growth =
        divisor > 0 ? static_cast<float>(G->marked - G->freed) / static_cast<float>(divisor) : 0.0f;
    if (growth > 2.0f) {
      promote = decided = true;
    } else if (g < 3 && G->marked > 0) {
      if (G->ratio == 0.0f) {
        promote = decided = true;
      } else if (G->ratio > 0.0f) {
        const float f = static_cast<float>(G->freed) / static_cast<float>(G->marked);
        if (f < 4.0f && f / G->ratio < 0.5f) promote = decided = true;
        G->ratio *= 1.1f;
      }
    }
    if (!decided && (g == 1 || g == 2)) {
      const int64_t younger = gens[g - 1].time;
      if (younger > 0 && static_cast<double>(G->time) / static_cast<double>(younger) > 2.0)
        promote = true;
    }
  }
  if (!promote) return 0;
  int32_t next = g + 1;
  if (next >= kPermanent) {  // the permanent generation is collected only on request
    next = 3;
    gens[3].baselineMarked = gens[3].marked;
  }
  return next;
}

void GC_CollectAll() {
  if (!g_GC.enabled || g_GC.headless) return;
  const bool autoCollect = g_GC.autoCollect;
  g_GC.autoCollect = true;
  GC_Collect(kPermanent);
  g_GC.autoCollect = autoCollect;
  if (GCThread_Running()) WaitAndDrain();
}

void GC_Shutdown() {
  WaitAndDrain();
  GC_SetGlobalObject(nullptr);
  if (s_RootContainer) GC_RemoveFromSetsUpTo(s_RootContainer, kPermanent);
  s_RootContainer = nullptr;
  s_FixedRoots = nullptr;
}

void GC_Reset() {
  WaitAndDrain();
  g_GC.markInProgress = false;
  g_GC.rangeStart = g_GC.rangeEnd = 0;
  g_GC.maxGenToMark = kNotCollecting;
  GCMark_ResetList();
  g_GC.scheduledGeneration = 0;
  g_GC.gcFrame = 0;
  for (int32_t k = 0; k < GC_GENERATION_COUNT; ++k) {
    ResetGeneration(&g_GC.gens[k]);
    g_GC.gens[k].number = k;
  }
  if (s_GlobalObject) GC_SetInsert(kPermanent, s_GlobalObject);
  EnterRootSet();
}

// ---------------------------------------------------------------------------------------
// Settings and statistics

int32_t GC_GetAllocGeneration() { return g_GC.allocGeneration; }
void GC_SetAllocGeneration(int32_t generation) { g_GC.allocGeneration = generation; }
uint32_t GC_GetEpoch() { return g_GC.epoch; }

void GC_SetEnabled(bool enabled) { g_GC.enabled = enabled; }
bool GC_IsEnabled() { return g_GC.enabled; }
void GC_SetAutoCollect(bool on) { g_GC.autoCollect = on; }
bool GC_GetAutoCollect() { return g_GC.autoCollect; }
void GC_SetHeadless(bool headless) {
  g_GC.headless = headless;
  if (headless) g_GC.autoCollect = false;
}
void GC_RequestCollect() {
  g_GC.collectRequested = true;
  g_GC.scheduledGeneration = 3;
}
void GC_SetTargetFrameTime(int64_t microseconds) { g_GC.budget = microseconds > 0 ? microseconds : 0; }
int64_t GC_GetTargetFrameTime() { return g_GC.budget; }
void GC_SetMultithreaded(bool on) { g_GC.multithreaded = on; }
bool GC_GetMultithreaded() { return g_GC.multithreaded; }

bool GC_DebugEvent(const char* command) {
  if (!command) return false;
  if (std::strcmp(command, "MultithreadGCOn") == 0) {
    g_GC.multithreaded = true;
    return true;
  }
  if (std::strcmp(command, "MultithreadGCOff") == 0) {
    g_GC.multithreaded = false;
    return true;
  }
  return false;
}

bool GC_IsMarking() { return g_GC.markInProgress; }
int32_t GC_GetScheduledGeneration() { return g_GC.scheduledGeneration; }

void GC_GetStats(GCStats* stats) {
  const GCGeneration* G = &g_GC.gens[g_GC.lastCollectedGeneration];
  const bool now = g_GC.collectedThisFrame;
  stats->objectsTouched = now ? G->marked : 0;
  stats->objectsCollected = now ? G->freed : 0;
  stats->traversalTime = now ? G->time : 0;
  stats->collectionTime = GC_GetThreadTime();
  stats->gcFrame = g_GC.gcFrame;
  stats->generationCollected = g_GC.lastCollectedGeneration;
  stats->numGenerations = GC_GENERATION_COUNT;
  GCObjectSlots_CountGenerations(stats->numObjectsInGeneration);
}

void GC_SetClock(GCClockFn clock) { s_Clock = clock; }
void GC_SetFixedRoots(GCFixedRootsFn roots) { s_FixedRoots = roots; }
