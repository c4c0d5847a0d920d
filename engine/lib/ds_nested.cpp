// Nested-container marks: stamping a mark with the container it names, and the nested
// destroy, run as a work list so that a long chain of nested containers cannot exhaust the
// stack.
#include "engine/lib/ds_nested.h"

#include <unordered_set>
#include <vector>

#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_table.h"

namespace {

struct Pending {
  int32_t kind;
  void* container;
};

// State of the operation in progress; only touched under DsMutex.
int32_t s_Depth = 0;
std::unordered_set<const void*> s_InProgress;
std::vector<Pending> s_Pending;

int32_t TableKindOf(uint32_t kindWord) {
  if (kindWord & DS_MARK_MAP) return DS_KIND_MAP;
  return (kindWord & DS_MARK_LIST) ? DS_KIND_LIST : 0;
}

// The index a marked value names. Object kinds name none (converting a struct could run
// script code in the middle of a destroy), nor do pointers, whose flags are not ours to
// stamp; a text that is not a number names none either, quietly.
bool NamedIndex(const RValue* v, int32_t* index) {
  switch (RValueKindOf(v)) {
    case RVK_ARRAY:
    case RVK_STRUCT:
    case RVK_ACCESSOR:
    case RVK_PTR: return false;
    default: break;
  }
  RValue plain = *v;
  plain.kind &= RVK_KIND_MASK;
  const bool suppressed = g_ErrorsSuppressed, occurred = g_ErrorOccurred;
  g_ErrorsSuppressed = true;
  g_ErrorOccurred = false;
  *index = RValueToInt32(&plain);
  const bool ok = !g_ErrorOccurred;
  g_ErrorsSuppressed = suppressed;
  g_ErrorOccurred = occurred;
  return ok;
}

void DeleteContainer(const Pending& p) {
  if (p.kind == DS_KIND_LIST) {
    delete static_cast<CDS_List*>(p.container);
  } else {
    delete static_cast<CDS_Map*>(p.container);
  }
}

}  // namespace

void DsValue_Mark(RValue* v, uint32_t mark) {
  const uint32_t before = v->kind & DS_MARKS;
  v->kind |= mark & DS_MARKS;
  const int32_t kind = TableKindOf(v->kind);
  if (before != 0 && TableKindOf(before) == kind) return;  // still names the same container
  int32_t index = -1;
  if (!NamedIndex(v, &index)) return;
  DsMutexLock lock;
  const DsTable* t = Ds_GetTable(kind);
  uint32_t stamp = 0;  // 0: no container can be named; taken as "whatever is there"
  if (index >= 0) {
    const uint32_t generation = index < t->length ? t->generations[index] : 0;
    stamp = DsTable_Get(t, index) ? generation : generation + 1;
  }
  v->flags = stamp;
}

void DsValue_CopyOut(RValue* dst, const RValue* src) {
  RValueCopyConstruct(dst, src);
  if ((src->kind & DS_MARKS) && RValueKindOf(src) != RVK_PTR) dst->flags = 0;
  dst->kind &= RVK_KIND_MASK;
}

DsNestedDestroy::DsNestedDestroy(const void* container) {
  DsMutex_Lock();
  if (s_Depth++ == 0) s_InProgress.clear();
  s_InProgress.insert(container);
}

DsNestedDestroy::~DsNestedDestroy() {
  // The outermost scope destroys what the operation found; each destroy joins it and may
  // add more.
  while (s_Depth == 1 && !s_Pending.empty()) {
    const Pending p = s_Pending.back();
    s_Pending.pop_back();
    DeleteContainer(p);
  }
  if (--s_Depth == 0) s_InProgress.clear();
  DsMutex_Unlock();
}

void DsNestedDestroy::Release(RValue* v) {
  int32_t index = -1;
  if ((v->kind & DS_MARKS) && NamedIndex(v, &index)) {
    const int32_t kind = TableKindOf(v->kind);
    DsTable* t = Ds_GetTable(kind);
    void* named = DsTable_Get(t, index);
    const bool sameContainer = named && (v->flags == 0 || v->flags == t->generations[index]);
    if (sameContainer && s_InProgress.insert(named).second) {
      t->items[index] = nullptr;
      s_Pending.push_back({kind, named});
    }
  }
  RValueFree(v);
  v->v64 = 0;
  v->flags = 0;
  v->kind = RVK_UNDEFINED;
}
