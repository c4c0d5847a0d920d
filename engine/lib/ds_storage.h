// Value storage of the containers: growing, releasing and copying runs of stored values.
#pragma once
#include <cstdint>

struct RValue;
class DS_GCProxy;

// Grows *items to newCapacity slots (nothing when it has that many); added slots read as
// real 0. Past what the int32 capacity or memory allows it raises "Out of memory growing
// <what> to <n> items" and changes nothing.
bool DsStorage_Grow(RValue** items, int32_t* capacity, int64_t newCapacity, const char* what);

// Releases slots [from, to) and leaves them real 0.
void DsStorage_Release(RValue* items, int32_t from, int32_t to);

// Makes *items a slot-for-slot copy of source's capacity slots, flags and marks included,
// releasing what it held; the copies are stored with owner as the write owner.
bool DsStorage_CopySlots(RValue** items, int32_t* capacity, const RValue* source,
                         int32_t sourceCapacity, DS_GCProxy* owner, const char* what);

// Frees the storage (the values must have been released) and zeroes the capacity.
void DsStorage_Free(RValue** items, int32_t* capacity);
