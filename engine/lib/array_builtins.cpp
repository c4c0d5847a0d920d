// Array built-ins: access, creation, in-place editing, comparison and sorting of arrays.
#include "engine/lib/array_builtins.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/compare.h"
#include "engine/core/convert.h"
#include "engine/core/current_builtin.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/vm_call.h"
#include "engine/lib/array_support.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/lib/ds_sort.h"

using namespace array_support;

namespace {

// The value holding the array: the argument itself, or what a pointer argument points at.
RValue* ArraySlot(RValue* arg) {
  if (RValueKindOf(arg) == RVK_PTR && arg->ptr) return static_cast<RValue*>(arg->ptr);
  return arg;
}

// Arrays that contain themselves: a pair already being compared further up counts as equal,
// so the walk ends (any unequal pair makes the whole answer false, so the assumption never
// decides it). Pairs found equal are remembered, so shared nesting is compared once; nesting
// past the depth limit counts as unequal rather than overflowing the stack.
constexpr size_t kEqualsMaxDepth = 1024;
using ArrayPair = std::pair<const RefDynamicArrayOfRValue*, const RefDynamicArrayOfRValue*>;

struct PairHash {
  size_t operator()(const ArrayPair& p) const {
    return std::hash<const void*>()(p.first) * 31u + std::hash<const void*>()(p.second);
  }
};

struct EqualsWalk {
  std::vector<ArrayPair> path;
  std::unordered_set<ArrayPair, PairHash> equal;
};

bool ArraysEqual(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b, EqualsWalk& walk) {
  const int32_t la = a ? a->length : 0;
  const int32_t lb = b ? b->length : 0;
  if (la != lb) return false;
  if (la == 0) return true;
  const ArrayPair pair(a, b);
  if (walk.equal.count(pair)) return true;
  for (const ArrayPair& p : walk.path)
    if (p == pair) return true;
  if (walk.path.size() >= kEqualsMaxDepth) return false;
  walk.path.push_back(pair);
  bool equal = true;
  for (int32_t i = 0; equal && i < a->length && i < b->length; ++i) {
    const RValue* x = &a->items[i];
    const RValue* y = &b->items[i];
    if (RValueKindOf(x) == RVK_ARRAY && RValueKindOf(y) == RVK_ARRAY)
      equal = ArraysEqual(x->pArray, y->pArray, walk);
    else
      equal = ValuesEqual(x, y);
  }
  walk.path.pop_back();
  if (equal) walk.equal.insert(pair);
  return equal;
}

int32_t CompareAscending(const RValue* a, const RValue* b, void*) {
  return RValueCompare(a, b, g_CompareEpsilon, false);
}
int32_t CompareDescending(const RValue* a, const RValue* b, void*) {
  return -RValueCompare(a, b, g_CompareEpsilon, false);
}

struct ScriptOrder {
  KXObjectBase* self;
  KXObjectBase* other;
  const RValue* method;
};

int32_t CompareByScript(const RValue* a, const RValue* b, void* context) {
  const auto* order = static_cast<const ScriptOrder*>(context);
  HeldValue answer;
  RValue* argv[2] = {const_cast<RValue*>(a), const_cast<RValue*>(b)};
  VM_CallMethod(order->self, order->other, &answer.v, 2, order->method, argv);
  return RValueToInt32(&answer.v);
}

// A size argument as a length: none at or below 0; a size past the largest length stays one
// past it, so that growing to it is refused rather than wrapped.
int64_t ReadSize(const RValue* args, int n) {
  const double size = Arg_GetReal(args, n);
  if (!(size > 0)) return 0;
  return size > static_cast<double>(INT32_MAX) ? int64_t{INT32_MAX} + 1 : static_cast<int64_t>(size);
}

// The shared body of the 2D forms: the names their messages use, and element i's array.
struct Names2D {
  const char* takes;     // "%s :: takes N arguments" and "argument 0 is not an array"
  const char* inner;     // "first referenced entry is not an array"
  const char* index;     // "variable Index" messages
};

RefDynamicArrayOfRValue* Inner2D(RValue* args, int argc, int needed, const Names2D& n,
                                 int32_t* j) {
  if (argc < needed) {
    Error_Raise("%s :: takes %d arguments", n.takes, needed);
    return nullptr;
  }
  RValue* slot = ArraySlot(&args[0]);
  if (RValueKindOf(slot) != RVK_ARRAY) {
    Error_Raise("%s :: argument 0 is not an array", n.takes);
    return nullptr;
  }
  if (!slot->pArray) {
    Error_Raise("%s :: takes %d arguments", n.takes, needed);
    return nullptr;
  }
  RefDynamicArrayOfRValue* outer = slot->pArray;
  const int32_t i = Arg_GetInt32(args, 1);
  *j = Arg_GetInt32(args, 2);
  if (i < 0 || i >= outer->length) {
    Error_Raise("%s :: variable Index [%d] out of range [%d]", n.index, i, outer->length);
    return nullptr;
  }
  RValue* element = &outer->items[i];
  if (RValueKindOf(element) != RVK_ARRAY || !element->pArray) {
    Error_Raise("%s :: first referenced entry is not an array", n.inner);
    return nullptr;
  }
  return element->pArray;
}

// Stores value at j of element i; mode 0 plain, 1 answers the stored value, 2 the old one.
void Set2D(RValue& result, KXObjectBase* self, int argc, RValue* args, const Names2D& n, int mode) {
  int32_t j = 0;
  RefDynamicArrayOfRValue* inner = Inner2D(args, argc, 4, n, &j);
  if (!inner) return;
  if (j < 0 || (mode == 2 && j >= inner->length)) {
    Error_Raise("%s :: variable Index [%d] out of range [%d]", n.index, j, inner->length);
    return;
  }
  if (mode == 2) RValueSet(&result, &inner->items[j]);
  RValue holder;
  holder.pArray = inner;
  holder.flags = 0;
  holder.kind = RVK_ARRAY;
  RValueSetElementFast(&holder, &args[3], self, j);
  if (mode == 1) RValueSet(&result, &args[3]);
}

// array_set and its twins: mode 0 plain, 1 answers the stored value, 2 the old one.
void Set1D(RValue& result, KXObjectBase* self, int argc, RValue* args, int mode) {
  const char* name = Builtin_CurrentName();
  if (argc < 3) {
    Error_Raise("%s :: takes 3 arguments", name);
    return;
  }
  RValue* slot = ArraySlot(&args[0]);
  if (RValueKindOf(slot) != RVK_ARRAY) {
    Error_Raise("%s :: argument 0 is not an array", name);
    return;
  }
  if (!slot->pArray) {
    Error_Raise("%s :: takes 3 arguments", name);
    return;
  }
  const int32_t index = Arg_GetInt32(args, 1);
  RefDynamicArrayOfRValue* a = slot->pArray;
  if (index < 0 || (mode == 2 && index >= a->length)) {
    Error_Raise("%s :: variable Index [%d] out of range [%d]", name, index, a->length);
    return;
  }
  if (mode == 2) RValueSet(&result, &a->items[index]);
  RValueSetElementFast(slot, &args[2], self, index);
  if (mode == 1) RValueSet(&result, &args[2]);
}

}  // namespace

