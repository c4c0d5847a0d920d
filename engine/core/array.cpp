// RefDynamicArrayOfRValue: making, sizing and deleting array records.
#include "engine/core/array.h"

#include <new>

#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : KXObjectBase(0, RVK_UNSET) {
  objectKind = OBJECT_KIND_ARRAY;
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue() {
  for (int32_t i = 0; i < length; ++i) RValueDestroy(&items[i]);
  VN_FREE(items);
  items = nullptr;
  length = 0;
}

RefDynamicArrayOfRValue* Array_CreateEmpty() { return new RefDynamicArrayOfRValue(); }

bool Array_SetLength(RefDynamicArrayOfRValue* array, int32_t length) {
  if (length < 0) return false;
  if (length > array->length) {
    // Realloc zero-fills what it adds.
    void* grown = VN_REALLOC(array->items, static_cast<size_t>(length) * sizeof(RValue));
    if (!grown) return false;
    array->items = static_cast<RValue*>(grown);
    array->length = length;
    return true;
  }
  for (int32_t i = length; i < array->length; ++i) RValueDestroy(&array->items[i]);
  array->length = length;
  if (length == 0) {
    VN_FREE(array->items);
    array->items = nullptr;
  } else if (void* shrunk = VN_REALLOC(array->items, static_cast<size_t>(length) * sizeof(RValue))) {
    array->items = static_cast<RValue*>(shrunk);
  }  // else the larger block simply stays
  return true;
}
