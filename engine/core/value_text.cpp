// Value to text: number formats, the words of the special kinds, arrays, nested strings,
// structs through their own toString, and the guard against printing a container in itself.
#include "engine/core/value_text.h"

#include <charconv>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/array.h"
#include "engine/core/double_convert.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/property.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_ref.h"
#include "engine/core/var_names.h"
#include "engine/platform/console.h"

namespace {

int32_t s_Depth;         // RValueAppendText calls in progress
int32_t s_QuotingDepth;  // arrays and structs being printed around the current value
KXObjectBase** s_Visited;
int32_t s_VisitedCount;
int32_t s_VisitedCapacity;

// Every change to the nesting state is undone on the way out, a raised error included.
struct DepthScope {
  explicit DepthScope(int32_t* counter) : counter_(counter) { ++*counter_; }
  ~DepthScope() { --*counter_; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
  int32_t* counter_;
};

struct VisitScope {
  explicit VisitScope(KXObjectBase* object) : object_(object), position_(PrintVisited_Insert(object)) {}
  ~VisitScope() {
    if (position_ >= 0) PrintVisited_Remove(position_, object_);
  }
  VisitScope(const VisitScope&) = delete;
  VisitScope& operator=(const VisitScope&) = delete;
  KXObjectBase* object_;
  int32_t position_;
};

RValue Make(uint32_t kind) {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = kind;
  return v;
}

// Releases a value on the way out, a raised error included.
struct Released {
  RValue* v;
  ~Released() { RValueDestroy(v); }
};

// The struct's "toString": its own variable, else the nearest prototype's, found without
// making a variable anywhere. When it is a method, it is called on the struct with no
// arguments and leaves its answer in result.
void CallToString(RValue* result, KXObjectBase* object) {
  const int32_t id = VarName_Find("toString");
  if (id < 0) return;  // no object has the member
  RValue* member = nullptr;
  for (KXObjectBase* o = object; o && !member; o = o->prototype) {
    member = o->slots && id < o->slotCount ? &o->slots[id] : o->FindHashedVariable(id);
  }
  if (!member) return;
  RValue read = Make(RVK_UNDEFINED);
  Released release{&read};
  if (RValueIsProperty(member)) {
    Property_Get(member->pObj, object, &read, ARRAY_INDEX_WHOLE);
    member = &read;
  }
  if (RValueKindOf(member) == RVK_STRUCT && member->pObj && member->pObj->objectKind == OBJECT_KIND_METHOD) {
    Method_Invoke(object, object, result, static_cast<CScriptRef*>(member->pObj), 0, nullptr);
  }
}

// Makes room for n more bytes and their terminator; false when the block cannot grow.
bool Reserve(char** write, char** start, int32_t* capacity, size_t n) {
  size_t used = *start ? static_cast<size_t>(*write - *start) : 0;
  size_t cap = *capacity > 0 ? static_cast<size_t>(*capacity) : 0;
  if (*start && cap >= used + n + 1) return true;
  size_t grown = 2 * cap > used + n + 2 ? 2 * cap : used + n + 2;
  if (grown > INT32_MAX) return false;
  char* block = static_cast<char*>(VN_REALLOC(*start, grown));
  if (!block) return false;
  *start = block;
  *write = block + used;
  *capacity = static_cast<int32_t>(grown);
  return true;
}

void AppendBytes(char** write, char** start, int32_t* capacity, const char* bytes, size_t n) {
  if (!Reserve(write, start, capacity, n)) return;
  std::memcpy(*write, bytes, n);
  *write += n;
  **write = '\0';
}

void AppendNumber(char** write, char** start, int32_t* capacity, double d) {
  if (std::isnan(d)) return AppendBytes(write, start, capacity, "NaN", 3);
  if (std::isinf(d)) return AppendBytes(write, start, capacity, d < 0 ? "-inf" : "inf", d < 0 ? 4 : 3);
  char text[512];  // the largest double has 309 digits before the point
  std::to_chars_result r;
  int64_t whole = Double_TruncateToInt64(d);
  if (static_cast<double>(whole) == d) {
    r = std::to_chars(text, text + sizeof text, whole);  // -0.0 lands here as 0
  } else {
    r = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed, 2);
  }
  AppendBytes(write, start, capacity, text, static_cast<size_t>(r.ptr - text));
}

void AppendFormatted(char** write, char** start, int32_t* capacity, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void AppendFormatted(char** write, char** start, int32_t* capacity, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n <= 0) return;
  size_t length = static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1;
  AppendBytes(write, start, capacity, text, length);
}

void AppendArray(char** write, char** start, int32_t* capacity, RefDynamicArrayOfRValue* array) {
  static const char kRecursive[] = "\"Warning: recursive array found\"";
  DepthScope quoting(&s_QuotingDepth);
  if (!array || PrintVisited_Contains(array)) {
    return AppendBytes(write, start, capacity, kRecursive, sizeof kRecursive - 1);
  }
  VisitScope visit(array);
  if (visit.position_ < 0) return AppendBytes(write, start, capacity, kRecursive, sizeof kRecursive - 1);
  AppendBytes(write, start, capacity, "[ ", 2);
  RValue slot = Make(RVK_ARRAY);  // a borrowed view of the array: never released
  slot.pArray = array;
  // Length and storage are read afresh for each element: a struct's toString may change them.
  for (int32_t i = 0; i < array->length; ++i) {
    if (i > 0) AppendBytes(write, start, capacity, ",", 1);
    // Read as any element read without a self (a property element answers through its
    // getter), into a counted copy that outlives any such change.
    RValue element = Make(RVK_UNDEFINED);
    Released release{&element};
    RValueGetElement(&element, &slot, nullptr, i, false, false);
    RValueAppendText(write, start, capacity, &element);
  }
  AppendBytes(write, start, capacity, " ]", 2);
}

void AppendStruct(char** write, char** start, int32_t* capacity, KXObjectBase* object) {
  static const char kRecursive[] = "\"Warning: recursive struct found\"";
  if (!object) return AppendBytes(write, start, capacity, "null", 4);
  DepthScope quoting(&s_QuotingDepth);
  if (PrintVisited_Contains(object)) {
    return AppendBytes(write, start, capacity, kRecursive, sizeof kRecursive - 1);
  }
  VisitScope visit(object);
  if (visit.position_ < 0) return AppendBytes(write, start, capacity, kRecursive, sizeof kRecursive - 1);
  RValue result = Make(RVK_UNDEFINED);
  Released release{&result};
  CallToString(&result, object);
  if (RValueKindOf(&result) == RVK_STRING && result.pRefString && result.pRefString->text) {
    Text_AppendToBuffer(write, start, capacity, result.pRefString->text);
  }
}

}  // namespace

