// Value conversions to bool, integers, doubles and pointers, value hashes and kind names.
#include "engine/core/convert.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>

#include "engine/core/array.h"
#include "engine/core/double_convert.h"
#include "engine/core/error.h"
#include "engine/core/js_number.h"
#include "engine/core/object.h"
#include "engine/core/parse_number.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/crc32.h"

namespace {

const char* TextOf(const RValue* v) { return v->pRefString ? v->pRefString->text : nullptr; }

// A struct's number value: its own conversion, as a number or int64 value. Anything else a
// conversion hands back counts as NaN, so converting again can never come back here.
RValue StructNumber(const RValue* v, bool allowInt64) {
  RValue n;
  n.flags = 0;
  JS_ToNumber(&n, v, allowInt64);
  uint32_t kind = RValueKindOf(&n);
  if (kind != RVK_NUMBER && kind != RVK_INT64) {
    n.val = std::nan("");
    n.kind = RVK_NUMBER;
  }
  return n;
}

int64_t HexToInt64(const char* text) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c ? strtoll_l(text, nullptr, 16, c) : strtoll(text, nullptr, 16);
}

}  // namespace

bool RValueToBool(const RValue* v) {
  switch (RValueKindOf(v)) {
    case RVK_NUMBER:
    case RVK_BOOL:
      return v->val > 0.5;
    case RVK_STRING: {
      const char* text = TextOf(v);
      if (!text) return false;
      bool b;
      if (String_ParseBool(text, &b)) return b;
      Error_Raise("unable to convert string \"%s\" to bool", text);
      return false;
    }
    case RVK_ARRAY:
      Error_Raise("bool argument is array");
      return false;
    case RVK_PTR:
      return v->ptr != nullptr;
    case RVK_UNDEFINED:
      return false;
    case RVK_STRUCT:
      return v->pObj != nullptr;
    case RVK_INT32:
    case RVK_REF:
      return v->v32 > 0;
    case RVK_INT64:
      return v->v64 > 0;
    case RVK_UNSET:
      Error_Raise("bool argument is unset");
      return false;
    default:
      Error_Raise("bool argument incorrect type %d", static_cast<int>(RValueKindOf(v)));
      return false;
  }
}

int32_t RValueToInt32(const RValue* v) {
  switch (RValueKindOf(v)) {
    case RVK_NUMBER:
    case RVK_BOOL:
      return Double_TruncateToInt32(v->val);
    case RVK_STRING: {
      const char* text = TextOf(v);
      if (!text) return 0;
      int32_t i;
      if (String_ParseInt32(text, &i)) return i;
      Error_Raise("unable to convert string \"%s\" to integer", text);
      return 0;
    }
    case RVK_ARRAY:
      Error_Raise("I32 argument is array");
      return 0;
    case RVK_PTR:
    case RVK_INT64:
      return static_cast<int32_t>(static_cast<uint32_t>(v->v64));
    case RVK_UNDEFINED:
      Error_Raise("I32 argument is undefined");
      return 0;
    case RVK_STRUCT: {
      RValue n = StructNumber(v, false);
      return RValueToInt32(&n);
    }
    case RVK_INT32:
    case RVK_REF:
      return v->v32;
    case RVK_UNSET:
      Error_Raise("I32 argument is unset");
      return 0;
    default:
      Error_Raise("I32 argument incorrect type %d", static_cast<int>(RValueKindOf(v)));
      return 0;
  }
}

