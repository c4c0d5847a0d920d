// Collector internals shared by the object table, marking, sweeping and the collector thread.
#pragma once
#include <cstdint>

#include "engine/core/gc.h"

struct PtrHashMap;
class KXObjectBase;

struct GCGeneration {
  PtrHashMap* set = nullptr;  // remembered set, keyed and valued by object pointer
  KXObjectBase** roots = nullptr;  // extra roots of the current collection
  int32_t rootCount = 0;
  int32_t rootCapacity = 0;
  int32_t number = 0;
  int32_t minSlot = 0x7FFFFFFF;
  int32_t maxSlot = -1;
  int32_t lastFrame = -1;  // collector frame of its last completed collection
  int32_t baselineMarked = 0;
  int32_t baselineFreed = 0;
  int32_t marked = 0;
  int32_t freed = 0;
  float ratio = 4096.0f;  // freed / marked at the baseline
  int32_t savedMaxAge = 0;
  int32_t maxAge = 0;
  int32_t baselineGeneration = 0;
  int64_t time = 0;  // microseconds of marking and sweeping in its last collection
};

struct GCMarkEntry {
  KXObjectBase* object;  // null once the object was freed while queued
  bool forced;
};

struct GCState {
  bool enabled = true;      // objects registered and barriers applied
  bool autoCollect = true;  // automatic steps run
  bool headless = false;
  bool collectRequested = false;
  bool collectedThisFrame = false;
  bool markInProgress = false;
  bool forceMarkFlag = false;
  bool multithreaded = true;  // the setting; threadActive is its copy for one sweep
  bool threadActive = false;
  int32_t collectingGeneration = 0;
  int32_t scheduledGeneration = 0;
  int32_t lastCollectedGeneration = 0;
  int32_t gcFrame = 0;
  int32_t rangeStart = 0;  // collected slots [rangeStart, rangeEnd); empty while idle
  int32_t rangeEnd = 0;
  int32_t maxGenToMark = GC_GENERATION_COUNT;
  int32_t markedCount = 0;
  int32_t maxAgeFound = 0;
  int64_t budget = 100;  // microseconds of marking per automatic step
  int64_t stepStart = 0;
  int64_t deadline = 0;
  float workEstimate = 0.0f;
  int32_t minWork = 0;
  int32_t previousLive = -1;
  int32_t allocGeneration = 0;
  uint32_t epoch = 1;
  GCGeneration gens[GC_GENERATION_COUNT];
};
extern GCState g_GC;

inline bool GC_InCollectedRange(int32_t slot) {
  return slot >= g_GC.rangeStart && slot < g_GC.rangeEnd;
}

// The clock the collector reads (the runtime's unless a test set another).
int64_t GC_Now();

// Generation sets.
PtrHashMap* GC_GenerationSet(int32_t generation);
void GC_SetInsert(int32_t generation, KXObjectBase* object);
void GC_SetRemove(int32_t generation, KXObjectBase* object);
void GC_RemoveFromSetsUpTo(KXObjectBase* object, int32_t generation);

// Object table internals (gc_table.cpp).
// The object table's starting state: 128 empty slots, the free-index stack handing out 0
// first. Refused (false) while objects are registered.
bool GCObjectSlots_Init();
void GCObjectSlots_FreeTable();  // at exit: whatever is still registered is forgotten
// The generation records' starting state: an empty 16-slot set each, no roots, empty slot
// ranges, never collected. Refused (false) while objects are registered.
bool GC_InitGenerations();
void GC_FreeGenerations();
// Moves every object of slots [first, last] down into the lowest empty slot above the object
// before it, promotes generations below promoteBelow by one, widens the ranges to the new
// slots and empties the free-index stack.
void GCObjectSlots_Compact(int32_t first, int32_t last, int32_t promoteBelow);
// Objects per generation, counted over the table.
void GCObjectSlots_CountGenerations(int32_t counts[GC_GENERATION_COUNT]);
void GC_ResetGenerationRange(int32_t generation);

// Marking (gc_mark.cpp).
// Sizes the mark bitmap to the table; a new collection clears all of it.
void GCMark_SizeBitmap(bool fresh);
bool GCMark_IsSet(int32_t slot);
// Whole 32-slot words of the bitmap, for the sweep's skipping.
uint32_t GCMark_Word(int32_t word);
// Empties the work list, clearing the queued flag of what is left on it.
void GCMark_ResetList();
// Works the list off; an unforced step stops past the deadline (false: work is left).
bool GCMark_Run(bool forced);

// The generation the next automatic collection takes after a completed collection of
// generation (the records' ratios may change).
int32_t GCSchedule_Next(GCGeneration* gens, int32_t generation);

// Sweeping (gc_sweep.cpp).
// Calls the dispose method of every dead object that has one and has not run it; true when
// any ran (the collection is then abandoned).
bool GCSweep_DisposePass(int32_t generation);
void GCSweep_Run(int32_t generation);
// After a collection of generation 2 or more: sets move up a generation, survivors of the
// young generations are promoted and the collected slots compacted.
void GCSweep_Promote(int32_t generation);

// Collector thread (gc_thread.cpp), main-thread side.
bool GCThread_Running();
bool GCThread_BatchWaiting();
void GCThread_WaitForBatch();
void GCThread_Append(KXObjectBase* object);
void GCThread_HandOver();
