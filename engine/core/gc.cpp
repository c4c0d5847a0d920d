// Collector: the write-owner stack and the write barrier.
#include "engine/core/gc.h"

#include "engine/core/memory_manager.h"

namespace {
KXObjectBase** s_Owners = nullptr;
int32_t s_OwnerCount = 0;
int32_t s_OwnerCapacity = 0;
}  // namespace

void GC_PushWriteOwner(KXObjectBase* object) {
  if (s_OwnerCount == s_OwnerCapacity) {
    const int32_t capacity = s_OwnerCapacity ? s_OwnerCapacity * 2 : 1;
    void* grown = VN_REALLOC(s_Owners, static_cast<size_t>(capacity) * sizeof(KXObjectBase*));
    if (!grown) return;
    s_Owners = static_cast<KXObjectBase**>(grown);
    s_OwnerCapacity = capacity;
  }
  s_Owners[s_OwnerCount++] = object;
}

void GC_PopWriteOwners(int32_t n) { s_OwnerCount = n < s_OwnerCount ? s_OwnerCount - n : 0; }
void GC_PopWriteOwner() { GC_PopWriteOwners(1); }
KXObjectBase* GCRootStack_Top() { return s_OwnerCount > 0 ? s_Owners[s_OwnerCount - 1] : nullptr; }

// Remembered sets exist only once objects have generations; until the collector gives them
// one there is nothing a store has to record.
void GC_WriteBarrier(KXObjectBase* container, KXObjectBase* stored) {
  (void)container;
  (void)stored;
}