void Text_AppendToBuffer(char** write, char** start, int32_t* capacity, const char* text) {
  if (!text) return;
  AppendBytes(write, start, capacity, text, std::strlen(text));
}

void RValueAppendText(char** write, char** start, int32_t* capacity, const RValue* v) {
  if (s_Depth == 0) s_VisitedCount = 0;
  DepthScope depth(&s_Depth);
  switch (RValueKindOf(v)) {
    case RVK_UNSET:
      Error_Raise("STRING argument is unset");
      return;
    case RVK_NUMBER:
      return AppendNumber(write, start, capacity, v->val);
    case RVK_STRING: {
      const char* text = v->pRefString ? v->pRefString->text : nullptr;
      if (!text) return;
      if (s_QuotingDepth > 0) AppendBytes(write, start, capacity, "\"", 1);
      Text_AppendToBuffer(write, start, capacity, text);
      if (s_QuotingDepth > 0) AppendBytes(write, start, capacity, "\"", 1);
      return;
    }
    case RVK_ARRAY:
      return AppendArray(write, start, capacity, v->pArray);
    case RVK_PTR:
      if (!v->ptr) return AppendBytes(write, start, capacity, "null", 4);
      return AppendFormatted(write, start, capacity, "%p", v->ptr);
    case RVK_UNDEFINED:
      return AppendBytes(write, start, capacity, "undefined", 9);
    case RVK_STRUCT:
      return AppendStruct(write, start, capacity, v->pObj);
    case RVK_INT32:
      return AppendFormatted(write, start, capacity, "%d", v->v32);
    case RVK_INT64:
      return AppendFormatted(write, start, capacity, "%lld", static_cast<long long>(v->v64));
    case RVK_REF:
      return AppendFormatted(write, start, capacity, "ref %d", v->v32);
    case RVK_BOOL:
      return AppendBytes(write, start, capacity, v->val != 0.0 ? "1" : "0", 1);  // NaN is not 0
    default:  // vectors, accessors, null and iterators print as nothing
      return;
  }
}

int32_t PrintVisited_Insert(KXObjectBase* object) {
  if (s_VisitedCount == s_VisitedCapacity) {
    int32_t grown = s_VisitedCapacity == 0 ? 10 : s_VisitedCapacity + s_VisitedCapacity / 2;
    void* block = VN_REALLOC(s_Visited, static_cast<size_t>(grown) * sizeof *s_Visited);
    if (!block) return -1;
    s_Visited = static_cast<KXObjectBase**>(block);
    s_VisitedCapacity = grown;
  }
  s_Visited[s_VisitedCount] = object;
  return s_VisitedCount++;
}

void PrintNesting_Enter() {
  if (s_Depth == 0) s_VisitedCount = 0;
  ++s_Depth;
  ++s_QuotingDepth;
}

void PrintNesting_Leave() {
  --s_Depth;
  --s_QuotingDepth;
}

bool PrintVisited_Contains(const KXObjectBase* object) {
  for (int32_t i = 0; i < s_VisitedCount; ++i) {
    if (s_Visited[i] == object) return true;
  }
  return false;
}

void PrintVisited_Remove(int32_t position, KXObjectBase* object) {
  if (position < 0 || position >= s_VisitedCount || s_Visited[position] != object) {
    g_DebugConsole->Output("This should not happen\n");
    return;
  }
  std::memmove(&s_Visited[position], &s_Visited[position + 1],
               static_cast<size_t>(s_VisitedCount - position - 1) * sizeof *s_Visited);
  --s_VisitedCount;
}

void Function_ToString(RValue* result, KXObjectBase* method) {
  const char* name = method && method->objectKind == OBJECT_KIND_METHOD
                         ? static_cast<CScriptRef*>(method)->name
                         : nullptr;
  if (!name || !*name) return RValueSetString(result, "function");
  char* write = nullptr;
  char* start = nullptr;
  int32_t capacity = 0;
  Text_AppendToBuffer(&write, &start, &capacity, "function ");
  Text_AppendToBuffer(&write, &start, &capacity, name);
  RValueSetString(result, start ? start : "function ");
  VN_FREE(start);
}
