// Collector entry points: collection steps, the write barrier and write owners, the object
// table, the root set, and the settings and statistics the gc_* built-ins read and set.
#pragma once
#include <cstdint>

class KXObjectBase;
class GCObjectContainer;
struct RValue;

// The object values are being stored into: compiled code pushes it before a store and pops
// it after; value copies name the top to the write barrier. Not a root.
void GC_PushWriteOwner(KXObjectBase* object);
void GC_PopWriteOwners(int32_t n);
void GC_PopWriteOwner();
KXObjectBase* GCRootStack_Top();  // null when empty

// Called whenever a reference to stored is put into container.
void GC_WriteBarrier(KXObjectBase* container, KXObjectBase* stored);

// The object table: every registered object sits in one slot; its gcSlot is that index.
// Alloc answers -1 when the table could not grow and while the collector is disabled.
int32_t GCObjectSlots_Alloc(KXObjectBase* object);
void GCObjectSlots_Free(int32_t slot);
KXObjectBase* GCObjectSlots_Get(int32_t slot);  // null for an empty or foreign index
int32_t GCObjectSlots_LiveCount();
int32_t GCObjectSlots_Capacity();

constexpr int GC_GENERATION_COUNT = 5;  // 0 youngest to 4 permanent

// Widens the slot range a generation's objects occupy.
void GC_GenerationAddSlot(int32_t generation, int32_t slot);
void GC_GetGenerationSlotRange(int32_t generation, int32_t* minSlot, int32_t* maxSlot);

// The generation new objects are born into (the permanent one while the data file loads).
int32_t GC_GetAllocGeneration();
void GC_SetAllocGeneration(int32_t generation);

// Collection count since start, from 1; an object marked in this epoch is alive.
uint32_t GC_GetEpoch();

// The root container keeps objects alive that nothing else refers to (shared prototypes,
// objects of other subsystems). It is made on first need, in the permanent generation, and
// stays alive until GC_Shutdown forgets it.
GCObjectContainer* GC_GetRootContainer();
void GC_AddRootObject(KXObjectBase* object);
void GC_RemoveRootObject(KXObjectBase* object);
bool GC_IsRootObject(const KXObjectBase* object);
// What a store made outside any write owner is recorded against: the root container, or
// null before it exists (no script has run then).
KXObjectBase* GC_GetGlobalRootObject();

// The global-variables object, entered in the permanent generation's set: the root of a
// collection of all generations. Null forgets it.
void GC_SetGlobalObject(KXObjectBase* object);
KXObjectBase* GC_GetGlobalObject();

// One collector step, called between frames: generation >= 0 forces a complete collection
// of generations 0 to generation; -1 continues or starts the scheduled automatic one.
void GC_Collect(int32_t generation);
// A complete collection of every generation, with the collector thread's batch finished and
// drained before it returns. Nothing while the collector is disabled or the runner headless.
void GC_CollectAll();
// Forgets the global object and the root container (before the last GC_CollectAll).
void GC_Shutdown();
// Schedules generation 0 next and forgets every generation's sets and statistics.
void GC_Reset();

// Marking. Forced entries mark whatever their generation; an object is queued once.
void GC_QueueForMark(KXObjectBase* object, bool forced);
void GC_QueueValueForMark(const RValue* value);  // arrays, structs and accessors
// For an object freed outside a collection: out of every set up to its generation, and off
// the mark list.
void GC_RemoveFromSets(KXObjectBase* object);
void GC_UnqueueForMark(KXObjectBase* object);

// Settings.
void GC_SetEnabled(bool enabled);
bool GC_IsEnabled();
void GC_SetAutoCollect(bool on);  // gc_enable
bool GC_GetAutoCollect();         // gc_is_enabled
void GC_SetHeadless(bool headless);  // also turns automatic collection off
void GC_RequestCollect();            // gc_collect: next step collects 0 to 3 in full
void GC_SetTargetFrameTime(int64_t microseconds);  // the marking budget, never negative
int64_t GC_GetTargetFrameTime();
void GC_SetMultithreaded(bool on);  // "MultithreadGCOn" / "MultithreadGCOff"
bool GC_GetMultithreaded();
// Handles the collector's debug_event commands; false for any other text.
bool GC_DebugEvent(const char* command);

bool GC_IsMarking();  // an automatic collection is spread over steps
int32_t GC_GetScheduledGeneration();

// What gc_get_stats reports. The first three are 0 unless a collection completed in the
// current step.
struct GCStats {
  int32_t objectsTouched;
  int32_t objectsCollected;
  int64_t traversalTime;
  int32_t collectionTime;  // the collector thread's last pass, microseconds
  int32_t gcFrame;
  int32_t generationCollected;
  int32_t numGenerations;
  int32_t numObjectsInGeneration[GC_GENERATION_COUNT];
};
void GC_GetStats(GCStats* stats);

// Seams the runner fills in.
// The clock in microseconds; null restores the runtime's.
using GCClockFn = int64_t (*)();
void GC_SetClock(GCClockFn clock);
// While a room is current: its fixed roots (at most 3) written to out, their count returned.
using GCFixedRootsFn = int32_t (*)(KXObjectBase** out);
void GC_SetFixedRoots(GCFixedRootsFn roots);
// Calls an object's "@@Dispose@@" method with the object as self. Null restores the default,
// which calls a method object's native or compiled function.
using GCDisposeCallFn = void (*)(KXObjectBase* self, RValue* method);
void GC_SetDisposeCaller(GCDisposeCallFn caller);
