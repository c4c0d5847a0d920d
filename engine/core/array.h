// RefDynamicArrayOfRValue: the array record behind array values, copy on write and element access.
#pragma once
#include <cstdint>

#include "engine/core/object.h"

struct RValue;

constexpr int32_t ARRAY_FLAG_IMMUTABLE = 0x1;
// The array index that names a whole variable rather than one of its elements.
constexpr int32_t ARRAY_INDEX_WHOLE = static_cast<int32_t>(0x80000000u);

// referenceCount counts array values, not collector references: reaching 0 frees nothing,
// the collector reclaims arrays that nothing marks.
class RefDynamicArrayOfRValue : public KXObjectBase {
 public:
  RefDynamicArrayOfRValue();
  ~RefDynamicArrayOfRValue() override;  // releases every item and frees the storage

  bool Mark(uint32_t* bitmap, int32_t bitCount) override;  // also queues every item's object
  void Free(bool keepSmallMap) override;
  void FreeForGeneration(int32_t flag, GCDeferredList* deferred) override;

  int32_t referenceCount = 1;
  int32_t flags = 0;
  RValue* items = nullptr;        // capacity elements; those past length are zero bytes
  KXObjectBase* owner = nullptr;  // the self that may write in place
  int32_t reserved = 0;
  int32_t length = 0;
  int32_t capacity = 0;
};

// Arrays have value semantics through copy on write while this is on (the default).
extern bool g_ArrayCopyOnWrite;

// Set by the variable layer's element operations for an index out of range; the variable
// layer reports it.
struct ArrayIndexError {
  bool set;
  int32_t index;
  int32_t zero;
  int32_t length;
  int32_t minusOne;
};
extern ArrayIndexError g_ArrayIndexError;

// The array whose element RValueGetElement last handed out for a nested write.
extern RefDynamicArrayOfRValue* g_ArrayWriteParent;

// A new array: reference count 1, no owner, no elements.
RefDynamicArrayOfRValue* Array_CreateEmpty();

// Sets the element count. Growing past the capacity reallocates to exactly that many
// elements; new elements are the number 0; dropped ones are released and the storage
// shrinks to fit. False (and nothing changed) when the storage cannot be had.
bool Array_SetLength(RefDynamicArrayOfRValue* array, int32_t length);

// A new array owned by owner holding copies of count elements of source from start (count
// INT32_MAX: to the end); source loses the reference its caller moves to the copy.
RefDynamicArrayOfRValue* Array_Duplicate(RefDynamicArrayOfRValue* source, KXObjectBase* owner,
                                         int32_t start, int32_t count);

// Element to write in value, which becomes an array of the current self's when it is none,
// is copied first when it is shared with another self, and grows to hold index. Null for a
// negative index. Raises for an immutable array and for an index it cannot grow to.
RValue* RValueArrayPrepareWrite(RValue* value, int32_t index);
// RValueArrayPrepareWrite, then the array becomes the write owner; the caller stores (when
// it got an element) and pops with GC_PopWriteOwners.
RValue* RValueArrayElementForWrite(RValue* value, int32_t index);
// Element to read; raises (and answers null) for an index out of range, and for a value
// that is no array (answering the value itself).
RValue* RValueArrayGetElement(RValue* value, int32_t index);
// Element for a reader that tolerates misses: null unless it exists.
RValue* Array_GetElementPtr(RValue* value, int32_t index);

// Element access on a variable slot for the variable layer. index ARRAY_INDEX_WHOLE names
// the whole slot. See the notes in array.cpp.
bool RValueGetElement(RValue* out, RValue* slot, KXObjectBase* self, int32_t index, bool forWrite,
                      bool grow);
void RValueSetElement(RValue* slot, const RValue* source, KXObjectBase* self, int32_t index);
void RValueSetElementFast(RValue* slot, const RValue* source, KXObjectBase* self, int32_t index);
void RValueAssignThroughProperty(RValue* slot, const RValue* source, KXObjectBase* self,
                                 int32_t index);