void F_ArrayLength(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (argc < 1 || RValueKindOf(&args[0]) != RVK_ARRAY || !args[0].pArray) return;
  RValueAssignReal(&result, args[0].pArray->length);
}

void F_ArrayLength2D(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignReal(&result, 0.0);
  if (!Builtin_HasArgs(argc, 2)) return;
  const int32_t i = Arg_GetInt32(args, 1);
  if (RValueKindOf(&args[0]) != RVK_ARRAY || !args[0].pArray) return;
  const RefDynamicArrayOfRValue* a = args[0].pArray;
  if (i < 0 || i >= a->length) return;
  const RValue* e = &a->items[i];
  if (RValueKindOf(e) == RVK_ARRAY && e->pArray) RValueAssignReal(&result, e->pArray->length);
}

void F_ArrayHeight2D(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignReal(&result, 0.0);
  if (argc == 1 && RValueKindOf(&args[0]) == RVK_ARRAY && args[0].pArray)
    RValueAssignReal(&result, args[0].pArray->length);
}

void F_ArrayGet(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (argc < 2) {
    Error_Raise("array_get :: takes 2 arguments");
    return;
  }
  RValue* slot = ArraySlot(&args[0]);
  if (RValueKindOf(slot) != RVK_ARRAY) {
    Error_Raise("array_get :: argument 0 is not an array %d(%08x)", RValueKindOf(slot), RValueKindOf(slot));
    return;
  }
  if (!slot->pArray) {
    Error_Raise("array_get :: takes 2 arguments");
    return;
  }
  const int32_t index = Arg_GetInt32(args, 1);
  RefDynamicArrayOfRValue* a = slot->pArray;
  if (index < 0 || index >= a->length) {
    Error_Raise("array_get :: Index [%d] out of range [%d]", index, a->length);
    return;
  }
  if (argc > 2 && Arg_GetBool(args, 2)) {
    // A raw address of an element outlives any resize or collection of its array.
    Error_Raise("array_get :: references to elements are not supported");
    return;
  }
  RValueSet(&result, &a->items[index]);
}

