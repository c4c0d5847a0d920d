// Container built-ins: argument reading, the missing-index error and results of the common,
// stack, queue, list and priority built-ins, and their registration in table order.
#include "engine/lib/ds_builtins.h"

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/lib/ds_grid_builtins.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_map_builtins.h"
#include "engine/lib/ds_nested.h"
#include "engine/lib/ds_priority.h"
#include "engine/lib/ds_stack_queue.h"
#include "engine/lib/ds_table.h"
#include "engine/lib/ds_text_builtins.h"
#include "engine/platform/console.h"

namespace {

#define DS_BUILTIN(name)                                                                   \
  void name([[maybe_unused]] RValue& result, KXObjectBase* /*self*/, KXObjectBase* /*other*/, \
            [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

constexpr const char* kMissing = "Data structure with index does not exist.";

void RaiseMissing() { Error_Raise("%s", kMissing); }

// Holds the places of the built-ins the file layer provides (it sits above lib) until
// DsMapSecure_RegisterBuiltins puts them in.
DS_BUILTIN(F_DsNeedsFileLayer) {
  Error_Raise("%s", "This function needs the file layer, which is not installed.");
}

// The container argument n names, or null once the error has been raised.
template <typename T>
T* Lookup(int32_t kind, const RValue* args, int n) {
  T* c = static_cast<T*>(DsTable_Get(Ds_GetTable(kind), Arg_GetInt32(args, n)));
  if (!c) RaiseMissing();
  return c;
}

void SetReal(RValue& result, double d) {
  RValueAssignReal(&result, d);
  result.flags = 0;
}

// A stored value as the script sees it.
void SetCopy(RValue& result, const RValue* stored) {
  RValue copy;
  DsValue_CopyOut(&copy, stored);
  RValueDestroy(&result);
  result = copy;
}

// A value the container gave away: the result takes its reference.
void SetTaken(RValue& result, const RValue& taken) {
  RValueDestroy(&result);
  result = taken;
  if (result.kind & DS_MARKS) {
    if (RValueKindOf(&result) != RVK_PTR) result.flags = 0;
    result.kind &= RVK_KIND_MASK;
  }
}

RValue Undefined() {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = RVK_UNDEFINED;
  return v;
}

template <typename T>
int32_t CreateIn(int32_t kind) {
  DsTable* t = Ds_GetTable(kind);
  const int32_t slot = DsTable_AllocSlot(t);
  if (slot >= 0) t->items[slot] = new T();
  return slot;
}

// Stacks, queues and priority queues: an empty slot is an error too.
template <typename T>
void DestroyIn(int32_t kind, const RValue* args) {
  DsTable* t = Ds_GetTable(kind);
  const int32_t index = Arg_GetInt32(args, 0);
  T* c = static_cast<T*>(DsTable_Get(t, index));
  if (!c) {
    RaiseMissing();
    return;
  }
  t->items[index] = nullptr;
  delete c;
}

// ---------------------------------------------------------------------------------------
// Common

DS_BUILTIN(F_DsSetPrecision) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Ds_SetPrecision(Arg_GetReal(args, 0));
}

DS_BUILTIN(F_DsExists) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const int32_t index = Arg_GetInt32(args, 0);
  const int32_t kind = Arg_GetInt32(args, 1);
  SetReal(result, Ds_Exists(index, kind) ? 1.0 : 0.0);
}

// ---------------------------------------------------------------------------------------
// Stack

DS_BUILTIN(F_DsStackCreate) {
  SetReal(result, CreateIn<CDS_Stack>(DS_KIND_STACK));
}

DS_BUILTIN(F_DsStackDestroy) {
  if (!Builtin_HasArgs(argc, 1)) return;
  DestroyIn<CDS_Stack>(DS_KIND_STACK, args);
}

DS_BUILTIN(F_DsStackClear) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (auto* s = Lookup<CDS_Stack>(DS_KIND_STACK, args, 0)) s->Clear();
}

DS_BUILTIN(F_DsStackCopy) {
  if (!Builtin_HasArgs(argc, 2)) return;
  auto* dst = Lookup<CDS_Stack>(DS_KIND_STACK, args, 0);
  if (!dst) return;
  if (auto* src = Lookup<CDS_Stack>(DS_KIND_STACK, args, 1)) dst->Assign(src);
}

DS_BUILTIN(F_DsStackSize) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (auto* s = Lookup<CDS_Stack>(DS_KIND_STACK, args, 0)) SetReal(result, s->count);
}

