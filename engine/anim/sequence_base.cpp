// Change stamps and the collector side of the sequence objects.
#include "engine/anim/sequence_base.h"

#include "engine/core/gc.h"
#include "engine/core/rvalue.h"

namespace {
int32_t g_ChangeCounter = 1;
}  // namespace

int32_t SequenceChange_Counter() { return g_ChangeCounter; }

CSequenceBaseClass::CSequenceBaseClass(int32_t objectKind, const char* name)
    : KXObjectBase(0, RVK_UNSET) {
  KXObjectBase_Register(this, objectKind);
  className = name;
  changeStamp = g_ChangeCounter;
  refreshStamp = g_ChangeCounter;
  ++g_ChangeCounter;
}

void CSequenceBaseClass::Free(bool keepSmallMap) {
  PreFree();
  ClearVariables(keepSmallMap, nullptr);
  delete this;
}

void CSequenceBaseClass::FreeForGeneration(int32_t /*flag*/, GCDeferredList* deferred) {
  ClearVariables(false, deferred);
  delete this;
}

bool CSequenceBaseClass::IsChangedSince(int32_t stamp) {
  if (refreshStamp < g_ChangeCounter) {
    RefreshCache();
    refreshStamp = g_ChangeCounter;
  }
  return stamp < changeStamp;
}

int32_t CSequenceBaseClass::MarkChanged() {
  changeStamp = g_ChangeCounter;
  return ++g_ChangeCounter;
}

void Sequence_QueueMark(KXObjectBase* object) {
  if (object) GC_QueueForMark(object, false);
}