void F_ArraySet(RValue& result, KXObjectBase* self, KXObjectBase*, int argc, RValue* args) {
  Set1D(result, self, argc, args, 0);
}
void F_ArraySetPre(RValue& result, KXObjectBase* self, KXObjectBase*, int argc, RValue* args) {
  Set1D(result, self, argc, args, 1);
}
void F_ArraySetPost(RValue& result, KXObjectBase* self, KXObjectBase*, int argc, RValue* args) {
  Set1D(result, self, argc, args, 2);
}

void F_ArrayGet2D(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  static const Names2D names = {"array_get_2D", "array_get_2D", "array_get_2d"};
  int32_t j = 0;
  RefDynamicArrayOfRValue* inner = Inner2D(args, argc, 3, names, &j);
  if (!inner) return;
  if (j < 0 || j >= inner->length) {
    Error_Raise("array_get_2d :: variable Index [%d] out of range [%d]", j, inner->length);
    return;
  }
  RValueSet(&result, &inner->items[j]);
}

void F_ArraySet2D(RValue& result, KXObjectBase* self, KXObjectBase*, int argc, RValue* args) {
  static const Names2D names = {"array_set_2d", "array_set_2D", "array_set_2d"};
  Set2D(result, self, argc, args, names, 0);
}
void F_ArraySet2DPre(RValue& result, KXObjectBase* self, KXObjectBase*, int argc, RValue* args) {
  static const Names2D names = {"array_set_2d_pre", "array_set_2D_pre", "array_set_2d_pre"};
  Set2D(result, self, argc, args, names, 1);
}
void F_ArraySet2DPost(RValue& result, KXObjectBase* self, KXObjectBase*, int argc, RValue* args) {
  static const Names2D names = {"array_set_2d_post", "array_set_2D_post", "array_set_2d_post"};
  Set2D(result, self, argc, args, names, 2);
}

void F_ArrayEquals(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignBool(&result, false);
  if (argc != 2) Error_Raise("array_equals :: takes 2 arguments");
  if (argc < 2) return;  // nothing to compare against
  if (RValueKindOf(&args[0]) != RVK_ARRAY || RValueKindOf(&args[1]) != RVK_ARRAY) return;
  EqualsWalk walk;
  RValueAssignBool(&result, ArraysEqual(args[0].pArray, args[1].pArray, walk));
}

void F_ArrayCreate(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RefDynamicArrayOfRValue* a = NewResultArray(result);
  if (argc < 1) return;
  const int64_t size = ReadSize(args, 0);
  if (size == 0 || !SetLengthChecked(a, size)) return;
  if (argc < 2) return;  // zero bytes read as the number 0
  StoreScope scope(a);
  for (int32_t i = a->length - 1; i >= 0; --i) RValueSet(&a->items[i], &args[1]);
}

