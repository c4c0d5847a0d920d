// Result arrays for built-ins.
#include "engine/lib/array_build.h"

#include "engine/core/array.h"
#include "engine/core/gc.h"
#include "engine/core/rvalue.h"
#include "engine/lib/array_support.h"

void Array_CreateFromReals(RValue* result, int32_t n, const double* values) {
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(*result);
  if (n <= 0 || !Array_SetLength(a, n)) return;
  for (int32_t i = 0; i < n; ++i) RValueFromReal(&a->items[i], values[i]);
}

void Array_CreateFromPairs(RValue* result, int32_t n, const ArrayPair* pairs) {
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(*result);
  if (n <= 0 || !Array_SetLength(a, n)) return;
  array_support::StoreScope scope(a);
  for (int32_t i = 0; i < n; ++i) {
    if (pairs[i].text) RValueInitString(&a->items[i], pairs[i].text);
    else RValueFromReal(&a->items[i], pairs[i].number);
  }
}

void Array_Push(RefDynamicArrayOfRValue* array, const RValue* value) {
  if (!array || array->length == INT32_MAX || !Array_SetLength(array, array->length + 1)) return;
  RValue* last = &array->items[array->length - 1];
  last->v64 = 0;
  last->flags = 0;
  last->kind = RVK_UNDEFINED;
  array_support::StoreAt(array, array->length - 1, value);
}

void Array_AppendValue(RValue* array, const RValue* value) {
  if (array && RValueKindOf(array) == RVK_ARRAY) Array_Push(array->pArray, value);
}

int32_t Array_LengthOf(const RValue* value) {
  return value && RValueKindOf(value) == RVK_ARRAY && value->pArray ? value->pArray->length : -1;
}

void Builtin_ReturnZero(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) {
  RValueDestroy(&result);
  RValueFromReal(&result, 0.0);
}
