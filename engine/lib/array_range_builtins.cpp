// Array built-ins over a range of elements: searches, callbacks, new arrays made from a range,
// in-place changes of a range, and set operations over whole arrays.
#include <cstdint>
#include <utility>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/core/vm_call.h"
#include "engine/lib/array_builtins.h"
#include "engine/lib/array_support.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/core/random.h"

using namespace array_support;

namespace {

void MakeUndefined(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = RVK_UNDEFINED;
}

// The values of one callback call and its answer, released however the call ends. The
// arguments are counted copies: a callback that drops an element from the array cannot
// free the value it was handed.
struct CallValues {
  RValue v[3];
  RValue answer;
  CallValues() {
    for (RValue& x : v) MakeUndefined(&x);
    MakeUndefined(&answer);
  }
  ~CallValues() {
    for (RValue& x : v) RValueDestroy(&x);
    RValueDestroy(&answer);
  }
  CallValues(const CallValues&) = delete;
  CallValues& operator=(const CallValues&) = delete;
};

struct Callback {
  KXObjectBase* self;
  KXObjectBase* other;
  const RValue* method;

  // function(element, index); the answer stays in values.answer.
  void Call(CallValues& values, const RValue* element, int64_t index) const {
    RValueSet(&values.v[0], element);
    RValueAssignReal(&values.v[1], static_cast<double>(index));
    RValueDestroy(&values.answer);
    MakeUndefined(&values.answer);
    Method_CallIfMethod(self, other, &values.answer, method, 2, values.v);
  }
  bool Test(CallValues& values, const RValue* element, int64_t index) const {
    Call(values, element, index);
    return RValueToBool(&values.answer);
  }
};

// The element at index while the array still reaches it: a callback may have cut it off.
const RValue* ElementAt(const RefDynamicArrayOfRValue* a, int64_t index) {
  return a && index >= 0 && index < a->length ? &a->items[index] : nullptr;
}

int32_t LengthOf(const RefDynamicArrayOfRValue* a) { return a ? a->length : 0; }

// A new result array made as long as it could need to be, cut to what was stored however
// the built-in ends.
class Output {
 public:
  Output(RValue& result, int64_t capacity) : a_(NewResultArray(result)) {
    ok_ = capacity <= 0 || SetLengthChecked(a_, capacity);
  }
  ~Output() { Array_SetLength(a_, stored_); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  bool ok() const { return ok_; }
  void Append(const RValue* value) {
    if (stored_ < a_->length) StoreAt(a_, stored_++, value);
  }
  RefDynamicArrayOfRValue* array() { return a_; }

 private:
  RefDynamicArrayOfRValue* a_;
  int32_t stored_ = 0;
  bool ok_ = false;
};

// The array argument and the range its offset and length arguments (at rangeAt) choose.
struct Visit {
  RefDynamicArrayOfRValue* a = nullptr;
  Range range;
};
bool ReadVisit(int argc, RValue* args, int rangeAt, bool refuseImmutable, Visit* visit) {
  if (RValueKindOf(&args[0]) != RVK_ARRAY) {
    Arg_GetArray(args, 0, refuseImmutable);  // the conversion's own report
    return false;
  }
  visit->a = Arg_GetArray(args, 0, refuseImmutable);
  if (!visit->a && args[0].pArray) return false;  // refused as immutable
  visit->range = Range_FromArgs(LengthOf(visit->a), argc, args, rangeAt);
  return true;
}

bool ReadCallback(RValue* args, KXObjectBase* self, KXObjectBase* other, Callback* callback) {
  callback->self = self;
  callback->other = other;
  callback->method = Arg_GetMethod(args, 1, self, other);
  return callback->method != nullptr;
}

// The arguments of a set operation, all tested to be arrays before any is used.
bool AllArrays(int argc, RValue* args, const char* name, int64_t* total) {
  if (argc < 2) {
    Error_Raise("%s :: needs at least 2 arguments to operate on", name);
    return false;
  }
  *total = 0;
  for (int i = 0; i < argc; ++i) {
    if (RValueKindOf(&args[i]) != RVK_ARRAY) {
      Arg_GetArray(args, i, false);
      return false;
    }
    *total += LengthOf(args[i].pArray);
  }
  return true;
}

// The index of the first element in the range whose test answers want, or -1.
int64_t FirstWhere(const Visit& v, const Callback& f, bool want) {
  CallValues call;
  for (int64_t k = 0; k < v.range.count; ++k) {
    const int64_t at = v.range.At(k);
    const RValue* e = ElementAt(v.a, at);
    if (e && f.Test(call, e, at) == want) return at;
  }
  return -1;
}

void Shuffle(RValue* block, int64_t count) {
  if (count <= 0) return;
  const int32_t n = static_cast<int32_t>(count);
  for (int64_t s = 0; s < 8 * count; ++s) {
    const uint32_t i = Random_Below(n);
    const uint32_t j = Random_Below(n);
    std::swap(block[i], block[j]);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Reading and searching

void F_ArrayContains(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, false);
  if (!Builtin_HasArgs(argc, 2)) return;
  Visit v;
  if (!ReadVisit(argc, args, 2, false, &v)) return;
  for (int64_t k = 0; k < v.range.count; ++k) {
    const RValue* e = ElementAt(v.a, v.range.At(k));
    if (e && ValuesEqual(e, &args[1])) {
      RValueAssignBool(&result, true);
      return;
    }
  }
}

void F_ArrayContainsExt(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, false);
  if (!Builtin_HasArgs(argc, 2)) return;
  Visit v;
  if (!ReadVisit(argc, args, 3, false, &v)) return;
  if (RValueKindOf(&args[1]) != RVK_ARRAY) {
    Arg_GetArray(args, 1, false);
    return;
  }
  const RefDynamicArrayOfRValue* values = args[1].pArray;
  const bool all = argc > 2 && Arg_GetBool(args, 2);
  if (LengthOf(values) == 0) {
    RValueAssignBool(&result, true);
    return;
  }
  int64_t matched = 0;
  for (int64_t k = 0; k < v.range.count; ++k) {
    const RValue* e = ElementAt(v.a, v.range.At(k));
    if (!e) continue;
    bool equal = false;
    for (int32_t i = 0; !equal && i < values->length; ++i) equal = ValuesEqual(e, &values->items[i]);
    if (!equal) continue;
    if (!all) {
      RValueAssignBool(&result, true);
      return;
    }
    ++matched;
  }
  RValueAssignBool(&result, all && matched == values->length);
}

void F_ArrayGetIndex(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignReal(&result, -1);
  if (!Builtin_HasArgs(argc, 2)) return;
  Visit v;
  if (!ReadVisit(argc, args, 2, false, &v)) return;
  for (int64_t k = 0; k < v.range.count; ++k) {
    const RValue* e = ElementAt(v.a, v.range.At(k));
    if (e && ValuesEqual(e, &args[1])) {
      RValueAssignReal(&result, static_cast<double>(v.range.At(k)));
      return;
    }
  }
}

void F_ArrayFindIndex(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  RValueAssignReal(&result, -1);
  if (!Builtin_HasArgs(argc, 2)) return;
  Visit v;
  Callback f;
  if (!ReadVisit(argc, args, 2, false, &v) || !ReadCallback(args, self, other, &f)) return;
  const int64_t at = FirstWhere(v, f, true);
  if (at >= 0) RValueAssignReal(&result, static_cast<double>(at));
}

void F_ArrayAny(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  RValueAssignBool(&result, false);
  if (!Builtin_HasArgs(argc, 2)) return;
  Visit v;
  Callback f;
  if (!ReadVisit(argc, args, 2, false, &v) || !ReadCallback(args, self, other, &f)) return;
  if (FirstWhere(v, f, true) >= 0) RValueAssignBool(&result, true);
}

void F_ArrayAll(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  RValueAssignBool(&result, true);
  if (!Builtin_HasArgs(argc, 2)) return;
  Visit v;
  Callback f;
  if (!ReadVisit(argc, args, 2, false, &v) || !ReadCallback(args, self, other, &f)) return;
  if (FirstWhere(v, f, false) >= 0) RValueAssignBool(&result, false);
}

void F_ArrayForeach(RValue&, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 2)) return;
  Visit v;
  Callback f;
  if (!ReadVisit(argc, args, 2, false, &v) || !ReadCallback(args, self, other, &f)) return;
  CallValues call;
  for (int64_t k = 0; k < v.range.count; ++k) {
    const int64_t at = v.range.At(k);
    if (const RValue* e = ElementAt(v.a, at)) f.Call(call, e, at);
  }
}