void F_ArrayCreateExt(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  RefDynamicArrayOfRValue* a = NewResultArray(result);
  if (!Builtin_HasArgs(argc, 2)) return;
  const int64_t size = ReadSize(args, 0);
  const RValue* method = Arg_GetMethod(args, 1, self, other);
  if (!method || size == 0 || !SetLengthChecked(a, size)) return;
  for (int32_t i = a->length - 1; i >= 0; --i) {
    HeldValue index, answer;
    RValueFromReal(&index.v, i);
    RValue* argv[1] = {&index.v};
    VM_CallMethod(self, other, &answer.v, 1, method, argv);
    if (i < a->length) StoreAt(a, i, &answer.v);
  }
}

void F_ArrayCopy(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (argc != 5) {
    Error_Raise("array_copy :: takes 5 arguments");
    return;
  }
  RefDynamicArrayOfRValue* dest = Arg_GetArray(args, 0, true);
  if (!dest) {
    if (RValueKindOf(&args[0]) == RVK_ARRAY && !args[0].pArray) Error_Raise("array_copy :: takes 5 arguments");
    return;
  }
  const int64_t destIndex = Arg_GetInt32(args, 1);
  RefDynamicArrayOfRValue* src = Arg_GetArray(args, 2, false);
  if (!src) return;
  const int64_t srcIndex = Arg_GetInt32(args, 3);
  const int64_t count = Arg_GetInt32(args, 4);
  // Only the k whose source element exists and whose destination is not negative store.
  int64_t lo = 0;
  if (-srcIndex > lo) lo = -srcIndex;
  if (-destIndex > lo) lo = -destIndex;
  int64_t hi = count;
  if (src->length - srcIndex < hi) hi = src->length - srcIndex;
  if (lo >= hi) return;
  // The source as it was: a copy within one array reads no element it already overwrote.
  HeldValues snapshot;
  snapshot.v.reserve(static_cast<size_t>(hi - lo));
  for (int64_t k = lo; k < hi; ++k) snapshot.Push(&src->items[srcIndex + k]);
  if (destIndex + hi > dest->length && !SetLengthChecked(dest, destIndex + hi)) return;
  StoreScope scope(dest);
  for (int64_t k = hi - 1; k >= lo; --k)
    RValueSet(&dest->items[destIndex + k], &snapshot.v[static_cast<size_t>(k - lo)]);
}

void F_ArrayResize(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 2)) return;
  RefDynamicArrayOfRValue* a = Arg_GetArray(args, 0, true);
  if (!a) return;
  SetLengthChecked(a, ReadSize(args, 1));
}

void F_ArrayConcat(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RefDynamicArrayOfRValue* out = NewResultArray(result);
  if (argc < 2) {
    Error_Raise("array_concat :: needs at least 2 arguments to operate on");
    return;
  }
  int64_t total = 0;
  for (int i = 0; i < argc; ++i) {
    if (RValueKindOf(&args[i]) != RVK_ARRAY) {
      Arg_GetArray(args, i, false);
      return;
    }
    if (args[i].pArray) total += args[i].pArray->length;
  }
  if (!SetLengthChecked(out, total)) return;
  StoreScope scope(out);
  int64_t at = total;
  for (int i = argc - 1; i >= 0; --i) {
    const RefDynamicArrayOfRValue* a = args[i].pArray;
    if (!a) continue;
    for (int32_t k = a->length - 1; k >= 0; --k) RValueSet(&out->items[--at], &a->items[k]);
  }
}

void F_ArrayPush(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  RefDynamicArrayOfRValue* a = Arg_GetArray(args, 0, true);
  if (!a || argc < 2) return;
  const int64_t base = a->length;
  if (!SetLengthChecked(a, base + argc - 1)) return;
  StoreScope scope(a);
  for (int i = argc - 1; i >= 1; --i) RValueSet(&a->items[base + i - 1], &args[i]);
}

void F_ArrayPop(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  RefDynamicArrayOfRValue* a = Arg_GetArray(args, 0, true);
  if (!a || a->length == 0) return;
  RValueSet(&result, &a->items[a->length - 1]);
  Array_SetLength(a, a->length - 1);
}

