// Building result arrays for built-ins: from numbers, from number-or-text pairs, and appending.
#pragma once
#include <cstdint>

struct RValue;
class RefDynamicArrayOfRValue;
class KXObjectBase;

struct ArrayPair {
  double number;
  const char* text;  // null: the element is the number
};

// Makes result a new array of the n values, in order.
void Array_CreateFromReals(RValue* result, int32_t n, const double* values);
// Makes result a new array of n elements: a new string where a pair has text, else its number.
void Array_CreateFromPairs(RValue* result, int32_t n, const ArrayPair* pairs);
// Appends a copy of value to the array array holds; nothing when it holds no array.
void Array_AppendValue(RValue* array, const RValue* value);
void Array_Push(RefDynamicArrayOfRValue* array, const RValue* value);
// The length of the array a value holds, -1 when it holds none.
int32_t Array_LengthOf(const RValue* value);
// The shared body of unsupported built-ins: the result is the number 0.
void Builtin_ReturnZero(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);
