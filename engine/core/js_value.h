// The script language's own conversions and comparisons of values: to primitives, numbers,
// 32-bit integers, text and truth, strict and loose equality and ordering.
#pragma once
#include <cstddef>
#include <cstdint>

struct RValue;
class KXObjectBase;

// Answers of the conversions: done, failed (out unchanged or NaN), or a script exception is
// being unwound (the caller stops at once).
enum JSResult : int {
  JS_OK = 0,
  JS_FAILED = 1,
  JS_UNWINDING = 2,
};

// Which conversion a struct is asked for first: none, "toString", "valueOf".
enum JSHint : int {
  JS_HINT_NONE = 0,
  JS_HINT_STRING = 1,
  JS_HINT_NUMBER = 2,
};

// True for a struct value whose object is a method. Kinds that can never be called answer
// false; the others (arrays, pointers, vectors, ...) raise "unhandled type for JS_IsCallable %d".
bool JS_IsCallable(const RValue* value);
// out (fresh storage) = a counted copy of a primitive value, or a struct's default value.
int F_JS_ToPrimitive(RValue* out, const RValue* value, int hint);
// The struct's "toString" and "valueOf" members, in the order the hint asks, called until one
// answers a primitive; NaN when neither does.
int JS_DefaultValue(KXObjectBase* object, RValue* out, int hint);

// Number conversions of any value (JS_ToNumber first): NaN, infinities and zeros give 0,
// other values lose their fraction and wrap modulo 2^32.
int JS_ToInt32(int32_t* out, const RValue* value);
int JS_ToUint32(uint32_t* out, const RValue* value);
int32_t JS_DoubleToInt32(double d);
uint32_t JS_DoubleToUint32(double d);

// out (fresh storage) = a new string value: "NaN", "Infinity", numbers in their shortest
// round-trip form, texts copied, "undefined", "null", "true"/"false", structs through their
// default value, anything else "[[unknown]]".
int JS_ToString(RValue* out, const RValue* value);
// The shortest text that reads back as d, laid out as the script language prints numbers:
// plain digits up to 21 integer digits, "0.000001" down to 1e-6, exponent form beyond
// ("1e+21", "1.5e-7"). size must be at least JS_NUMBER_TEXT_SIZE; answers the length.
constexpr size_t JS_NUMBER_TEXT_SIZE = 32;
int32_t JS_NumberToText(double d, char* out, size_t size);

bool JS_ToBoolean(const RValue* value);

bool JS_StrictEquals(const RValue* a, const RValue* b);
// *out = 1 when equal, else 0. Answers JS_FAILED after raising a failed conversion.
int JS_Equals(int* out, const RValue* a, const RValue* b);
// *out = 1 (x < y), 0, or -1 when either side is NaN (undefined). leftFirst: x is converted
// before y.
int JS_LessThan(int* out, const RValue* x, const RValue* y, bool leftFirst);

// JS_ToNumber's conversion of structs (g_JSStructToNumber): the struct's primitive value, read
// with the number hint, as a number; NaN when it has none.
int JS_StructToNumber(RValue* out, KXObjectBase* object, bool allowInt64);