// ---------------------------------------------------------------------------------------
// New arrays

void F_ArrayMap(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 2)) return;
  Visit v;
  Callback f;
  if (!ReadVisit(argc, args, 2, false, &v) || !ReadCallback(args, self, other, &f)) return;
  Output out(result, v.range.count);
  if (!out.ok()) return;
  CallValues call;
  for (int64_t k = 0; k < v.range.count; ++k) {
    const int64_t at = v.range.At(k);
    const RValue* e = ElementAt(v.a, at);
    if (!e) continue;
    f.Call(call, e, at);
    out.Append(&call.answer);
  }
}

void F_ArrayFilter(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 2)) return;
  Visit v;
  Callback f;
  if (!ReadVisit(argc, args, 2, false, &v) || !ReadCallback(args, self, other, &f)) return;
  Output out(result, v.range.count);
  if (!out.ok()) return;
  CallValues call;
  for (int64_t k = 0; k < v.range.count; ++k) {
    const int64_t at = v.range.At(k);
    const RValue* e = ElementAt(v.a, at);
    if (e && f.Test(call, e, at)) out.Append(&call.v[0]);  // the value the predicate judged
  }
}

void F_ArrayCopyWhile(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 2)) return;
  Visit v;
  Callback f;
  if (!ReadVisit(argc, args, 2, false, &v) || !ReadCallback(args, self, other, &f)) return;
  Output out(result, v.range.count);
  if (!out.ok()) return;
  CallValues call;
  for (int64_t k = 0; k < v.range.count; ++k) {
    const int64_t at = v.range.At(k);
    const RValue* e = ElementAt(v.a, at);
    if (!e) continue;
    if (!f.Test(call, e, at)) return;
    out.Append(&call.v[0]);
  }
}