DS_BUILTIN(F_DsStackEmpty) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (auto* s = Lookup<CDS_Stack>(DS_KIND_STACK, args, 0)) SetReal(result, s->count == 0 ? 1.0 : 0.0);
}

DS_BUILTIN(F_DsStackPush) {
  if (argc < 2) {
    RaiseMissing();
    return;
  }
  auto* s = Lookup<CDS_Stack>(DS_KIND_STACK, args, 0);
  for (int i = 1; s && i < argc; ++i) s->Push(&args[i]);
}

DS_BUILTIN(F_DsStackPop) {
  if (!Builtin_HasArgs(argc, 1)) return;
  auto* s = Lookup<CDS_Stack>(DS_KIND_STACK, args, 0);
  RValue taken;
  if (s && s->Pop(&taken)) SetTaken(result, taken);
}

DS_BUILTIN(F_DsStackTop) {
  if (!Builtin_HasArgs(argc, 1)) return;
  auto* s = Lookup<CDS_Stack>(DS_KIND_STACK, args, 0);
  if (const RValue* top = s ? s->Top() : nullptr) SetCopy(result, top);
}

// ---------------------------------------------------------------------------------------
// Queue

DS_BUILTIN(F_DsQueueCreate) {
  SetReal(result, CreateIn<CDS_Queue>(DS_KIND_QUEUE));
}

DS_BUILTIN(F_DsQueueDestroy) {
  if (!Builtin_HasArgs(argc, 1)) return;
  DestroyIn<CDS_Queue>(DS_KIND_QUEUE, args);
}

DS_BUILTIN(F_DsQueueClear) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (auto* q = Lookup<CDS_Queue>(DS_KIND_QUEUE, args, 0)) q->Clear();
}

DS_BUILTIN(F_DsQueueCopy) {
  if (!Builtin_HasArgs(argc, 2)) return;
  auto* dst = Lookup<CDS_Queue>(DS_KIND_QUEUE, args, 0);
  if (!dst) return;
  if (auto* src = Lookup<CDS_Queue>(DS_KIND_QUEUE, args, 1)) dst->Assign(src);
}

DS_BUILTIN(F_DsQueueSize) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (auto* q = Lookup<CDS_Queue>(DS_KIND_QUEUE, args, 0)) SetReal(result, q->Size());
}

DS_BUILTIN(F_DsQueueEmpty) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (auto* q = Lookup<CDS_Queue>(DS_KIND_QUEUE, args, 0)) SetReal(result, q->Empty() ? 1.0 : 0.0);
}

DS_BUILTIN(F_DsQueueEnqueue) {
  if (!Builtin_HasArgs(argc, 1)) return;
  auto* q = Lookup<CDS_Queue>(DS_KIND_QUEUE, args, 0);
  for (int i = 1; q && i < argc; ++i) q->Enqueue(&args[i]);
}

DS_BUILTIN(F_DsQueueDequeue) {
  if (!Builtin_HasArgs(argc, 1)) return;
  auto* q = Lookup<CDS_Queue>(DS_KIND_QUEUE, args, 0);
  RValue taken;
  if (q && q->Dequeue(&taken)) SetTaken(result, taken);
}

DS_BUILTIN(F_DsQueueHead) {
  if (!Builtin_HasArgs(argc, 1)) return;
  auto* q = Lookup<CDS_Queue>(DS_KIND_QUEUE, args, 0);
  if (const RValue* v = q ? q->Head() : nullptr) SetCopy(result, v);
}

DS_BUILTIN(F_DsQueueTail) {
  if (!Builtin_HasArgs(argc, 1)) return;
  auto* q = Lookup<CDS_Queue>(DS_KIND_QUEUE, args, 0);
  if (const RValue* v = q ? q->Tail() : nullptr) SetCopy(result, v);
}

// ---------------------------------------------------------------------------------------
// List

CDS_List* ListArg(const RValue* args) { return Lookup<CDS_List>(DS_KIND_LIST, args, 0); }

DS_BUILTIN(F_DsListCreate) {
  SetReal(result, DsList_Create());
}

// An empty slot is quietly nothing; only an index outside the table is an error.
DS_BUILTIN(F_DsListDestroy) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (!DsList_DestroyAt(Arg_GetInt32(args, 0))) RaiseMissing();
}

DS_BUILTIN(F_DsListClear) {
  if (!Builtin_HasArgs(argc, 1)) return;
  DsMutexLock lock;
  if (CDS_List* l = ListArg(args)) l->Clear();
}

