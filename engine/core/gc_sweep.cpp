// Sweeping: the dispose pass, freeing the unmarked objects of the collected generations, and
// promotion with compaction after an old-generation collection.
#include <cstdio>

#include "engine/core/error.h"
#include "engine/core/gc_deferred.h"
#include "engine/core/gc_internal.h"
#include "engine/core/gc_thread.h"
#include "engine/core/hash_map.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_ref.h"

namespace {

GCDisposeCallFn s_DisposeCaller = nullptr;

// Dead arrays of a sweep on the main thread. Releasing an item that holds an array touches
// that array's record, which may be dead too: every dead array's items are released first,
// and the arrays deleted after, as the collector thread does across two batches.
GCDeferredList s_DeadArrays{};
bool s_HaveDeadArrays = false;

void Output(const char* text) {
  if (g_MemoryOutput) g_MemoryOutput(text);
}

// The exception's message when it carries one.
void ReportEscaped(const char* what, const KXTSLException* e) {
  char line[ERROR_TEXT_MAX + 96];
  const char* message = e && e->Message() ? e->Message() : "unknown exception";
  std::snprintf(line, sizeof line, "Garbage collector: exception in %s ignored: %s\n", what, message);
  Output(line);
}

void CallMethod(KXObjectBase* self, RValue* method) {
  KXObjectBase* o = method->pObj;
  if (!o || o->objectKind != OBJECT_KIND_METHOD) return;
  RValue result{};
  result.kind = RVK_UNDEFINED;
  Method_Invoke(self, self, &result, static_cast<CScriptRef*>(o), 0, nullptr);
  RValueDestroy(&result);
}

// A script's dispose method may throw; the collection goes on regardless.
void CallDispose(KXObjectBase* object, RValue* method) {
  try {
    (s_DisposeCaller ? s_DisposeCaller : CallMethod)(object, method);
  } catch (const KXTSLException& e) {
    ReportEscaped("a dispose method", &e);
  } catch (...) {
    ReportEscaped("a dispose method", nullptr);
  }
}

bool Dead(const KXObjectBase* o, int32_t slot, int32_t g) {
  return o && !GCMark_IsSet(slot) && o->generation <= g;
}

// A "dispose" member may use whatever dies with its struct (the method itself, its bound
// self, other members): every one of them runs before anything of the sweep is freed. The
// collector thread frees without calling them.
void CallDisposeMembers(int32_t g, int32_t end) {
  for (int32_t slot = g_GC.rangeStart; slot < end;) {
    if ((slot & 31) == 0 && slot + 32 <= end && GCMark_Word(slot >> 5) == 0xFFFFFFFFu) {
      slot += 32;
      continue;
    }
    KXObjectBase* o = GCObjectSlots_Get(slot);
    if (Dead(o, slot, g)) {
      try {
        GC_CallDisposeMember(o);
      } catch (const KXTSLException& e) {
        ReportEscaped("freeing an object", &e);
      } catch (...) {
        ReportEscaped("freeing an object", nullptr);
      }
    }
    ++slot;
  }
}

// Whatever a class's clean-up throws, the object still leaves the table and is freed.
void FreeDead(KXObjectBase* o, int32_t g) {
  GC_RemoveFromSetsUpTo(o, g);
  if (g_GC.threadActive) {
    try {
      o->PreFree();  // weak references and main-thread structures let go here
    } catch (const KXTSLException& e) {
      ReportEscaped("freeing an object", &e);
    } catch (...) {
      ReportEscaped("freeing an object", nullptr);
    }
    GCObjectSlots_Free(o->gcSlot);
    o->gcSlot = -1;
    GCThread_Append(o);
    return;
  }
  if (o->objectKind == OBJECT_KIND_ARRAY) {
    GCObjectSlots_Free(o->gcSlot);
    o->gcSlot = -1;
    o->FreeForGeneration(0, &s_DeadArrays);
    s_HaveDeadArrays = true;
    return;
  }
  try {
    GC_FreeObject(o, false);
  } catch (const KXTSLException& e) {
    ReportEscaped("freeing an object", &e);
  } catch (...) {
    ReportEscaped("freeing an object", nullptr);
  }
}

}  // namespace

void GC_SetDisposeCaller(GCDisposeCallFn caller) { s_DisposeCaller = caller; }

bool GCSweep_DisposePass(int32_t g) {
  bool called = false;
  const int32_t end = g_GC.rangeEnd < GCObjectSlots_Capacity() ? g_GC.rangeEnd : GCObjectSlots_Capacity();
  for (int32_t slot = g_GC.rangeStart; slot < end; ++slot) {
    KXObjectBase* o = GCObjectSlots_Get(slot);
    if (!Dead(o, slot, g) || (o->objFlags & OBJFLAG_DISPOSED)) continue;
    RValue* method = o->GetDisposeMethod();
    if (!method || RValueKindOf(method) == RVK_UNSET) continue;
    o->objFlags |= OBJFLAG_DISPOSED;  // once, even when the method throws
    CallDispose(o, method);
    called = true;
  }
  return called;
}

// Stops once every live object has been seen; whole words of marked slots are skipped.
void GCSweep_Run(int32_t g) {
  GCGeneration* G = &g_GC.gens[g];
  G->freed = 0;
  const int32_t end = g_GC.rangeEnd < GCObjectSlots_Capacity() ? g_GC.rangeEnd : GCObjectSlots_Capacity();
  if (!g_GC.threadActive) CallDisposeMembers(g, end);
  const int32_t live = GCObjectSlots_LiveCount();
  int32_t seen = 0;
  for (int32_t slot = g_GC.rangeStart; slot < end && seen < live;) {
    if ((slot & 31) == 0 && slot + 32 <= end && GCMark_Word(slot >> 5) == 0xFFFFFFFFu) {
      seen += 32;
      slot += 32;
      continue;
    }
    KXObjectBase* o = GCObjectSlots_Get(slot);
    if (o) ++seen;
    if (Dead(o, slot, g)) {
      if (o->gcSlot != slot) {
        char line[96];
        std::snprintf(line, sizeof line, "Entry in wrong slot - entry = %d, actual = %d\n", o->gcSlot, slot);
        Output(line);
        o->gcSlot = slot;  // the table's slot is the one to give back
      }
      FreeDead(o, g);
      ++G->freed;
    }
    ++slot;
  }
  if (s_HaveDeadArrays) {
    GCDeferredList_Drain(&s_DeadArrays);
    GCDeferredList_DeleteArrays(&s_DeadArrays);
    s_HaveDeadArrays = false;
  }
}

void GCSweep_Promote(int32_t g) {
  for (int32_t k = g - 2; k >= 0; --k) {
    PtrHashMap* from = g_GC.gens[k].set;
    if (!from) continue;
    for (int32_t i = 0; i < from->capacity; ++i)
      if (from->slots[i].hash > 0) GC_SetInsert(k + 1, static_cast<KXObjectBase*>(from->slots[i].value));
    PtrHashMap_Clear(from);
  }
  int32_t first = 0x7FFFFFFF, last = -1;
  for (int32_t k = 0; k <= g; ++k) {
    if (g_GC.gens[k].minSlot < first) first = g_GC.gens[k].minSlot;
    if (g_GC.gens[k].maxSlot > last) last = g_GC.gens[k].maxSlot;
    GC_ResetGenerationRange(k);
  }
  if (last >= first) GCObjectSlots_Compact(first, last, g - 1);
}
