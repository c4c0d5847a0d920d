// Deferred list: recording released cells, values and arrays, and draining them.
#include "engine/core/gc_deferred.h"

#include "engine/core/array.h"
#include "engine/core/cell_pool.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"

namespace {

template <class T>
bool GrowTo(T** items, int32_t* capacity, int32_t count) {
  if (count < *capacity) return true;
  const int32_t grown = *capacity ? *capacity * 2 : 1;
  void* p = VN_REALLOC(*items, static_cast<size_t>(grown) * sizeof(T));
  if (!p) return false;
  *items = static_cast<T*>(p);
  *capacity = grown;
  return true;
}

void OutputLine(const char* text) { g_MemoryOutput(text); }

}  // namespace

void GCDeferredList_AddCell(GCDeferredList* list, RValue* cell) {
  ValueCell_Next(cell) = nullptr;
  if (list->cellTail) ValueCell_Next(list->cellTail) = cell;
  else list->cellHead = cell;
  list->cellTail = cell;
}

void GCDeferredList_AddValue(GCDeferredList* list, RValue* value, bool isCell) {
  if (list->valueCount == list->valueCapacity) {  // both arrays keep one capacity
    int32_t valueCapacity = list->valueCapacity, byteCapacity = list->valueCapacity;
    if (!GrowTo(&list->values, &valueCapacity, list->valueCount)) return;
    if (!GrowTo(&list->valueIsCell, &byteCapacity, list->valueCount)) return;
    list->valueCapacity = valueCapacity;
  }
  list->values[list->valueCount] = value;
  list->valueIsCell[list->valueCount] = isCell ? 1 : 0;
  ++list->valueCount;
}

void GCDeferredList_AddArray(GCDeferredList* list, RefDynamicArrayOfRValue* array) {
  if (!GrowTo(&list->arrays, &list->arrayCapacity, list->arrayCount)) return;
  list->arrays[list->arrayCount++] = array;
}

void GCDeferredList_AddTask(GCDeferredList* list, GCMainThreadTaskFn function, void* argument) {
  if (!function || !GrowTo(&list->tasks, &list->taskCapacity, list->taskCount)) return;
  list->tasks[list->taskCount++] = GCMainThreadTask{function, argument};
}

void GCDeferredList_DeleteArrays(GCDeferredList* list) {
  for (int32_t i = list->arrayCount - 1; i >= 0; --i) {
    if (!list->arrays[i]) OutputLine("NULL array found in free list\n");
    delete list->arrays[i];
  }
  list->arrayCount = 0;
}

void GCDeferredList_Drain(GCDeferredList* list) {
  for (int32_t i = 0; i < list->taskCount; ++i) {
    try {  // one failing clean-up must not leave the rest of the list undone
      list->tasks[i].function(list->tasks[i].argument);
    } catch (...) {
      OutputLine("Exception in deferred main-thread task ignored\n");
    }
  }
  list->taskCount = 0;
  for (int32_t i = list->valueCount - 1; i >= 0; --i) {
    RValue* v = list->values[i];
    switch (RValueKindOf(v)) {
      case RVK_ARRAY:
        if (v->pArray) --v->pArray->referenceCount;  // the array itself is the collector's
        break;
      case RVK_STRING:
        if (v->pRefString) RefString_Release(v->pRefString);
        break;
      default: OutputLine("Invalid rval found in decref list\n"); break;
    }
    v->v64 = 0;
    v->flags = 0;
    v->kind = RVK_UNSET;
    if (list->valueIsCell[i]) GCDeferredList_AddCell(list, v);
  }
  list->valueCount = 0;
  ValueCell_ReleaseChain(list->cellHead, list->cellTail);
  list->cellHead = list->cellTail = nullptr;
}

void GCDeferredList_Free(GCDeferredList* list) {
  VN_FREE(list->values);
  VN_FREE(list->valueIsCell);
  VN_FREE(list->arrays);
  VN_FREE(list->tasks);
  list->tasks = nullptr;
  list->taskCount = list->taskCapacity = 0;
  list->values = nullptr;
  list->valueIsCell = nullptr;
  list->arrays = nullptr;
  list->valueCount = list->valueCapacity = list->arrayCount = list->arrayCapacity = 0;
}
