// Fuzz target: the string built-ins over hostile texts, positions, counts and formats never
// read or write outside their texts, and every string they make is as long as its record says.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/scratch.h"
#include "engine/core/script_ref.h"
#include "engine/lib/string_builtins.h"
#include "engine/lib/strings.h"

namespace {

using BuiltinFn = void (*)(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*);

struct Entry {
  BuiltinFn fn;
  int shape;  // which arguments it takes, see MakeArgs
};

// Shapes: 0 text; 1 text, n; 2 text, n, n; 3 text, text; 4 text, text, n; 5 text, text, text;
// 6 text, text, bool, n (split); 7 n, n, n (format); 8 format, texts...; 9 text, array;
// 10 delimiter, array, n, n (joins); 11 array, n, n; 12 text, method, n, n; 13 text, n, byte.
const Entry kEntries[] = {
    {F_StringLength, 0},        {F_StringByteLength, 0},    {F_StringLower, 0},
    {F_StringUpper, 0},         {F_StringDigits, 0},        {F_StringLetters, 0},
    {F_StringLettersDigits, 0}, {F_StringHashToNewline, 0}, {F_StringTrim, 0},
    {F_StringTrimStart, 0},     {F_StringTrimEnd, 0},       {F_StringCharAt, 1},
    {F_StringOrdAt, 1},         {F_StringByteAt, 1},        {F_StringRepeat, 1},
    {F_StringCopy, 2},          {F_StringDelete, 2},        {F_StringPos, 3},
    {F_StringLastPos, 3},       {F_StringCount, 3},         {F_StringStartsWith, 3},
    {F_StringEndsWith, 3},      {F_StringPosExt, 4},        {F_StringLastPosExt, 4},
    {F_StringInsert, 4},        {F_StringReplace, 5},       {F_StringReplaceAll, 5},
    {F_StringSplit, 6},         {F_StringFormat, 7},        {F_String, 8},
    {F_StringExt, 9},           {F_StringTrim, 9},          {F_StringTrimStart, 9},
    {F_StringTrimEnd, 9},       {F_StringSplitExt, 9},      {F_StringJoinExt, 10},
    {F_StringJoin, 10},         {F_StringConcat, 8},        {F_StringConcatExt, 11},
    {F_StringForeach, 12},      {F_StringSetByteAt, 13},
};

void Counted(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (argc != 2 || RValueKindOf(&args[0]) != RVK_STRING || RValueKindOf(&args[1]) != RVK_NUMBER) std::abort();
}

RValue Blank(uint32_t kind) {
  RValue v;
  std::memset(&v, 0, sizeof v);
  v.kind = kind;
  return v;
}

RValue Text(const char* p, size_t n) {
  RValue v = Blank(RVK_UNDEFINED);
  v.pRefString = RefString_CreateBytes(p, static_cast<int32_t>(n));
  v.kind = RVK_STRING;
  return v;
}

// A number from four input bytes: small values both ways, the int32 extremes and fractions.
RValue Number(const uint8_t* b) {
  int32_t i;
  std::memcpy(&i, b, 4);
  RValue v = Blank(RVK_NUMBER);
  switch (b[0] & 3) {
    case 0: v.val = static_cast<int8_t>(b[1]); break;
    case 1: v.val = i; break;
    case 2: v.val = static_cast<int8_t>(b[1]) / 4.0; break;
    default: v.val = static_cast<double>(i) * 1e290; break;
  }
  return v;
}

void CheckString(const RValue& v) {
  if (RValueKindOf(&v) != RVK_STRING || !v.pRefString || !v.pRefString->text) return;
  const RefString* s = v.pRefString;
  if (RefString_Length(s) != static_cast<int32_t>(std::strlen(s->text))) std::abort();
}

void Check(const RValue& v) {
  CheckString(v);
  if (RValueKindOf(&v) == RVK_ARRAY && v.pArray)
    for (int32_t i = 0; i < v.pArray->length; ++i) CheckString(v.pArray->items[i]);
}

int32_t Clamped(double d) {
  if (!(d > INT32_MIN)) return INT32_MIN;  // NaN too
  return d < INT32_MAX ? static_cast<int32_t>(d) : INT32_MAX;
}

void Release(KXObjectBase* o) {
  if (o->gcSlot >= 0) GCObjectSlots_Free(o->gcSlot);
  delete o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 14 || size > 1 << 14) return 0;
  // Byte 0 picks the built-in, bytes 1-12 make three numbers and byte 13 the argument count
  // cut; the rest is split at zero bytes into up to four texts.
  const Entry& e = kEntries[data[0] % (sizeof kEntries / sizeof kEntries[0])];
  RValue n1 = Number(data + 1);
  const RValue n2 = Number(data + 5), n3 = Number(data + 9);
  const int cut = data[13] & 7;
  std::vector<RValue> texts;
  const char* p = reinterpret_cast<const char*>(data + 14);
  const char* end = reinterpret_cast<const char*>(data + size);
  while (texts.size() < 4) {
    const char* z = static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
    const char* stop = z ? z : end;
    texts.push_back(Text(p, static_cast<size_t>(stop - p)));
    if (!z) break;
    p = z + 1;
  }
  while (texts.size() < 4) texts.push_back(Text("", 0));