DS_BUILTIN(F_DsListCopy) {
  if (!Builtin_HasArgs(argc, 2)) return;
  CDS_List* dst = ListArg(args);
  if (!dst) return;
  if (auto* src = Lookup<CDS_List>(DS_KIND_LIST, args, 1)) dst->CopyFrom(src);
}

DS_BUILTIN(F_DsListSize) {
  SetReal(result, 0.0);
  if (!Builtin_HasArgs(argc, 1)) return;
  if (CDS_List* l = ListArg(args)) SetReal(result, l->count);
}

DS_BUILTIN(F_DsListEmpty) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (CDS_List* l = ListArg(args)) SetReal(result, l->IsEmpty() ? 1.0 : 0.0);
}

DS_BUILTIN(F_DsListAdd) {
  if (argc < 2) {
    RaiseMissing();
    return;
  }
  CDS_List* l = ListArg(args);
  for (int i = 1; l && i < argc; ++i) l->Add(&args[i]);
}

DS_BUILTIN(F_DsListInsert) {
  if (!Builtin_HasArgs(argc, 3)) return;
  if (CDS_List* l = ListArg(args)) l->Insert(Arg_GetInt32(args, 1), &args[2]);
}

DS_BUILTIN(F_DsListReplace) {
  if (!Builtin_HasArgs(argc, 3)) return;
  if (CDS_List* l = ListArg(args)) l->Replace(Arg_GetInt32(args, 1), &args[2]);
}

DS_BUILTIN(F_DsListDelete) {
  if (!Builtin_HasArgs(argc, 2)) return;
  if (CDS_List* l = ListArg(args)) l->Delete(Arg_GetInt32(args, 1));
}

DS_BUILTIN(F_DsListFindIndex) {
  if (!Builtin_HasArgs(argc, 2)) return;
  if (CDS_List* l = ListArg(args)) SetReal(result, l->FindIndex(&args[1]));
}

DS_BUILTIN(F_DsListFindValue) {
  if (!Builtin_HasArgs(argc, 2)) return;
  CDS_List* l = ListArg(args);
  if (const RValue* item = l ? l->GetItem(Arg_GetInt32(args, 1)) : nullptr) SetCopy(result, item);
}

void ReportMark(RValue& result, int argc, RValue* args, uint32_t mark) {
  if (!Builtin_HasArgs(argc, 2)) return;
  CDS_List* l = ListArg(args);
  if (const RValue* item = l ? l->GetItem(Arg_GetInt32(args, 1)) : nullptr)
    RValueAssignBool(&result, (item->kind & mark) != 0);
}

DS_BUILTIN(F_DsListIsMap) { ReportMark(result, argc, args, DS_MARK_MAP); }
DS_BUILTIN(F_DsListIsList) { ReportMark(result, argc, args, DS_MARK_LIST); }

void SetMark(RValue& result, int argc, RValue* args, uint32_t mark) {
  SetReal(result, -1.0);
  if (!Builtin_HasArgs(argc, 2)) return;
  CDS_List* l = ListArg(args);
  RValue* item = l ? l->GetItem(Arg_GetInt32(args, 1)) : nullptr;
  if (!item) return;
  DsValue_Mark(item, mark);
  SetCopy(result, item);
}

DS_BUILTIN(F_DsListMarkAsList) { SetMark(result, argc, args, DS_MARK_LIST); }
DS_BUILTIN(F_DsListMarkAsMap) { SetMark(result, argc, args, DS_MARK_MAP); }

DS_BUILTIN(F_DsListSort) {
  if (!Builtin_HasArgs(argc, 2)) return;
  if (CDS_List* l = ListArg(args)) l->Sort(Arg_GetBool(args, 1));
}

DS_BUILTIN(F_DsListShuffle) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (CDS_List* l = ListArg(args)) l->Shuffle();
}

DS_BUILTIN(F_DsListSet) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const int32_t index = Arg_GetInt32(args, 0);
  CDS_List* l = ListArg(args);
  if (!l) return;
  const int32_t position = Arg_GetInt32(args, 1);
  if (position < 0) {
    g_DebugConsole->Output("LIST %d index is negative (%d)\n", index, position);
    return;
  }
  l->Set(position, &args[2], nullptr);
}

// The old value goes back to the script without the list's marks.
DS_BUILTIN(F_DsListSetPost) {
  if (!Builtin_HasArgs(argc, 3)) return;
  CDS_List* l = ListArg(args);
  if (!l) return;
  RValue old = Undefined();
  l->Set(Arg_GetInt32(args, 1), &args[2], &old);
  SetTaken(result, old);
}