void F_ArrayReduce(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 2)) return;
  Visit v;
  Callback f;
  if (!ReadVisit(argc, args, 3, false, &v) || !ReadCallback(args, self, other, &f)) return;
  CallValues call;
  RValue* accumulator = &call.v[0];
  int64_t k = 0;
  if (argc > 2) {
    RValueSet(accumulator, &args[2]);
  } else {
    if (v.range.count <= 0) {
      Error_Raise("array_reduce :: called with both empty array and no initial value");
      return;
    }
    RValueSet(accumulator, ElementAt(v.a, v.range.At(0)));
    k = 1;
  }
  for (; k < v.range.count; ++k) {
    const int64_t at = v.range.At(k);
    const RValue* e = ElementAt(v.a, at);
    if (!e) continue;
    RValueSet(&call.v[1], e);
    RValueAssignReal(&call.v[2], static_cast<double>(at));
    RValueDestroy(&call.answer);
    MakeUndefined(&call.answer);
    Method_CallIfMethod(self, other, &call.answer, f.method, 3, call.v);
    RValueSet(accumulator, &call.answer);
  }
  RValueSet(&result, accumulator);
}

void F_ArrayReverse(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Visit v;
  if (!ReadVisit(argc, args, 1, false, &v)) return;
  Output out(result, v.range.count);
  if (!out.ok()) return;
  for (int64_t k = v.range.count - 1; k >= 0; --k) out.Append(&v.a->items[v.range.At(k)]);
}

void F_ArrayShuffle(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Visit v;
  if (!ReadVisit(argc, args, 1, false, &v)) return;
  Output out(result, v.range.count);
  if (!out.ok()) return;
  const int64_t base = v.range.Lowest();
  for (int64_t k = 0; k < v.range.count; ++k) out.Append(&v.a->items[base + k]);
  Shuffle(out.array()->items, v.range.count);
}

void F_ArrayUnique(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Visit v;
  if (!ReadVisit(argc, args, 1, false, &v)) return;
  Output out(result, v.range.count);
  if (!out.ok()) return;
  ValueSet seen;  // holds the source's elements, which nothing changes during the call
  for (int64_t k = 0; k < v.range.count; ++k) {
    const RValue* e = &v.a->items[v.range.At(k)];
    bool added = false;
    seen.Insert(e, 0, &added);
    if (added) out.Append(e);
  }
}

void F_ArrayUnion(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  int64_t total = 0;
  if (!AllArrays(argc, args, "array_union", &total)) {
    NewResultArray(result);
    return;
  }
  Output out(result, total);
  if (!out.ok()) return;
  ValueSet seen;
  for (int i = 0; i < argc; ++i) {
    const RefDynamicArrayOfRValue* a = args[i].pArray;
    for (int32_t k = 0; k < LengthOf(a); ++k) {
      bool added = false;
      seen.Insert(&a->items[k], 0, &added);
      if (added) out.Append(&a->items[k]);
    }
  }
}

