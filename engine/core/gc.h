// Collector entry points the value layer calls: the write-owner stack and the write barrier.
#pragma once
#include <cstdint>

class KXObjectBase;

// The object values are being stored into: compiled code pushes it before a store and pops
// it after; value copies name the top to the write barrier. Not a root.
void GC_PushWriteOwner(KXObjectBase* object);
void GC_PopWriteOwners(int32_t n);
void GC_PopWriteOwner();
KXObjectBase* GCRootStack_Top();  // null when empty

// Called whenever a reference to stored is put into container.
void GC_WriteBarrier(KXObjectBase* container, KXObjectBase* stored);
