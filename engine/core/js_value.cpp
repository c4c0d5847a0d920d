// The script language's conversions (to primitive, number, integers, text, truth) and its
// equality and ordering of values.
#include "engine/core/js_value.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/core/error.h"
#include "engine/core/exception.h"
#include "engine/core/js_number.h"
#include "engine/core/js_object.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_ref.h"
#include "engine/core/utf8.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void Fresh(RValue* v, uint32_t kind) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = kind;
}

struct Held {  // a temporary released however the scope ends
  RValue v;
  Held() { Fresh(&v, RVK_UNDEFINED); }
  ~Held() { RValueDestroy(&v); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

bool IsPrimitiveKind(uint32_t kind) {
  switch (kind) {
    case RVK_NUMBER:
    case RVK_STRING:
    case RVK_UNDEFINED:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_NULL:
    case RVK_BOOL:
    case RVK_REF:
      return true;
    default:
      return false;
  }
}

// Kinds that compare with each other by numeric value under strict equality.
bool IsNumberLike(uint32_t kind) {
  return kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_BOOL || kind == RVK_REF;
}

double NumberOf(const RValue* v) {
  switch (RValueKindOf(v)) {
    case RVK_INT32:
    case RVK_REF:
      return static_cast<double>(v->v32);
    case RVK_INT64:
      return static_cast<double>(v->v64);
    default:
      return v->val;
  }
}

const char* TextOf(const RValue* v) { return v->pRefString && v->pRefString->text ? v->pRefString->text : ""; }

// x as a double through JS_ToNumber; false when the conversion failed.
int ToDouble(const RValue* v, double* out) {
  RValue n;
  Fresh(&n, RVK_UNDEFINED);
  const int answer = JS_ToNumber(&n, v, false);
  *out = RValueKindOf(&n) == RVK_NUMBER ? n.val : NumberOf(&n);
  RValueDestroy(&n);
  return answer;
}

bool IsStruct(const RValue* v) { return RValueKindOf(v) == RVK_STRUCT; }

// Calls the member when it is a method (after reading it through its accessor when it is one)
// and answers whether the result is a primitive.
int TryConversion(KXObjectBase* object, const char* name, RValue* out, bool* found) {
  *found = false;
  RValue member;
  Property_Get(object, &member, name);  // a borrowed view
  Held read;
  if (RValueIsAccessor(&member)) {
    Accessor_Get(object, &read.v, &member);
    if (g_ExceptionUnwinding) return JS_UNWINDING;
    member = read.v;
  }
  if (!JS_IsCallable(&member)) return JS_OK;
  Held result;
  if (Method_Invoke(object, object, &result.v, static_cast<CScriptRef*>(member.pObj), 0, nullptr) == 2)
    return JS_UNWINDING;
  if (!IsPrimitiveKind(RValueKindOf(&result.v))) return JS_OK;
  *out = result.v;  // the reference moves to out
  Fresh(&result.v, RVK_UNDEFINED);
  *found = true;
  return JS_OK;
}

}  // namespace

// The struct's number for JS_ToNumber: the primitive it converts to, as a number.
int JS_StructToNumber(RValue* out, KXObjectBase* object, bool allowInt64) {
  Held primitive;
  RValue value;
  Fresh(&value, RVK_STRUCT);
  value.pObj = object;
  const int answer = F_JS_ToPrimitive(&primitive.v, &value, JS_HINT_NUMBER);
  if (answer != JS_OK) {
    Fresh(out, RVK_NUMBER);
    out->val = kNaN;
    return answer;
  }
  if (IsStruct(&primitive.v)) {  // never recurse: a struct answer counts as NaN
    Fresh(out, RVK_NUMBER);
    out->val = kNaN;
    return JS_OK;
  }
  return JS_ToNumber(out, &primitive.v, allowInt64);
}

namespace {

double WrapModulo2To32(double d) {
  if (std::isnan(d) || std::isinf(d) || d == 0.0) return 0.0;
  double t = std::trunc(d);
  double m = std::fmod(t, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return m;
}

// Unicode code-point order of two UTF-8 texts, a proper prefix first.
int CompareTexts(int* out, const char* x, const char* y) {
  const size_t nx = std::strlen(x);
  const size_t ny = std::strlen(y);
  if (nx >= ny && std::memcmp(x, y, ny) == 0) {  // x begins with y: not less
    *out = 0;
    return JS_OK;
  }
  if (nx < ny && std::memcmp(x, y, nx) == 0) {  // a proper prefix is less
    *out = 1;
    return JS_OK;
  }
  while (*x && *y) {
    const uint32_t cx = UTF8_DecodeNext(&x);
    const uint32_t cy = UTF8_DecodeNext(&y);
    if (cx != cy) {
      *out = cx < cy ? 1 : 0;
      return JS_OK;
    }
  }
  Error_Raise("I don't think we should get here...");
  *out = 1;
  return JS_OK;
}

}  // namespace

bool JS_IsCallable(const RValue* value) {
  switch (RValueKindOf(value)) {
    case RVK_STRUCT:
      return value->pObj && value->pObj->objectKind == OBJECT_KIND_METHOD;
    case RVK_NUMBER:
    case RVK_STRING:
    case RVK_UNDEFINED:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_NULL:
    case RVK_BOOL:
    case RVK_REF:
    case RVK_UNSET:
      return false;
    default:
      Error_Raise("unhandled type for JS_IsCallable %d", static_cast<int>(RValueKindOf(value)));
      return false;
  }
}

int F_JS_ToPrimitive(RValue* out, const RValue* value, int hint) {
  const uint32_t kind = RValueKindOf(value);
  if (IsPrimitiveKind(kind)) {
    out->flags = 0;
    RValueCopyConstruct(out, value);
    return JS_OK;
  }
  if (kind == RVK_STRUCT) {
    if (!value->pObj) {
      Fresh(out, RVK_NULL);
      return JS_OK;
    }
    return JS_DefaultValue(value->pObj, out, hint);
  }
  Fresh(out, RVK_UNDEFINED);
  Error_Raise("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(kind));
  return JS_FAILED;
}

int JS_DefaultValue(KXObjectBase* object, RValue* out, int hint) {
  const bool isDate = object->className && std::strcmp(object->className, "Date") == 0;
  const bool stringFirst = hint == JS_HINT_STRING || (hint != JS_HINT_NUMBER && isDate);
  const char* order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
  Fresh(out, RVK_UNDEFINED);
  for (const char* name : order) {
    bool found = false;
    const int answer = TryConversion(object, name, out, &found);
    if (answer != JS_OK || found) return answer;
  }
  RValueFromReal(out, kNaN);
  return JS_OK;
}

int32_t JS_DoubleToInt32(double d) {
  double m = WrapModulo2To32(d);
  if (m >= 2147483648.0) m -= 4294967296.0;
  return static_cast<int32_t>(m);
}

uint32_t JS_DoubleToUint32(double d) { return static_cast<uint32_t>(WrapModulo2To32(d)); }

int JS_ToInt32(int32_t* out, const RValue* value) {
  double d = 0;
  const int answer = ToDouble(value, &d);
  *out = answer == JS_OK ? JS_DoubleToInt32(d) : 0;
  return answer;
}

int JS_ToUint32(uint32_t* out, const RValue* value) {
  double d = 0;
  const int answer = ToDouble(value, &d);
  *out = answer == JS_OK ? JS_DoubleToUint32(d) : 0;
  return answer;
}

int32_t JS_NumberToText(double d, char* out, size_t size) {
  if (size < JS_NUMBER_TEXT_SIZE) {
    if (size > 0) out[0] = '\0';
    return 0;
  }
  if (std::isnan(d)) return std::snprintf(out, size, "NaN");
  if (std::isinf(d)) return std::snprintf(out, size, d < 0 ? "-Infinity" : "Infinity");
  if (d == 0.0) return std::snprintf(out, size, "0");  // -0 too
  char* p = out;
  if (d < 0) {
    *p++ = '-';
    d = -d;
  }
  // Shortest round-trip digits s (k of them) and the exponent: d = 0.s x 10^n.
  char sci[40];
  const auto r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  *r.ptr = '\0';
  char digits[24];
  int k = 0;
  const char* q = sci;
  for (; *q && *q != 'e'; ++q)
    if (*q >= '0' && *q <= '9') digits[k++] = *q;
  while (k > 1 && digits[k - 1] == '0') --k;
  const int n = std::atoi(q + 1) + 1;
  auto put = [&p](char c) { *p++ = c; };
  if (k <= n && n <= 21) {
    for (int i = 0; i < k; ++i) put(digits[i]);
    for (int i = k; i < n; ++i) put('0');
  } else if (0 < n && n <= 21) {
    for (int i = 0; i < n; ++i) put(digits[i]);
    put('.');
    for (int i = n; i < k; ++i) put(digits[i]);
  } else if (-6 < n && n <= 0) {
    put('0');
    put('.');
    for (int i = 0; i < -n; ++i) put('0');
    for (int i = 0; i < k; ++i) put(digits[i]);
  } else {
    put(digits[0]);
    if (k > 1) {
      put('.');
      for (int i = 1; i < k; ++i) put(digits[i]);
    }
    put('e');
    put(n - 1 < 0 ? '-' : '+');
    p += std::snprintf(p, 8, "%d", std::abs(n - 1));
  }
  *p = '\0';
  return static_cast<int32_t>(p - out);
}

int JS_ToString(RValue* out, const RValue* value) {
  char text[JS_NUMBER_TEXT_SIZE];
  out->flags = 0;
  switch (RValueKindOf(value)) {
    case RVK_NUMBER:
    case RVK_INT32:
    case RVK_REF:
      JS_NumberToText(NumberOf(value), text, sizeof text);
      RValueInitString(out, text);
      return JS_OK;
    case RVK_INT64:  // every digit: a double would round beyond 2^53
      std::snprintf(text, sizeof text, "%" PRId64, value->v64);
      RValueInitString(out, text);
      return JS_OK;
    case RVK_STRING:
      RValueCopyConstruct(out, value);
      return JS_OK;
    case RVK_UNDEFINED:
      RValueInitString(out, "undefined");
      return JS_OK;
    case RVK_NULL:
      RValueInitString(out, "null");
      return JS_OK;
    case RVK_BOOL:
      RValueInitString(out, value->val != 0.0 ? "true" : "false");
      return JS_OK;
    case RVK_STRUCT: {
      Held primitive;
      const int answer = F_JS_ToPrimitive(&primitive.v, value, JS_HINT_STRING);
      if (answer != JS_OK) {
        RValueInitString(out, "");
        return answer;
      }
      if (IsStruct(&primitive.v)) {  // a struct default value would convert forever
        RValueInitString(out, "[[unknown]]");
        return JS_OK;
      }
      return JS_ToString(out, &primitive.v);
    }
    default:
      RValueInitString(out, "[[unknown]]");
      return JS_OK;
  }
}

bool JS_ToBoolean(const RValue* value) {
  switch (RValueKindOf(value)) {
    case RVK_NUMBER: {
      const double d = value->val;
      return !(d == 0.0 || std::isnan(d));
    }
    case RVK_INT32:
    case RVK_REF:
      return value->v32 != 0;
    case RVK_INT64:
      return value->v64 != 0;
    case RVK_STRING:
      return TextOf(value)[0] != '\0';
    case RVK_STRUCT:
      return true;
    case RVK_BOOL:
      return value->val != 0.0;
    case RVK_UNDEFINED:
    case RVK_NULL:
      return false;
    default:
      Error_Raise("unhandled type (%d) for JS_ToBoolean", static_cast<int>(RValueKindOf(value)));
      return false;
  }
}

bool JS_StrictEquals(const RValue* a, const RValue* b) {
  const uint32_t ka = RValueKindOf(a);
  const uint32_t kb = RValueKindOf(b);
  if (IsNumberLike(ka) && IsNumberLike(kb)) {
    if (ka == RVK_INT64 && kb == RVK_INT64) return a->v64 == b->v64;
    return NumberOf(a) == NumberOf(b);  // NaN never equal; +0 == -0
  }
  if (ka != kb) return false;
  switch (ka) {
    case RVK_UNDEFINED:
    case RVK_NULL:
      return true;
    case RVK_STRING:
      return std::strcmp(TextOf(a), TextOf(b)) == 0;
    case RVK_STRUCT:
      return a->pObj == b->pObj;
    default:
      return false;
  }
}

namespace {

// == with a struct on one side (structLeft: a, otherwise b): the struct's primitive against the other.
int EqualsThroughPrimitive(int* out, const RValue* a, const RValue* b, bool structLeft) {
  Held p;
  const int answer = F_JS_ToPrimitive(&p.v, structLeft ? a : b, JS_HINT_NONE);
  if (answer == JS_UNWINDING) return answer;
  if (answer != JS_OK) {
    Error_Raise("Failed to convert %s-hand-side of == to a primitive.", structLeft ? "left" : "right");
    return JS_FAILED;
  }
  if (IsStruct(&p.v)) return JS_OK;
  return structLeft ? JS_Equals(out, &p.v, b) : JS_Equals(out, a, &p.v);
}

}  // namespace

int JS_Equals(int* out, const RValue* a, const RValue* b) {
  *out = 0;
  const uint32_t ka = RValueKindOf(a);
  const uint32_t kb = RValueKindOf(b);
  const bool bothNumbers = IsNumberLike(ka) && IsNumberLike(kb) && ka != RVK_BOOL && kb != RVK_BOOL;
  if (ka == kb || bothNumbers) {
    *out = JS_StrictEquals(a, b) ? 1 : 0;
    return JS_OK;
  }
  const bool nullishA = ka == RVK_UNDEFINED || ka == RVK_NULL;
  const bool nullishB = kb == RVK_UNDEFINED || kb == RVK_NULL;
  if (nullishA || nullishB) {
    *out = nullishA && nullishB ? 1 : 0;
    return JS_OK;
  }
  const bool numberA = IsNumberLike(ka) && ka != RVK_BOOL;
  const bool numberB = IsNumberLike(kb) && kb != RVK_BOOL;
  // Number against string, and anything against a bool: both as numbers.
  if ((numberA && kb == RVK_STRING) || (ka == RVK_STRING && numberB) || ka == RVK_BOOL || kb == RVK_BOOL) {
    Held x;
    Held y;
    if (JS_ToNumber(&y.v, b, false) != JS_OK) {
      Error_Raise("Failed to convert right-hand-side of == to a number.");
      return JS_FAILED;
    }
    if (JS_ToNumber(&x.v, a, false) != JS_OK) {
      Error_Raise("Failed to convert left-hand-side of == to a number.");
      return JS_FAILED;
    }
    *out = NumberOf(&x.v) == NumberOf(&y.v) ? 1 : 0;
    return JS_OK;
  }
  // A struct against a number or a string: the struct's primitive.
  if (ka == RVK_STRUCT && (numberB || kb == RVK_STRING)) return EqualsThroughPrimitive(out, a, b, true);
  if (kb == RVK_STRUCT && (numberA || ka == RVK_STRING)) return EqualsThroughPrimitive(out, a, b, false);
  return JS_OK;
}

int JS_LessThan(int* out, const RValue* x, const RValue* y, bool leftFirst) {
  *out = 0;
  Held px;
  Held py;
  const RValue* first = leftFirst ? x : y;
  const RValue* second = leftFirst ? y : x;
  RValue* firstOut = leftFirst ? &px.v : &py.v;
  RValue* secondOut = leftFirst ? &py.v : &px.v;
  int answer = F_JS_ToPrimitive(firstOut, first, JS_HINT_NUMBER);
  if (answer == JS_OK) answer = F_JS_ToPrimitive(secondOut, second, JS_HINT_NUMBER);
  if (answer == JS_UNWINDING) return answer;
  if (answer != JS_OK) {
    Error_Raise("Comparison failed to convert left argument to primitive value.");
    return JS_FAILED;
  }
  if (RValueKindOf(&px.v) == RVK_STRING && RValueKindOf(&py.v) == RVK_STRING)
    return CompareTexts(out, TextOf(&px.v), TextOf(&py.v));
  double nx = 0;
  double ny = 0;
  if (IsStruct(&px.v) || IsStruct(&py.v)) {  // no primitive: NaN
    *out = -1;
    return JS_OK;
  }
  ToDouble(&px.v, &nx);
  ToDouble(&py.v, &ny);
  if (std::isnan(nx) || std::isnan(ny)) {
    *out = -1;
    return JS_OK;
  }
  *out = nx < ny ? 1 : 0;
  return JS_OK;
}