void F_ArrayIntersection(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  int64_t total = 0;
  if (!AllArrays(argc, args, "array_intersection", &total)) {
    NewResultArray(result);
    return;
  }
  const RefDynamicArrayOfRValue* first = args[0].pArray;
  Output out(result, LengthOf(first));
  if (!out.ok()) return;
  // Each value's record: the last argument it was seen in without a gap from the second on.
  ValueSet seen;
  for (int i = 1; i < argc; ++i) {
    const RefDynamicArrayOfRValue* a = args[i].pArray;
    for (int32_t k = 0; k < LengthOf(a); ++k) {
      if (i == 1) {
        bool added = false;
        seen.Insert(&a->items[k], 1, &added);
      } else if (int32_t* record = seen.Find(&a->items[k]); record && *record == i - 1) {
        *record = i;
      }
    }
  }
  for (int32_t k = 0; k < LengthOf(first); ++k) {
    int32_t* record = seen.Find(&first->items[k]);
    if (!record || *record != argc - 1) continue;
    out.Append(&first->items[k]);
    *record = -1;
  }
}

// ---------------------------------------------------------------------------------------
// Changing the range in place

void F_ArrayReverseExt(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Visit v;
  if (!ReadVisit(argc, args, 1, true, &v)) return;
  RValue* block = v.range.count > 0 ? v.a->items + v.range.Lowest() : nullptr;
  for (int64_t i = 0, j = v.range.count - 1; i < j; ++i, --j) std::swap(block[i], block[j]);
  RValueAssignReal(&result, static_cast<double>(v.range.count));
}

void F_ArrayShuffleExt(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Visit v;
  if (!ReadVisit(argc, args, 1, true, &v) || v.range.count <= 0) return;
  Shuffle(v.a->items + v.range.Lowest(), v.range.count);
}

void F_ArrayMapExt(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 2)) return;
  Visit v;
  Callback f;
  if (!ReadVisit(argc, args, 2, true, &v) || !ReadCallback(args, self, other, &f)) return;
  CallValues call;
  int64_t visited = 0;
  for (int64_t k = 0; k < v.range.count; ++k) {
    const int64_t at = v.range.At(k);
    const RValue* e = ElementAt(v.a, at);
    if (!e) continue;
    f.Call(call, e, at);
    ++visited;
    if (ElementAt(v.a, at)) StoreAt(v.a, static_cast<int32_t>(at), &call.answer);
  }
  RValueAssignReal(&result, static_cast<double>(visited));
}

void F_ArrayFilterExt(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 2)) return;
  Visit v;
  Callback f;
  if (!ReadVisit(argc, args, 2, true, &v) || !ReadCallback(args, self, other, &f)) return;
  CallValues call;
  int64_t kept = 0;
  for (int64_t k = 0; k < v.range.count; ++k) {
    const int64_t at = v.range.At(k);
    const RValue* e = ElementAt(v.a, at);
    if (!e || !f.Test(call, e, at)) continue;
    const int64_t to = v.range.At(kept++);  // never ahead of the element being judged
    if (ElementAt(v.a, to)) StoreAt(v.a, static_cast<int32_t>(to), &call.v[0]);
  }
  RValueAssignReal(&result, static_cast<double>(kept));
}

void F_ArrayUniqueExt(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignReal(&result, 0);
  if (!Builtin_HasArgs(argc, 1)) return;
  Visit v;
  if (!ReadVisit(argc, args, 1, true, &v)) return;
  // The distinct values are copied out first: writing them back overwrites the range.
  HeldValues distinct;
  distinct.v.reserve(static_cast<size_t>(v.range.count));  // the set points into it
  ValueSet seen;
  for (int64_t k = 0; k < v.range.count; ++k) {
    const RValue* e = &v.a->items[v.range.At(k)];
    if (seen.Find(e)) continue;
    distinct.Push(e);
    bool added = false;
    seen.Insert(&distinct.v.back(), 0, &added);
  }
  for (size_t i = 0; i < distinct.v.size(); ++i) {
    const int64_t to = v.range.At(static_cast<int64_t>(i));
    if (ElementAt(v.a, to)) StoreAt(v.a, static_cast<int32_t>(to), &distinct.v[i]);
  }
  RValueAssignReal(&result, static_cast<double>(distinct.v.size()));
}
