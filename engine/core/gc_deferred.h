// Deferred list: what the collector thread leaves for the main thread to release.
#pragma once
#include <cstdint>

struct RValue;
class RefDynamicArrayOfRValue;

// Work a freeing pass off the main thread leaves for the main thread.
using GCMainThreadTaskFn = void (*)(void* argument);
struct GCMainThreadTask {
  GCMainThreadTaskFn function;
  void* argument;
};

// Strings and arrays are counted on the main thread only, and cells and arrays go back to
// shared lists; a freeing pass off the main thread records them here instead.
struct GCDeferredList {
  RValue* cellHead;   // released cells, linked through their payload
  RValue* cellTail;
  RValue** values;    // values still holding a string or an array
  uint8_t* valueIsCell;  // 1 when the value is itself a pool cell
  int32_t valueCount;
  int32_t valueCapacity;
  RefDynamicArrayOfRValue** arrays;  // array objects to delete one batch later
  int32_t arrayCapacity;
  int32_t arrayCount;
  GCMainThreadTask* tasks;  // run by the drain, first to last
  int32_t taskCount;
  int32_t taskCapacity;
};

void GCDeferredList_AddCell(GCDeferredList* list, RValue* cell);
void GCDeferredList_AddValue(GCDeferredList* list, RValue* value, bool isCell);
void GCDeferredList_AddArray(GCDeferredList* list, RefDynamicArrayOfRValue* array);
// For a FreeForGeneration whose clean-up touches structures only the main thread may (its
// lists, indexes, services): the drain calls function(argument) on the main thread.
void GCDeferredList_AddTask(GCDeferredList* list, GCMainThreadTaskFn function, void* argument);
// Deletes the listed array objects, last first (the collector thread's side).
void GCDeferredList_DeleteArrays(GCDeferredList* list);
// Main thread: runs the listed tasks, releases the listed values, returns every cell to the
// released-cells list and empties the task list, the value list and the cell chain.
void GCDeferredList_Drain(GCDeferredList* list);
// Frees the list's own storage (after a drain and DeleteArrays).
void GCDeferredList_Free(GCDeferredList* list);