DS_BUILTIN(F_DsListSetPre) {
  if (!Builtin_HasArgs(argc, 3)) return;
  CDS_List* l = ListArg(args);
  if (!l) return;
  l->Set(Arg_GetInt32(args, 1), &args[2], nullptr);
  SetCopy(result, &args[2]);
}

// ---------------------------------------------------------------------------------------
// Priority

CDS_Priority* PriorityArg(const RValue* args) { return Lookup<CDS_Priority>(DS_KIND_PRIORITY, args, 0); }

DS_BUILTIN(F_DsPriorityCreate) {
  SetReal(result, CreateIn<CDS_Priority>(DS_KIND_PRIORITY));
}

DS_BUILTIN(F_DsPriorityDestroy) {
  if (!Builtin_HasArgs(argc, 1)) return;
  DestroyIn<CDS_Priority>(DS_KIND_PRIORITY, args);
}

DS_BUILTIN(F_DsPriorityClear) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (CDS_Priority* p = PriorityArg(args)) p->Clear();
}

DS_BUILTIN(F_DsPriorityCopy) {
  if (!Builtin_HasArgs(argc, 2)) return;
  CDS_Priority* dst = PriorityArg(args);
  if (!dst) return;
  if (auto* src = Lookup<CDS_Priority>(DS_KIND_PRIORITY, args, 1)) dst->Assign(src);
}

DS_BUILTIN(F_DsPrioritySize) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (CDS_Priority* p = PriorityArg(args)) SetReal(result, p->count);
}

DS_BUILTIN(F_DsPriorityEmpty) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (CDS_Priority* p = PriorityArg(args)) SetReal(result, p->count == 0 ? 1.0 : 0.0);
}

DS_BUILTIN(F_DsPriorityAdd) {
  if (!Builtin_HasArgs(argc, 3)) return;
  if (CDS_Priority* p = PriorityArg(args)) p->Add(&args[1], &args[2]);
}

DS_BUILTIN(F_DsPriorityChangePriority) {
  if (!Builtin_HasArgs(argc, 3)) return;
  if (CDS_Priority* p = PriorityArg(args)) p->ChangePriority(&args[1], &args[2]);
}

DS_BUILTIN(F_DsPriorityFindPriority) {
  if (!Builtin_HasArgs(argc, 2)) return;
  CDS_Priority* p = PriorityArg(args);
  if (const RValue* priority = p ? p->FindPriority(&args[1]) : nullptr) SetCopy(result, priority);
}

DS_BUILTIN(F_DsPriorityDeleteValue) {
  if (!Builtin_HasArgs(argc, 2)) return;
  if (CDS_Priority* p = PriorityArg(args)) p->DeleteValue(&args[1]);
}

DS_BUILTIN(F_DsPriorityDeleteMin) {
  if (!Builtin_HasArgs(argc, 1)) return;
  CDS_Priority* p = PriorityArg(args);
  if (!p) return;
  RValue taken;
  p->DeleteMin(&taken);
  SetTaken(result, taken);
}

DS_BUILTIN(F_DsPriorityFindMin) {
  if (!Builtin_HasArgs(argc, 1)) return;
  CDS_Priority* p = PriorityArg(args);
  if (const RValue* v = p ? p->FindMin() : nullptr) SetCopy(result, v);
}

DS_BUILTIN(F_DsPriorityDeleteMax) {
  if (!Builtin_HasArgs(argc, 1)) return;
  CDS_Priority* p = PriorityArg(args);
  if (!p) return;
  RValue taken;
  p->DeleteMax(&taken);
  SetTaken(result, taken);
}

DS_BUILTIN(F_DsPriorityFindMax) {
  if (!Builtin_HasArgs(argc, 1)) return;
  CDS_Priority* p = PriorityArg(args);
  if (const RValue* v = p ? p->FindMax() : nullptr) SetCopy(result, v);
}

#undef DS_BUILTIN

// ---------------------------------------------------------------------------------------
// Registration

struct DsEntry {
  const char* name;
  TSLBuiltinFn function;
  int argumentCount;  // as registered, -1 for any; a call passes its own count
};

