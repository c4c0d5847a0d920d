// String built-ins: argument reading, the reported misuses, and results made from the string rules.
#include "engine/lib/string_builtins.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_ref.h"
#include "engine/core/text_helpers.h"
#include "engine/core/utf8.h"
#include "engine/core/value_text.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/lib/strings.h"

namespace {

// The kinds Arg_GetString gives a text for; for any other it reports and there is no text.
bool HasText(const RValue* v) {
  switch (RValueKindOf(v)) {
    case RVK_STRING:
    case RVK_NUMBER:
    case RVK_ARRAY:
    case RVK_UNDEFINED:
    case RVK_STRUCT:
    case RVK_INT32:
    case RVK_INT64:
    case RVK_BOOL:
    case RVK_REF:
      return true;
    default:
      return false;
  }
}

// The text of argument n, or null when its kind has none (reported by the getter).
const char* TextArg(const RValue* args, int n) {
  const char* text = Arg_GetString(args, n);
  return HasText(&args[n]) ? text : nullptr;
}

// Where no text is to be treated as the empty text.
const char* TextOrEmpty(const RValue* args, int n) {
  const char* text = TextArg(args, n);
  return text ? text : "";
}

void SetNumber(RValue& result, double d) { RValueAssignReal(&result, d); }

void SetSpan(RValue& result, TextSpan s) { String_SetValue(&result, s); }

void SetText(RValue& result, const char* text) { String_SetValue(&result, {text, std::strlen(text)}); }

// A new empty array becomes the result; it is the owner's to fill.
RefDynamicArrayOfRValue* NewArrayResult(RValue& result) {
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  if (RValueHoldsReference(&result)) RValueFree(&result);
  result.pArray = a;
  result.kind = RVK_ARRAY;
  KXObjectBase* holder = GCRootStack_Top();
  if (!holder) holder = GC_GetGlobalRootObject();
  GC_WriteBarrier(holder, a);
  return a;
}

bool IsArray(const RValue* v) { return RValueKindOf(v) == RVK_ARRAY && v->pArray; }

// The pieces become the array's elements, new strings in order.
void FillWithPieces(RefDynamicArrayOfRValue* array, const std::vector<TextSpan>& pieces) {
  if (pieces.size() > static_cast<size_t>(INT32_MAX) ||
      !Array_SetLength(array, static_cast<int32_t>(pieces.size()))) {
    Error_Raise("Out of memory growing array to %lld elements", static_cast<long long>(pieces.size()));
    return;
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    RValue* item = &array->items[i];
    item->flags = 0;
    item->kind = RVK_UNDEFINED;
    String_SetValue(item, pieces[i]);
  }
}

// The array of one element, the first argument itself (not its text).
void OnlyTheValue(RefDynamicArrayOfRValue* array, const RValue* value) {
  if (!Array_SetLength(array, 1)) return;
  GC_PushWriteOwner(array);
  RValueSet(&array->items[0], value);
  GC_PopWriteOwner();
}

// The elements' texts through the argument getter; no text is left null.
std::vector<const char*> ElementTexts(const RefDynamicArrayOfRValue* array) {
  std::vector<const char*> texts(static_cast<size_t>(array->length));
  for (int32_t i = 0; i < array->length; ++i) texts[i] = TextArg(array->items, i);
  return texts;
}

// The texts of the chosen items joined; items without text are skipped with their delimiter.
void JoinChosen(StringBuilder* out, const char* delimiter, const std::vector<const char*>& texts,
                StringRange range) {
  bool first = true;
  for (int64_t i = 0, at = range.first; i < range.n; ++i, at += range.step) {
    const char* t = texts[static_cast<size_t>(at)];
    if (!t) continue;
    if (!first) out->Append(delimiter);
    out->Append(t);
    first = false;
  }
}

int64_t Length(const std::vector<const char*>& texts) { return static_cast<int64_t>(texts.size()); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Conversion and placeholders

void F_String(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (argc <= 0) return SetText(result, "");
  if (argc >= 2 && RValueKindOf(&args[0]) == RVK_STRING) {
    std::vector<const char*> texts(static_cast<size_t>(argc - 1));
    for (int i = 1; i < argc; ++i) texts[static_cast<size_t>(i - 1)] = Arg_GetString(args, i);
    StringBuilder out;
    String_Substitute(&out, Arg_GetString(args, 0), texts.data(), argc - 1);
    return out.MoveInto(&result);
  }
  struct Print {  // frees the print block however the print ends, a raised error included
    char* write = nullptr;
    char* start = nullptr;
    int32_t capacity = 0;
    ~Print() { VN_FREE(start); }
  } print;
  RValueAppendText(&print.write, &print.start, &print.capacity, &args[0]);
  const size_t n = print.start ? static_cast<size_t>(print.write - print.start) : 0;
  SetSpan(result, {print.start ? print.start : "", n});
}

void F_StringExt(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 2)) return;
  if (RValueKindOf(&args[0]) != RVK_STRING) return Error_Raise("string_ext :: argument 0 is not a string");
  if (!IsArray(&args[1])) return Error_Raise("string_ext :: argument 1 is not an array");
  const std::vector<const char*> texts = ElementTexts(args[1].pArray);
  StringBuilder out;
  String_Substitute(&out, Arg_GetString(args, 0), texts.data(), Length(texts));
  out.MoveInto(&result);
}

