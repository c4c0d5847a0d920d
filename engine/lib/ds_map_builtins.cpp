// The ds_map built-ins: each holds DsMutex for its whole run, reads the map argument as a
// 32-bit index and raises "Data structure with index does not exist." for a missing map.
#include "engine/lib/ds_map_builtins.h"

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/convert.h"
#include "engine/core/double_convert.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_nested.h"
#include "engine/lib/ds_table.h"

#define DS_MAP_BUILTIN(name)                                                                \
  void name([[maybe_unused]] RValue& result, [[maybe_unused]] KXObjectBase* self,           \
            KXObjectBase* /*other*/, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

namespace {

constexpr const char* kMissing = "Data structure with index does not exist.";
constexpr const char* kBadList = "Invalid list index for value";
constexpr const char* kBadMap = "Invalid map index for value";

CDS_Map* MapArg(const RValue* args, int n) {
  auto* map = static_cast<CDS_Map*>(DsTable_Get(Ds_GetTable(DS_KIND_MAP), Arg_GetInt32(args, n)));
  if (!map) Error_Raise("%s", kMissing);
  return map;
}

void SetReal(RValue& result, double d) {
  RValueAssignReal(&result, d);
  result.flags = 0;
}

void SetUndefined(RValue& result) {
  RValueDestroy(&result);
  result.v64 = 0;
  result.flags = 0;
  result.kind = RVK_UNDEFINED;
}

// A stored key or value as the script sees it: no marks, no bookkeeping.
void SetCopy(RValue& result, const RValue* stored) {
  RValue copy;
  DsValue_CopyOut(&copy, stored);
  RValueDestroy(&result);
  result = copy;
}

void SetMarkBit(RValue& result, const DsMapEntry* e, uint32_t mark) {
  if (e) RValueAssignBool(&result, (e->value.kind & mark) != 0);
}

// An index value for a nested container: a copy of the argument with its marks replaced
// by mark, the mark noting which container it names.
RValue MarkedCopy(const RValue* arg, uint32_t keepMask, uint32_t mark) {
  RValue v;
  RValueCopyConstruct(&v, arg);
  v.kind &= keepMask;
  if (RValueKindOf(&v) != RVK_PTR) v.flags = 0;
  DsValue_Mark(&v, mark);
  return v;
}

// The plain real (no marks, no other kind) that ds_map_add_list and ds_map_add_map take.
bool PlainRealIndexOf(const RValue* arg, int32_t kind) {
  if (arg->kind != RVK_NUMBER) return false;
  return DsTable_Get(Ds_GetTable(kind), Double_TruncateToInt32(arg->val)) != nullptr;
}

void AddNested(RValue& result, int argc, RValue* args, int32_t kind, uint32_t mark, const char* bad) {
  SetReal(result, 0.0);
  if (!Builtin_HasArgs(argc, 3)) return;
  DsMutexLock lock;
  CDS_Map* map = MapArg(args, 0);
  if (!map) return;
  if (!PlainRealIndexOf(&args[2], kind)) {
    Error_Raise("%s", bad);
    return;
  }
  RValue v = MarkedCopy(&args[2], RVK_KIND_MASK, mark);
  const bool added = map->Add(&args[1], &v);
  RValueFree(&v);
  SetReal(result, added ? 1.0 : 0.0);
}

void ReplaceNested(RValue& result, int argc, RValue* args, int32_t kind, uint32_t mark, const char* bad) {
  SetReal(result, 0.0);
  if (!Builtin_HasArgs(argc, 3)) return;
  DsMutexLock lock;
  CDS_Map* map = MapArg(args, 0);
  if (!map) return;
  const int32_t nested = Arg_GetInt32(args, 2);
  if (kind == DS_KIND_MAP && nested == Arg_GetInt32(args, 0)) {
    Error_Raise("Unable to use same map for replace");
    return;
  }
  if (!DsTable_Get(Ds_GetTable(kind), nested)) {
    Error_Raise("%s", bad);
    return;
  }
  RValue v = MarkedCopy(&args[2], 0x0FFFFFFFu, mark);
  const bool replaced = map->Replace(&args[1], &v);
  RValueFree(&v);
  SetReal(result, replaced ? 1.0 : 0.0);
}

// Keys or values in iteration order into an array: the given one from its length on, else
// a new one made at the first store.
void ToArray(RValue& result, KXObjectBase* self, int argc, RValue* args, bool keys) {
  SetUndefined(result);
  if (!Builtin_HasArgs(argc, 1)) return;
  DsMutexLock lock;
  CDS_Map* map = MapArg(args, 0);
  if (!map) return;
  int64_t at = 0;
  if (argc >= 2) {
    if (RValueKindOf(&args[1]) != RVK_ARRAY) {
      Error_Raise("expected array got %s\n", RValueKindName(&args[1]));
      return;
    }
    RValueCopyConstruct(&result, &args[1]);
    at = args[1].pArray ? args[1].pArray->length : 0;
  }
  for (const HashChainNode* n = map->FirstNode(); n && at <= INT32_MAX; n = map->NextNode(n), ++at) {
    const DsMapEntry* e = CDS_Map::EntryOf(n);
    RValue item;
    DsValue_CopyOut(&item, keys ? &e->key : &e->value);
    RValueSetElement(&result, &item, self, static_cast<int32_t>(at));
    RValueDestroy(&item);
  }
}

}  // namespace

DS_MAP_BUILTIN(F_DsMapCreate) {
  const int32_t buckets = argc == 1 ? Arg_GetInt32(args, 0) : DS_MAP_DEFAULT_BUCKETS;
  SetReal(result, DsMap_Create(buckets));
}

DS_MAP_BUILTIN(F_DsMapDestroy) {
  if (!Builtin_HasArgs(argc, 1)) return;
  DsMap_DestroyIndex(Arg_GetInt32(args, 0));
}

DS_MAP_BUILTIN(F_DsMapClear) {
  if (!Builtin_HasArgs(argc, 1)) return;
  DsMutexLock lock;
  if (CDS_Map* map = MapArg(args, 0)) map->Clear();
}

DS_MAP_BUILTIN(F_DsMapCopy) {
  if (!Builtin_HasArgs(argc, 2)) return;
  DsMutexLock lock;
  CDS_Map* dst = MapArg(args, 0);
  if (!dst) return;
  if (const CDS_Map* src = MapArg(args, 1)) dst->CopyFrom(src);
}

DS_MAP_BUILTIN(F_DsMapSize) {
  if (!Builtin_HasArgs(argc, 1)) return;
  DsMutexLock lock;
  if (const CDS_Map* map = MapArg(args, 0)) SetReal(result, map->Count());
}

DS_MAP_BUILTIN(F_DsMapEmpty) {
  if (!Builtin_HasArgs(argc, 1)) return;
  DsMutexLock lock;
  if (const CDS_Map* map = MapArg(args, 0)) SetReal(result, map->IsEmpty() ? 1.0 : 0.0);
}

DS_MAP_BUILTIN(F_DsMapAdd) {
  SetReal(result, 0.0);
  if (!Builtin_HasArgs(argc, 3)) return;
  DsMutexLock lock;
  if (CDS_Map* map = MapArg(args, 0)) SetReal(result, map->Add(&args[1], &args[2]) ? 1.0 : 0.0);
}

DS_MAP_BUILTIN(F_DsMapSet) {
  if (!Builtin_HasArgs(argc, 3)) return;
  DsMutexLock lock;
  if (CDS_Map* map = MapArg(args, 0)) map->Set(&args[1], &args[2], nullptr);
}

DS_MAP_BUILTIN(F_DsMapSetPre) {
  if (!Builtin_HasArgs(argc, 3)) return;
  SetCopy(result, &args[2]);
  DsMutexLock lock;
  if (CDS_Map* map = MapArg(args, 0)) map->Set(&args[1], &args[2], nullptr);
}

DS_MAP_BUILTIN(F_DsMapSetPost) {
  if (!Builtin_HasArgs(argc, 3)) return;
  DsMutexLock lock;
  CDS_Map* map = MapArg(args, 0);
  if (!map) return;
  RValue old;
  old.v64 = 0;
  old.flags = 0;
  old.kind = RVK_UNDEFINED;
  map->Set(&args[1], &args[2], &old);
  SetCopy(result, &old);
  RValueFree(&old);
}

DS_MAP_BUILTIN(F_DsMapAddList) { AddNested(result, argc, args, DS_KIND_LIST, DS_MARK_LIST, kBadList); }
DS_MAP_BUILTIN(F_DsMapAddMap) { AddNested(result, argc, args, DS_KIND_MAP, DS_MARK_MAP, kBadMap); }

DS_MAP_BUILTIN(F_DsMapReplace) {
  SetReal(result, 0.0);
  if (!Builtin_HasArgs(argc, 3)) return;
  DsMutexLock lock;
  if (CDS_Map* map = MapArg(args, 0)) SetReal(result, map->Replace(&args[1], &args[2]) ? 1.0 : 0.0);
}

DS_MAP_BUILTIN(F_DsMapReplaceList) {
  ReplaceNested(result, argc, args, DS_KIND_LIST, DS_MARK_LIST, kBadList);
}
DS_MAP_BUILTIN(F_DsMapReplaceMap) { ReplaceNested(result, argc, args, DS_KIND_MAP, DS_MARK_MAP, kBadMap); }

DS_MAP_BUILTIN(F_DsMapDelete) {
  if (!Builtin_HasArgs(argc, 2)) return;
  DsMutexLock lock;
  if (CDS_Map* map = MapArg(args, 0)) map->Delete(&args[1]);
}

DS_MAP_BUILTIN(F_DsMapExists) {
  if (!Builtin_HasArgs(argc, 2)) return;
  DsMutexLock lock;
  if (const CDS_Map* map = MapArg(args, 0)) SetReal(result, map->Exists(&args[1]) ? 1.0 : 0.0);
}

DS_MAP_BUILTIN(F_DsMapKeysToArray) { ToArray(result, self, argc, args, true); }
DS_MAP_BUILTIN(F_DsMapValuesToArray) { ToArray(result, self, argc, args, false); }

DS_MAP_BUILTIN(F_DsMapFindValue) {
  if (!Builtin_HasArgs(argc, 2)) return;
  DsMutexLock lock;
  const CDS_Map* map = MapArg(args, 0);
  if (const DsMapEntry* e = map ? map->FindEntry(&args[1]) : nullptr) SetCopy(result, &e->value);
}

DS_MAP_BUILTIN(F_DsMapIsMap) {
  if (!Builtin_HasArgs(argc, 2)) return;
  DsMutexLock lock;
  const CDS_Map* map = MapArg(args, 0);
  SetMarkBit(result, map ? map->FindEntry(&args[1]) : nullptr, DS_MARK_MAP);
}

DS_MAP_BUILTIN(F_DsMapIsList) {
  if (!Builtin_HasArgs(argc, 2)) return;
  DsMutexLock lock;
  const CDS_Map* map = MapArg(args, 0);
  SetMarkBit(result, map ? map->FindEntry(&args[1]) : nullptr, DS_MARK_LIST);
}

DS_MAP_BUILTIN(F_DsMapFindPrevious) {
  if (!Builtin_HasArgs(argc, 2)) return;
  DsMutexLock lock;
  const CDS_Map* map = MapArg(args, 0);
  if (const DsMapEntry* e = map ? map->PreviousEntry(&args[1]) : nullptr) SetCopy(result, &e->key);
}

DS_MAP_BUILTIN(F_DsMapFindNext) {
  if (!Builtin_HasArgs(argc, 2)) return;
  DsMutexLock lock;
  const CDS_Map* map = MapArg(args, 0);
  if (const DsMapEntry* e = map ? map->NextEntry(&args[1]) : nullptr) SetCopy(result, &e->key);
}

DS_MAP_BUILTIN(F_DsMapFindFirst) {
  if (!Builtin_HasArgs(argc, 1)) return;
  DsMutexLock lock;
  const CDS_Map* map = MapArg(args, 0);
  if (const DsMapEntry* e = map ? map->FirstEntry() : nullptr) SetCopy(result, &e->key);
}

DS_MAP_BUILTIN(F_DsMapFindLast) {
  if (!Builtin_HasArgs(argc, 1)) return;
  DsMutexLock lock;
  const CDS_Map* map = MapArg(args, 0);
  if (const DsMapEntry* e = map ? map->LastEntry() : nullptr) SetCopy(result, &e->key);
}
