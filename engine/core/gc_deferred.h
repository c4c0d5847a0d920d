// Deferred list: what the collector thread leaves for the main thread to release.
#pragma once
#include <cstdint>

struct RValue;
class RefDynamicArrayOfRValue;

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
};

void GCDeferredList_AddCell(GCDeferredList* list, RValue* cell);
void GCDeferredList_AddValue(GCDeferredList* list, RValue* value, bool isCell);
void GCDeferredList_AddArray(GCDeferredList* list, RefDynamicArrayOfRValue* array);
// Deletes the listed array objects, last first (the collector thread's side).
void GCDeferredList_DeleteArrays(GCDeferredList* list);
// Main thread: releases the listed values, returns every cell to the released-cells list and
// empties the value list and the cell chain.
void GCDeferredList_Drain(GCDeferredList* list);
// Frees the list's own storage (after a drain and DeleteArrays).
void GCDeferredList_Free(GCDeferredList* list);