void F_StringFormat(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 3)) return;
  if (RValueKindOf(&args[0]) == RVK_STRING) return SetText(result, Arg_GetString(args, 0));
  const double value = Arg_GetReal(args, 0);
  const int32_t total = Arg_GetInt32(args, 1);
  const int32_t decimals = Arg_GetInt32(args, 2);
  char area[STRING_FORMAT_AREA];
  const size_t n = String_FormatNumber(area, value, total, decimals);
  SetSpan(result, {area, n});
}

// ---------------------------------------------------------------------------------------
// Lengths and access by position

void F_StringLength(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  SetNumber(result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  SetNumber(result, UTF8_Length(TextOrEmpty(args, 0)));
}

void F_StringByteLength(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  SetNumber(result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  SetNumber(result, static_cast<double>(std::strlen(TextOrEmpty(args, 0))));
}

void F_StringCharAt(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* text = TextOrEmpty(args, 0);
  SetSpan(result, String_CharAt(text, Arg_GetInt32(args, 1)));
}

void F_StringOrdAt(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  SetNumber(result, -1);
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* text = TextOrEmpty(args, 0);
  SetNumber(result, String_OrdAt(text, Arg_GetInt32(args, 1)));
}

void F_StringByteAt(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  SetNumber(result, 0);
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* text = TextOrEmpty(args, 0);
  SetNumber(result, String_ByteAt(text, Arg_GetInt32(args, 1)));
}

// The copy is the result before the position is checked; a zero byte ends the text there.
void F_StringSetByteAt(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const char* text = TextOrEmpty(args, 0);
  const int64_t at = static_cast<int64_t>(Arg_GetInt32(args, 1)) - 1;
  const int32_t byte = Arg_GetInt32(args, 2);
  const size_t n = std::strlen(text);
  SetSpan(result, {text, n});
  if (at < 0 || static_cast<uint64_t>(at) >= n)
    return Error_Raise("string_set_byte_at : index beyond end of string");
  RefString* s = result.pRefString;
  if (!s || !s->text) return;
  s->text[at] = static_cast<char>(byte & 0xFF);
  if (s->text[at] == 0) s->length = static_cast<int32_t>(at);
}

void F_StringCopy(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const char* text = TextOrEmpty(args, 0);
  const int32_t position = Arg_GetInt32(args, 1);
  const int32_t count = Arg_GetInt32(args, 2);
  SetSpan(result, String_Copy(text, position, count));
}

void F_StringDelete(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const char* text = TextOrEmpty(args, 0);
  const int32_t position = Arg_GetInt32(args, 1);
  const int32_t count = Arg_GetInt32(args, 2);
  StringBuilder out;
  String_Delete(&out, text, position, count);
  out.MoveInto(&result);
}

void F_StringInsert(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const char* insert = TextOrEmpty(args, 0);
  const char* text = TextOrEmpty(args, 1);
  const int32_t position = Arg_GetInt32(args, 2);
  StringBuilder out;
  String_Insert(&out, insert, text, position);
  out.MoveInto(&result);
}

void F_StringRepeat(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* text = TextOrEmpty(args, 0);
  const int32_t count = Arg_GetInt32(args, 1);
  StringBuilder out;
  String_Repeat(&out, text, count);
  out.MoveInto(&result);
}

// ---------------------------------------------------------------------------------------
// Searches: a missing text or text to find gives 0 or false

namespace {

using SearchFn = int32_t (*)(const char* find, const char* text);
using SearchFromFn = int32_t (*)(const char* find, const char* text, int64_t start);

void Search(RValue& result, int argc, RValue* args, SearchFn f) {
  SetNumber(result, 0);
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* find = TextArg(args, 0);
  const char* text = TextArg(args, 1);
  if (find && text) SetNumber(result, f(find, text));
}

void SearchFrom(RValue& result, int argc, RValue* args, SearchFromFn f) {
  SetNumber(result, 0);
  if (!Builtin_HasArgs(argc, 3)) return;
  const char* find = TextArg(args, 0);
  const char* text = TextArg(args, 1);
  const int32_t start = Arg_GetInt32(args, 2);
  if (find && text) SetNumber(result, f(find, text, start));
}

void Affix(RValue& result, int argc, RValue* args, bool (*f)(const char*, const char*)) {
  RValueAssignBool(&result, false);
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* text = TextArg(args, 0);
  const char* affix = TextArg(args, 1);
  if (text && affix) RValueAssignBool(&result, f(text, affix));
}

void Replace(RValue& result, int argc, RValue* args, bool all) {
  if (!Builtin_HasArgs(argc, 3)) return;
  const char* text = TextArg(args, 0);
  const char* find = TextOrEmpty(args, 1);
  const char* replacement = TextOrEmpty(args, 2);
  if (!text) return SetText(result, "");
  StringBuilder out;
  String_Replace(&out, text, find, replacement, all);
  out.MoveInto(&result);
}

}  // namespace

void F_StringPos(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Search(result, argc, args, String_Pos);
}
void F_StringPosExt(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  SearchFrom(result, argc, args, String_PosExt);
}
void F_StringLastPos(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Search(result, argc, args, String_LastPos);
}
void F_StringLastPosExt(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  SearchFrom(result, argc, args, String_LastPosExt);
}
void F_StringCount(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Search(result, argc, args, String_Count);
}
void F_StringStartsWith(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Affix(result, argc, args, String_StartsWith);
}
void F_StringEndsWith(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Affix(result, argc, args, String_EndsWith);
}
void F_StringReplace(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Replace(result, argc, args, false);
}
void F_StringReplaceAll(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Replace(result, argc, args, true);
}

// ---------------------------------------------------------------------------------------
// Case, filters and trimming

namespace {

void MapCase(RValue& result, int argc, RValue* args, bool upper) {
  if (!Builtin_HasArgs(argc, 1)) return;
  StringBuilder out;
  String_MapCase(&out, TextOrEmpty(args, 0), upper, String_UserLocale());
  out.MoveInto(&result);
}

void Filter(RValue& result, int argc, RValue* args, int keep) {
  if (!Builtin_HasArgs(argc, 1)) return;
  StringBuilder out;
  String_Filter(&out, TextOrEmpty(args, 0), keep);
  out.MoveInto(&result);
}

struct TrimForm {
  bool start;
  bool end;
  const char* countMessage;
  const char* arrayMessage;
};

const TrimForm kTrim = {true, true, "string_trim :: function expects either 1 or 2 arguments",
                        "string_trim :: argument1 should be an array of strings"};
const TrimForm kTrimStart = {true, false, "string_trim_start:: function expects either 1 or 2 arguments",
                             "string_trim_start :: argument1 should be an array of strings"};
const TrimForm kTrimEnd = {false, true, "string_trim_end :: function expects either 1 or 2 arguments",
                           "string_trim_end :: argument1 should be an array of strings"};

// The result stays undefined for no text and for a second argument that is no array.
void Trim(RValue& result, int argc, RValue* args, const TrimForm& form) {
  if (argc != 1 && argc != 2) return Error_RaiseText(form.countMessage);
  const char* text = TextArg(args, 0);
  if (!text) return;
  if (argc == 1) return SetSpan(result, String_TrimWhitespace(text, form.start, form.end));
  const RefDynamicArrayOfRValue* list = Arg_GetArray(args, 1, false);
  if (!list) return;
  const int64_t from = form.start ? String_TrimStartStrings(text, list) : 0;
  if (from < 0) return Error_RaiseText(form.arrayMessage);
  const char* rest = text + from;
  const int64_t kept = form.end ? String_TrimEndStrings(rest, list) : static_cast<int64_t>(std::strlen(rest));
  if (kept < 0) return Error_RaiseText(form.arrayMessage);
  SetSpan(result, {rest, static_cast<size_t>(kept)});
}

}  // namespace

void F_StringLower(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  MapCase(result, argc, args, false);
}
void F_StringUpper(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  MapCase(result, argc, args, true);
}
void F_StringDigits(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Filter(result, argc, args, STRING_KEEP_DIGITS);
}
void F_StringLetters(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Filter(result, argc, args, STRING_KEEP_LETTERS);
}
void F_StringLettersDigits(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Filter(result, argc, args, STRING_KEEP_DIGITS | STRING_KEEP_LETTERS);
}

void F_StringHashToNewline(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  StringBuilder out;
  String_HashToNewline(&out, TextOrEmpty(args, 0));
  out.MoveInto(&result);
}

void F_StringTrim(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Trim(result, argc, args, kTrim);
}
void F_StringTrimStart(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Trim(result, argc, args, kTrimStart);
}
void F_StringTrimEnd(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Trim(result, argc, args, kTrimEnd);
}

// ---------------------------------------------------------------------------------------
// Splitting, joining and iteration

namespace {

constexpr double kNoSplitLimit = 2147483647.0;

// The optional remove-empty flag and maximum count that follow text and delimiters.
void SplitOptions(int argc, RValue* args, bool* removeEmpty, double* maximum) {
  *removeEmpty = argc > 2 ? Arg_GetBool(args, 2) : false;
  *maximum = argc > 3 ? Arg_GetReal(args, 3) : kNoSplitLimit;
}

}  // namespace

void F_StringSplit(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RefDynamicArrayOfRValue* array = NewArrayResult(result);
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* text = TextOrEmpty(args, 0);
  const char* delimiter = TextOrEmpty(args, 1);
  bool removeEmpty;
  double maximum;
  SplitOptions(argc, args, &removeEmpty, &maximum);
  if (maximum <= 0 || !*delimiter) return OnlyTheValue(array, &args[0]);
  std::vector<TextSpan> pieces;
  String_Split(text, {{delimiter, std::strlen(delimiter)}}, removeEmpty, maximum, &pieces);
  FillWithPieces(array, pieces);
}

void F_StringSplitExt(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RefDynamicArrayOfRValue* array = NewArrayResult(result);
  if (!Builtin_HasArgs(argc, 2)) return;
  const char* text = TextOrEmpty(args, 0);
  if (!IsArray(&args[1])) return Error_Raise("string_split_ext :: argument 1 is not an array");
  std::vector<TextSpan> delimiters;
  for (const char* d : ElementTexts(args[1].pArray))
    if (d) delimiters.push_back({d, std::strlen(d)});
  bool removeEmpty;
  double maximum;
  SplitOptions(argc, args, &removeEmpty, &maximum);
  if (maximum <= 0) return OnlyTheValue(array, &args[0]);
  std::vector<TextSpan> pieces;
  String_Split(text, delimiters, removeEmpty, maximum, &pieces);
  FillWithPieces(array, pieces);
}

void F_StringJoin(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (argc < 2) return SetText(result, "");
  const char* delimiter = TextOrEmpty(args, 0);
  std::vector<const char*> texts(static_cast<size_t>(argc - 1));
  for (int i = 1; i < argc; ++i) texts[static_cast<size_t>(i - 1)] = TextArg(args, i);
  StringBuilder out;
  JoinChosen(&out, delimiter, texts, {0, Length(texts), 1});
  out.MoveInto(&result);
}

void F_StringConcat(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (argc < 1) return Error_Raise("string_contact :: needs at least 1 argument to operate on");
  std::vector<const char*> texts(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) texts[static_cast<size_t>(i)] = TextArg(args, i);
  StringBuilder out;
  JoinChosen(&out, "", texts, {0, Length(texts), 1});
  out.MoveInto(&result);
}

namespace {

// The chosen elements of the array at argument at, joined; offset and length follow it.
void JoinArray(RValue& result, int argc, RValue* args, int at, const char* delimiter) {
  const std::vector<const char*> texts = ElementTexts(args[at].pArray);
  const double offset = argc > at + 1 ? Arg_GetReal(args, at + 1) : 0.0;
  const double length = argc > at + 2 ? Arg_GetReal(args, at + 2) : static_cast<double>(texts.size());
  StringBuilder out;
  JoinChosen(&out, delimiter, texts, String_ChooseRange(Length(texts), offset, length));
  out.MoveInto(&result);
}

}  // namespace

void F_StringJoinExt(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  SetText(result, "");
  if (argc < 2) return;
  if (!IsArray(&args[1])) return Error_Raise("string_build_ext :: argument 1 is not an array");
  JoinArray(result, argc, args, 1, TextOrEmpty(args, 0));
}

void F_StringConcatExt(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  if (!IsArray(&args[0])) return Error_Raise("string_build_ext :: argument 0 is not an array");
  JoinArray(result, argc, args, 0, "");
}

// Each chosen character is handed to the function with its 1-based position; what the
// calls answer is dropped. The text is copied first: the calls may run any code.
void F_StringForeach(RValue&, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 2)) return;
  const RValue* method = Arg_GetMethod(args, 1, self, other);
  if (!method) return;
  const std::string text = TextOrEmpty(args, 0);
  std::vector<uint32_t> starts;  // byte offset of every character, and the end
  for (const char* p = text.c_str(); *p; p = String_Step(p)) starts.push_back(static_cast<uint32_t>(p - text.c_str()));
  const int64_t count = static_cast<int64_t>(starts.size());
  starts.push_back(static_cast<uint32_t>(text.size()));

  double position = argc > 2 ? Arg_GetReal(args, 2) : 1.0;
  if (position > 0) position -= 1;  // 0 stays 0, and -1 is the last character
  const double length = argc > 3 ? Arg_GetReal(args, 3) : static_cast<double>(count);
  const StringRange range = String_ChooseRange(count, position, length);

  auto* callee = static_cast<CScriptRef*>(method->pObj);
  struct Values {  // released however the calls end, a raised error included
    RValue v[3];
    ~Values() {
      for (RValue& x : v) RValueDestroy(&x);
    }
  } call;
  for (RValue& x : call.v) {
    x.v64 = 0;
    x.flags = 0;
    x.kind = RVK_UNDEFINED;
  }
  RValue* answer = &call.v[2];
  for (int64_t i = 0, at = range.first; i < range.n; ++i, at += range.step) {
    const size_t from = starts[static_cast<size_t>(at)];
    String_SetValue(&call.v[0], {text.c_str() + from, starts[static_cast<size_t>(at) + 1] - from});
    RValueAssignReal(&call.v[1], static_cast<double>(at + 1));
    Method_Invoke(self, other, answer, callee, 2, call.v);
    RValueDestroy(answer);
    answer->v64 = 0;
    answer->flags = 0;
    answer->kind = RVK_UNDEFINED;
  }
}
