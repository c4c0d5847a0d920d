// Collector entry points the value layer and the object model call.
#pragma once
#include <cstdint>

class KXObjectBase;
class GCObjectContainer;

// The object values are being stored into: compiled code pushes it before a store and pops
// it after; value copies name the top to the write barrier. Not a root.
void GC_PushWriteOwner(KXObjectBase* object);
void GC_PopWriteOwners(int32_t n);
void GC_PopWriteOwner();
KXObjectBase* GCRootStack_Top();  // null when empty

// Called whenever a reference to stored is put into container.
void GC_WriteBarrier(KXObjectBase* container, KXObjectBase* stored);

// The object table: every registered object sits in one slot; its gcSlot is that index.
// Alloc answers -1 only when the table could not grow.
int32_t GCObjectSlots_Alloc(KXObjectBase* object);
void GCObjectSlots_Free(int32_t slot);
KXObjectBase* GCObjectSlots_Get(int32_t slot);  // null for an empty or foreign index
int32_t GCObjectSlots_LiveCount();
int32_t GCObjectSlots_Capacity();

constexpr int GC_GENERATION_COUNT = 5;  // 0 youngest to 4 permanent

// Widens the slot range a generation's objects occupy.
void GC_GenerationAddSlot(int32_t generation, int32_t slot);
void GC_GetGenerationSlotRange(int32_t generation, int32_t* minSlot, int32_t* maxSlot);

// The generation new objects are born into (the permanent one while the data file loads).
int32_t GC_GetAllocGeneration();
void GC_SetAllocGeneration(int32_t generation);

// Collection count since start, from 1; an object marked in this epoch is alive.
uint32_t GC_GetEpoch();

// The root container keeps objects alive that nothing else refers to (shared prototypes,
// objects of other subsystems). It is made on first need.
GCObjectContainer* GC_GetRootContainer();
void GC_AddRootObject(KXObjectBase* object);
void GC_RemoveRootObject(KXObjectBase* object);
bool GC_IsRootObject(const KXObjectBase* object);
// What a store made outside any write owner is recorded against: the root container, or
// null before it exists (no script has run then).
KXObjectBase* GC_GetGlobalRootObject();