void F_ArrayInsert(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 2)) return;
  RefDynamicArrayOfRValue* a = Arg_GetArray(args, 0, true);
  if (!a) return;
  const int64_t index = Arg_GetInt32(args, 1);
  if (index < 0) {
    Error_Raise("array_insert :: base index cannot be negative");
    return;
  }
  const int64_t k = argc - 2;
  const int64_t oldLength = a->length;
  if (k == 0 && index <= oldLength) return;
  if (!SetLengthChecked(a, (index > oldLength ? index : oldLength) + k)) return;
  if (index < oldLength) {  // the moved elements keep their references; the gap is zero bytes
    std::memmove(static_cast<void*>(a->items + index + k), a->items + index,
                 static_cast<size_t>(oldLength - index) * sizeof(RValue));
    std::memset(static_cast<void*>(a->items + index), 0, static_cast<size_t>(k) * sizeof(RValue));
  }
  StoreScope scope(a);
  for (int64_t i = 0; i < k; ++i) RValueSet(&a->items[index + i], &args[2 + i]);
}

void F_ArrayDelete(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 3)) return;
  RefDynamicArrayOfRValue* a = Arg_GetArray(args, 0, true);
  if (!a) return;
  const int32_t index = Arg_GetInt32(args, 1);
  const int32_t count = Arg_GetInt32(args, 2);
  if (index < 0) {
    Error_Raise("array_delete :: base index cannot be negative");
    return;
  }
  if (count < 0) {
    Error_Raise("array_delete :: count delete cannot be negative");
    return;
  }
  if (index > a->length) {
    Error_Raise("array_delete :: index is not within the array bounds");
    return;
  }
  const int32_t n = count < a->length - index ? count : a->length - index;
  if (n <= 0) return;
  // Taken out first, released last: a release that runs code sees a whole array.
  HeldValues removed;
  removed.v.assign(a->items + index, a->items + index + n);
  const int32_t length = a->length;
  std::memmove(static_cast<void*>(a->items + index), a->items + index + n,
               static_cast<size_t>(length - index - n) * sizeof(RValue));
  std::memset(static_cast<void*>(a->items + length - n), 0, static_cast<size_t>(n) * sizeof(RValue));
  Array_SetLength(a, length - n);
}

// Sorts a private copy and writes it back only once the sort is complete and the array
// still has its length, so a comparison that raises or resizes the array leaves it as it was.
void F_ArraySort(RValue&, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 2)) return;
  RefDynamicArrayOfRValue* a = Arg_GetArray(args, 0, true);
  if (!a) return;
  const RValue* method = nullptr;
  const bool byOrder = RValueKindOf(&args[1]) == RVK_BOOL;
  if (!byOrder && !(method = Arg_GetMethod(args, 1, self, other))) return;
  const int32_t n = a->length;
  if (n < 2) return;
  HeldValues copy;
  copy.v.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) copy.Push(&a->items[i]);
  if (byOrder) {
    DsSort_Values(copy.v.data(), n, RValueToBool(&args[1]) ? CompareAscending : CompareDescending, nullptr);
  } else {
    ScriptOrder order{self, other, method};
    DsSort_Values(copy.v.data(), n, CompareByScript, &order);
  }
  if (a->length != n) return;
  StoreScope scope(a);
  for (int32_t i = 0; i < n; ++i) RValueSet(&a->items[i], &copy.v[static_cast<size_t>(i)]);
}

void F_ArrayFirst(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const RefDynamicArrayOfRValue* a = Arg_GetArray(args, 0, false);
  if (a && a->length > 0) RValueSet(&result, &a->items[0]);
}

void F_ArrayLast(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  const RefDynamicArrayOfRValue* a = Arg_GetArray(args, 0, false);
  if (a && a->length > 0) RValueSet(&result, &a->items[a->length - 1]);
}

// Compiled code hands the owner over as a number.
void F_ArraySetOwner(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  g_CurrentSelf = reinterpret_cast<KXObjectBase*>(static_cast<intptr_t>(Arg_GetInt64(args, 0)));
}
