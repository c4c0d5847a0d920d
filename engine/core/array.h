// RefDynamicArrayOfRValue: the array record behind array values.
#pragma once
#include <cstdint>

#include "engine/core/object.h"

constexpr int32_t ARRAY_FLAG_IMMUTABLE = 0x1;

// referenceCount counts array values, not collector references: reaching 0 frees nothing,
// the collector reclaims arrays that nothing marks.
class RefDynamicArrayOfRValue : public KXObjectBase {
 public:
  RefDynamicArrayOfRValue();
  ~RefDynamicArrayOfRValue() override;  // releases every item and frees the storage

  int32_t referenceCount = 1;
  int32_t flags = 0;
  RValue* items = nullptr;               // exactly length elements
  KXObjectBase* owner = nullptr;         // the self that may write in place
  int32_t reserved = 0;
  int32_t length = 0;
};

// A new array: reference count 1, no owner, no elements.
RefDynamicArrayOfRValue* Array_CreateEmpty();

// Sets the element count, reallocating the storage to exactly that many elements. New
// elements are zero bytes, which read as the number 0; dropped ones are released. False
// (and nothing changed) when the storage cannot be had.
bool Array_SetLength(RefDynamicArrayOfRValue* array, int32_t length);