// The order is the table order compiled code was built against: entries are only ever
// inserted at their places here, never appended elsewhere.
const DsEntry kEntries[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_exists", F_DsExists, 2},

    {"ds_stack_create", F_DsStackCreate, 0},
    {"ds_stack_destroy", F_DsStackDestroy, 1},
    {"ds_stack_clear", F_DsStackClear, 1},
    {"ds_stack_copy", F_DsStackCopy, 2},
    {"ds_stack_size", F_DsStackSize, 1},
    {"ds_stack_empty", F_DsStackEmpty, 1},
    {"ds_stack_push", F_DsStackPush, -1},
    {"ds_stack_pop", F_DsStackPop, 1},
    {"ds_stack_top", F_DsStackTop, 1},
    {"ds_stack_write", F_DsStackWrite, 1},
    {"ds_stack_read", F_DsStackRead, 2},

    {"ds_queue_create", F_DsQueueCreate, 0},
    {"ds_queue_destroy", F_DsQueueDestroy, 1},
    {"ds_queue_clear", F_DsQueueClear, 1},
    {"ds_queue_copy", F_DsQueueCopy, 2},
    {"ds_queue_size", F_DsQueueSize, 1},
    {"ds_queue_empty", F_DsQueueEmpty, 1},
    {"ds_queue_enqueue", F_DsQueueEnqueue, -1},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1},
    {"ds_queue_head", F_DsQueueHead, 1},
    {"ds_queue_tail", F_DsQueueTail, 1},
    {"ds_queue_write", F_DsQueueWrite, 1},
    {"ds_queue_read", F_DsQueueRead, 2},

    {"ds_list_create", F_DsListCreate, 0},
    {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1},
    {"ds_list_copy", F_DsListCopy, 2},
    {"ds_list_size", F_DsListSize, 1},
    {"ds_list_empty", F_DsListEmpty, 1},
    {"ds_list_add", F_DsListAdd, -1},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_is_map", F_DsListIsMap, 2},
    {"ds_list_is_list", F_DsListIsList, 2},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsListWrite, 1},
    {"ds_list_read", F_DsListRead, 2},
    {"ds_list_set", F_DsListSet, 3},
    {"ds_list_set_post", F_DsListSetPost, 3},
    {"ds_list_set_pre", F_DsListSetPre, 3},

    {"ds_map_create", F_DsMapCreate, 0},
    {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", F_DsMapClear, 1},
    {"ds_map_copy", F_DsMapCopy, 2},
    {"ds_map_size", F_DsMapSize, 1},
    {"ds_map_empty", F_DsMapEmpty, 1},
    {"ds_map_add", F_DsMapAdd, 3},
    {"ds_map_set", F_DsMapSet, 3},
    {"ds_map_set_pre", F_DsMapSetPre, 3},
    {"ds_map_set_post", F_DsMapSetPost, 3},
    {"ds_map_add_list", F_DsMapAddList, 3},
    {"ds_map_add_map", F_DsMapAddMap, 3},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_replace_list", F_DsMapReplaceList, 3},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2},
    {"ds_map_keys_to_array", F_DsMapKeysToArray, -1},
    {"ds_map_values_to_array", F_DsMapValuesToArray, -1},
    {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_is_map", F_DsMapIsMap, 2},
    {"ds_map_is_list", F_DsMapIsList, 2},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2},
    {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_write", F_DsMapWrite, 1},
    {"ds_map_read", F_DsMapRead, 2},
    {"ds_map_secure_save", F_DsNeedsFileLayer, 2},
    {"ds_map_secure_load", F_DsNeedsFileLayer, 1},
    {"ds_map_secure_load_buffer", F_DsNeedsFileLayer, 1},
    {"ds_map_secure_save_buffer", F_DsNeedsFileLayer, 2},

    {"ds_priority_create", F_DsPriorityCreate, 0},
    {"ds_priority_destroy", F_DsPriorityDestroy, 1},
    {"ds_priority_clear", F_DsPriorityClear, 1},
    {"ds_priority_copy", F_DsPriorityCopy, 2},
    {"ds_priority_size", F_DsPrioritySize, 1},
    {"ds_priority_empty", F_DsPriorityEmpty, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1},
    {"ds_priority_write", F_DsPriorityWrite, 1},
    {"ds_priority_read", F_DsPriorityRead, 2},

    // The grid entries follow, from their own table.
};

}  // namespace

void Ds_RegisterBuiltins() {
  for (const DsEntry& e : kEntries) Function_Add(e.name, e.function, e.argumentCount);
  for (int i = 0; i < g_DsGridEntryCount; ++i)
    Function_Add(g_DsGridEntries[i].name, g_DsGridEntries[i].function, g_DsGridEntries[i].argumentCount);
}