  RefDynamicArrayOfRValue* list = Array_CreateEmpty();
  Array_SetLength(list, 3);
  for (int i = 0; i < 3; ++i) RValueCopyConstruct(&list->items[i], &texts[static_cast<size_t>(i + 1)]);
  RValue listValue = Blank(RVK_ARRAY);
  listValue.pArray = list;
  auto* method = new CScriptRef();
  method->builtin = Counted;
  RValue methodValue = Blank(RVK_STRUCT);
  methodValue.pObj = method;

  std::vector<RValue> args;
  const RValue& t0 = texts[0];
  switch (e.shape) {
    case 0: args = {t0}; break;
    case 1: args = {t0, n1}; break;
    case 2: args = {t0, n1, n2}; break;
    case 3: args = {t0, texts[1]}; break;
    case 4: args = {t0, texts[1], n1}; break;
    case 5: args = {t0, texts[1], texts[2]}; break;
    case 6: args = {t0, texts[1], n1, n2}; break;
    case 7: args = {n1, n2, n3}; break;
    case 8: args = {t0, texts[1], n1, texts[2], texts[3]}; break;
    case 9: args = {t0, listValue}; break;
    case 10: args = {t0, listValue, n1, n2}; break;
    case 11: args = {listValue, n1, n2}; break;
    case 12: args = {t0, methodValue, n1, n2}; break;
    default: args = {t0, n1, n2}; break;
  }
  if (e.fn == F_StringRepeat) {  // keep what is made small; refusals past 2^31 bytes stay
    const double bytes = n1.val * static_cast<double>(RefString_Length(t0.pRefString));
    if (bytes > (1 << 20) && bytes <= 2147483647.0) n1.val = 3;
    args[1] = n1;
  }
  const int argc = static_cast<int>(args.size()) - (cut < static_cast<int>(args.size()) ? cut : 0);

  RValue result = Blank(RVK_UNDEFINED);
  try {
    e.fn(result, nullptr, nullptr, argc, args.data());
    Check(result);
  } catch (const KXTSLException&) {
    // misuse is reported by raising; what matters is that nothing was touched out of bounds
  }
  char area[STRING_FORMAT_AREA];
  if (String_FormatNumber(area, n1.val, Clamped(n2.val), Clamped(n3.val)) >= STRING_FORMAT_AREA)
    std::abort();

  if (RValueKindOf(&result) == RVK_ARRAY && result.pArray && result.pArray != list) {
    RefDynamicArrayOfRValue* made = result.pArray;
    result.kind = RVK_UNDEFINED;
    Release(made);
  }
  RValueDestroy(&result);
  Release(list);
  Release(method);
  for (RValue& t : texts) RValueDestroy(&t);
  ScratchArena_Reset();
  return 0;
}