int64_t RValueToInt64(const RValue* v) {
  switch (RValueKindOf(v)) {
    case RVK_NUMBER:
    case RVK_BOOL: {
      double d = v->val;
      if (std::isnan(d)) return 0;
      if (d == HUGE_VAL) return INT64_MAX;
      return Double_TruncateToInt64(d);  // -infinity and every other overflow: the smallest
    }
    case RVK_STRING: {
      const char* text = TextOf(v);
      if (!text) return 0;
      int64_t i;
      if (String_ParseInt64(text, &i)) return i;
      Error_Raise("unable to convert string \"%s\" to int64", text);
      return 0;
    }
    case RVK_ARRAY:
      Error_Raise("INT64 argument is array");
      return 0;
    case RVK_PTR:
    case RVK_INT64:
      return v->v64;
    case RVK_UNDEFINED:
      Error_Raise("I64 argument is undefined");
      return 0;
    case RVK_STRUCT: {
      RValue n = StructNumber(v, true);
      return RValueToInt64(&n);
    }
    case RVK_INT32:
    case RVK_REF:
      return v->v32;
    case RVK_UNSET:
      Error_Raise("I64 argument is unset");
      return 0;
    default:
      Error_Raise("I64 argument incorrect type %d", static_cast<int>(RValueKindOf(v)));
      return 0;
  }
}

double RValueToReal(const RValue* v) {
  switch (RValueKindOf(v)) {
    case RVK_NUMBER:
    case RVK_BOOL:
      return v->val;
    case RVK_STRING: {
      const char* text = TextOf(v);
      if (!text) return 0.0;
      double d;
      if (String_ParseReal(text, &d)) return d;
      Error_Raise("unable to convert string \"%s\" to number", text);
      return 0.0;
    }
    case RVK_STRUCT: {
      RValue n = StructNumber(v, false);
      return RValueToReal(&n);
    }
    case RVK_INT32:
    case RVK_REF:
      return v->v32;
    case RVK_INT64:
      return static_cast<double>(v->v64);
    case RVK_UNSET:
      Error_Raise("REAL argument is unset");
      return 0.0;
    default:  // arrays, pointers and undefined among them
      Error_Raise("REAL argument incorrect type %s", RValueKindName(v));
      return 0.0;
  }
}

int64_t RValueToPtr(const RValue* v) {
  switch (RValueKindOf(v)) {
    case RVK_NUMBER:
    case RVK_BOOL:
      return Double_TruncateToInt64(v->val);
    case RVK_STRING: {
      const char* text = TextOf(v);
      return text ? HexToInt64(text) : 0;
    }
    case RVK_ARRAY:
    case RVK_PTR:
    case RVK_STRUCT:
    case RVK_INT64:
      return v->v64;
    case RVK_UNDEFINED:
      Error_Raise("PTR argument is undefined");
      return 0;
    case RVK_INT32:
    case RVK_REF:
      return v->v32;
    case RVK_UNSET:
      Error_Raise("PTR argument is unset");
      return 0;
    default:
      Error_Raise("PTR argument incorrect type %d", static_cast<int>(RValueKindOf(v)));
      return 0;
  }
}

uint32_t RValueHash(const RValue* v) {
  switch (RValueKindOf(v)) {
    case RVK_NUMBER:
      return static_cast<uint32_t>(Double_TruncateToInt32(v->val));
    case RVK_STRING:
      if (!v->pRefString) return 0;
      return Crc32_ComputeText(v->pRefString->text);  // no text: 0xFFFFFFFF
    case RVK_ARRAY:
      // The storage, not the record: growth that moves the elements changes the hash.
      return v->pArray ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->pArray->items)) : 0;
    case RVK_UNDEFINED:
      return 1;
    case RVK_UNSET:
      Error_Raise("HASH argument is unset");
      return 0;
    default:
      return static_cast<uint32_t>(v->v64);
  }
}

const char* RValueKindName(const RValue* v) {
  static const char* const kNames[16] = {"number",    "string", "array", "ptr",   "vec3",  "undefined",
                                         "struct",    "int32",  "vec4",  "vec44", "int64", "accessor",
                                         "null",      "bool",   "iterator", "ref"};
  uint32_t kind = RValueKindOf(v);
  if (kind >= 16) return "unknown";
  if (kind == RVK_STRUCT && v->pObj && v->pObj->objectKind == OBJECT_KIND_METHOD) return "method";
  return kNames[kind];
}
