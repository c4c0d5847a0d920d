// Typed argument getters of the built-ins, with the misuse texts that name the built-in.
#include "engine/core/args.h"

#include <cstring>

#include "engine/core/array.h"
#include "engine/core/convert.h"
#include "engine/core/current_builtin.h"
#include "engine/core/double_convert.h"
#include "engine/core/error.h"
#include "engine/core/js_number.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/scratch.h"
#include "engine/core/text_helpers.h"
#include "engine/core/value_text.h"

const BuiltinFunctionEntry* g_CurrentBuiltin = nullptr;
ArgFunctionIndexTestFn g_ArgIsFunctionIndex = nullptr;
TSLBuiltinFn g_ArgMethodBuiltin = nullptr;

namespace {

void ReportType(const RValue* arg, int n, const char* expecting) {
  Error_Raise("%s argument %d incorrect type (%s) %s", Builtin_CurrentName(), n + 1,
              RValueKindName(arg), expecting);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* TextOf(const RValue* a) {
  return RValueKindOf(a) == RVK_STRING && a->pRefString ? a->pRefString->text : nullptr;
}

// A text that begins with a digit, or also with a minus sign and a digit.
bool IsDigitText(const RValue* a, bool allowMinus) {
  const char* text = TextOf(a);
  if (!text) return false;
  if (allowMinus && text[0] == '-') return IsDigit(text[1]);
  return IsDigit(text[0]);
}

// Digit texts and structs become a number or int64 value for the getter to read again.
bool ConvertForArg(const RValue* a, RValue* number, bool allowMinus, bool allowInt64) {
  uint32_t kind = RValueKindOf(a);
  if (kind != RVK_STRUCT && !IsDigitText(a, allowMinus)) return false;
  number->flags = 0;
  JS_ToNumber(number, a, allowInt64);
  kind = RValueKindOf(number);
  if (kind != RVK_NUMBER && kind != RVK_INT64) {  // a conversion of another shape counts as NaN
    number->val = __builtin_nan("");
    number->kind = RVK_NUMBER;
  }
  return true;
}

double RealOf(const RValue* a, int n, bool allowMinus, const char* expecting) {
  switch (RValueKindOf(a)) {
    case RVK_NUMBER:
    case RVK_BOOL:
      return a->val;
    case RVK_INT32:
    case RVK_REF:
      return a->v32;
    case RVK_INT64:
      return static_cast<double>(a->v64);
    default: {
      RValue number;
      if (ConvertForArg(a, &number, allowMinus, false)) return RealOf(&number, n, allowMinus, expecting);
      ReportType(a, n, expecting);
      return 0.0;
    }
  }
}

int32_t Int32Of(const RValue* a, int n) {
  switch (RValueKindOf(a)) {
    case RVK_NUMBER:
    case RVK_BOOL:
      return Double_TruncateToLow32(a->val);
    case RVK_INT32:
    case RVK_REF:
      return a->v32;
    case RVK_INT64:
      return static_cast<int32_t>(static_cast<uint32_t>(a->v64));
    default: {
      RValue number;
      if (ConvertForArg(a, &number, false, false)) return Int32Of(&number, n);
      ReportType(a, n, "expecting a Number (KXGI32)");
      return 0;
    }
  }
}

uint32_t UInt32Of(const RValue* a, int n) {
  switch (RValueKindOf(a)) {
    case RVK_NUMBER:
    case RVK_BOOL:
      if (a->val < 0) return static_cast<uint32_t>(Double_TruncateToInt32(a->val));
      return static_cast<uint32_t>(Double_TruncateToLow32(a->val));
    case RVK_INT32:
    case RVK_REF:
      return static_cast<uint32_t>(a->v32);
    case RVK_INT64:
      return static_cast<uint32_t>(a->v64);
    default: {
      RValue number;
      if (ConvertForArg(a, &number, false, false)) return UInt32Of(&number, n);
      ReportType(a, n, "expecting a Number (KXGU32)");
      return 0;
    }
  }
}

int64_t Int64Of(const RValue* a, int n) {
  switch (RValueKindOf(a)) {
    case RVK_NUMBER:
    case RVK_BOOL:
      return Double_TruncateToInt64(a->val);
    case RVK_INT32:
    case RVK_REF:
      return a->v32;
    case RVK_INT64:
      return a->v64;
    default: {
      RValue number;
      if (ConvertForArg(a, &number, false, true)) return Int64Of(&number, n);
      ReportType(a, n, "expecting a Number");
      return 0;
    }
  }
}

// The printed form of a value, copied into the scratch arena.
const char* PrintToScratch(const RValue* a) {
  struct Block {
    char* start = static_cast<char*>(VN_ALLOC(256));
    ~Block() { VN_FREE(start); }
  } block;
  if (!block.start) return Text_Empty;
  block.start[0] = '\0';
  char* write = block.start;
  int32_t capacity = 256;
  RValueAppendText(&write, &block.start, &capacity, a);
  size_t length = static_cast<size_t>(write - block.start);
  char* text = static_cast<char*>(ScratchArena_Alloc(length + 1));
  if (!text) return Text_Empty;
  std::memcpy(text, block.start, length + 1);
  return text;
}

}  // namespace

bool Arg_GetBool(const RValue* args, int n) {
  const RValue* a = &args[n];
  switch (RValueKindOf(a)) {
    case RVK_NUMBER:
      return a->val > 0.5;
    case RVK_BOOL:
      return a->val != 0.0;  // NaN counts as true
    case RVK_INT32:
    case RVK_REF:
      return a->v32 > 0;
    case RVK_INT64:
      return a->v64 > 0;
    case RVK_PTR:
    case RVK_STRUCT:
      return a->ptr != nullptr;
    case RVK_UNDEFINED:
      return false;
    default:
      ReportType(a, n, "expecting a Boolean (KXGB)");
      return false;
  }
}

double Arg_GetReal(const RValue* args, int n) {
  return RealOf(&args[n], n, false, "expecting a Number (KXGR)");
}

float Arg_GetFloat(const RValue* args, int n) {
  return static_cast<float>(RealOf(&args[n], n, true, "expecting a Number (KXGF)"));
}

int32_t Arg_GetInt32(const RValue* args, int n) { return Int32Of(&args[n], n); }

uint32_t Arg_GetUInt32(const RValue* args, int n) { return UInt32Of(&args[n], n); }

int64_t Arg_GetInt64(const RValue* args, int n) { return Int64Of(&args[n], n); }

void* Arg_GetPtr(const RValue* args, int n) {
  const RValue* a = &args[n];
  if (RValueKindOf(a) == RVK_PTR) return a->ptr;
  ReportType(a, n, "expecting a Pointer");
  return nullptr;
}

int64_t Arg_GetPtrOrNumber(const RValue* args, int n) {
  const RValue* a = &args[n];
  switch (RValueKindOf(a)) {
    case RVK_NUMBER:
      return Double_TruncateToInt64(a->val);
    case RVK_PTR:
    case RVK_INT64:
      return a->v64;
    case RVK_INT32:
    case RVK_REF:
      return a->v32;
    default:
      ReportType(a, n, "expecting a Number or Pointer");
      return -1;
  }
}

const char* Arg_GetString(const RValue* args, int n) {
  const RValue* a = &args[n];
  switch (RValueKindOf(a)) {
    case RVK_STRING:
      return a->pRefString && a->pRefString->text ? a->pRefString->text : Text_Empty;
    case RVK_NUMBER:
    case RVK_ARRAY:
    case RVK_UNDEFINED:
    case RVK_STRUCT:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_BOOL:
    case RVK_REF:
      return PrintToScratch(a);
    default:
      ReportType(a, n, "expecting a String (KXGS)");
      return Text_Empty;
  }
}

KXObjectBase* Arg_GetStruct(const RValue* args, int n) {
  const RValue* a = &args[n];
  // The whole kind word: a value carrying container marks is not taken for a struct.
  if (a->kind == RVK_STRUCT && a->pObj && a->pObj->objectKind != OBJECT_KIND_INSTANCE) return a->pObj;
  ReportType(a, n, "needs to be a struct");
  return nullptr;
}

RefDynamicArrayOfRValue* Arg_GetArray(const RValue* args, int n, bool refuseImmutable) {
  const RValue* a = &args[n];
  if (RValueKindOf(a) != RVK_ARRAY) {
    Error_Raise("%s :: argument %d is not an array", Builtin_CurrentName(), n);
    return nullptr;
  }
  if (refuseImmutable && a->pArray && (a->pArray->flags & ARRAY_FLAG_IMMUTABLE)) {
    Error_Raise("%s :: argument %d cannot be an immutable array", Builtin_CurrentName(), n);
    return nullptr;
  }
  return a->pArray;
}

const RValue* Arg_GetMethod(const RValue* args, int n, KXObjectBase* self, KXObjectBase* other) {
  const RValue* a = &args[n];
  uint32_t kind = RValueKindOf(a);
  if (kind == RVK_STRUCT && a->pObj && a->pObj->objectKind == OBJECT_KIND_METHOD) return a;
  if (RValueKindIn(kind, RVK_SET_NUMERIC) && g_ArgIsFunctionIndex && g_ArgMethodBuiltin) {
    int64_t index = kind == RVK_INT32 ? a->v32 : kind == RVK_INT64 ? a->v64 : Double_TruncateToInt64(a->val);
    if (g_ArgIsFunctionIndex(index)) {
      auto* method = static_cast<RValue*>(ScratchArena_Alloc(sizeof(RValue)));
      if (!method) return nullptr;
      method->kind = RVK_UNDEFINED;
      RValue methodArgs[2];
      methodArgs[0].v64 = 0;
      methodArgs[0].flags = 0;
      methodArgs[0].kind = RVK_UNDEFINED;
      methodArgs[1].flags = 0;
      RValueFromReal(&methodArgs[1], static_cast<double>(index));
      g_ArgMethodBuiltin(*method, self, other, 2, methodArgs);
      return method;
    }
  }
  Error_Raise("%s :: argument %d is neither a method or a function", Builtin_CurrentName(), n);
  return nullptr;
}
