// Helpers the array built-ins share: held values, result arrays, growth, ranges and value sets.
#include "engine/lib/array_support.h"

#include <cmath>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/compare.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/object.h"

namespace array_support {

void HeldValue::Clear() {
  RValueDestroy(&v);
  v.v64 = 0;
  v.flags = 0;
  v.kind = RVK_UNDEFINED;
}

HeldValues::~HeldValues() {
  for (RValue& x : v) RValueDestroy(&x);
}

void HeldValues::Push(const RValue* value) {
  v.emplace_back();
  RValueCopyConstruct(&v.back(), value);
}

StoreScope::StoreScope(RefDynamicArrayOfRValue* array) { GC_PushWriteOwner(array); }
StoreScope::~StoreScope() { GC_PopWriteOwner(); }

void StoreAt(RefDynamicArrayOfRValue* array, int32_t index, const RValue* value) {
  StoreScope scope(array);
  RValueSet(&array->items[index], value);
}

RefDynamicArrayOfRValue* NewResultArray(RValue& result) {
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  a->owner = g_CurrentSelf;
  RValueDestroy(&result);
  result.pArray = a;
  result.flags = 0;
  result.kind = RVK_ARRAY;
  return a;
}

bool SetLengthChecked(RefDynamicArrayOfRValue* array, int64_t length) {
  if (length < 0) length = 0;
  if (length > INT32_MAX) {
    Error_Raise("Unable to grow array to hold index %lld", static_cast<long long>(length - 1));
    return false;
  }
  if (!Array_SetLength(array, static_cast<int32_t>(length))) {
    Error_Raise("Out of memory growing array to %lld elements", static_cast<long long>(length));
    return false;
  }
  return true;
}

bool ValuesEqual(const RValue* a, const RValue* b) {
  return RValueCompare(a, b, g_CompareEpsilon, false) == 0;
}

Range Range_Choose(int32_t length, double offset, double count) {
  Range r;
  if (length <= 0) return r;
  const double len = length;
  if (std::isnan(offset)) offset = 0;
  if (offset < -len) offset = -len;
  if (offset > len - 1) offset = len - 1;
  int64_t start = static_cast<int64_t>(offset);
  if (start < 0) start += length;
  r.start = start;
  if (std::isnan(count)) return r;  // visits nothing
  if (count >= 0) {
    const double end = std::fmin(static_cast<double>(start) + count, len);
    r.count = static_cast<int64_t>(end - static_cast<double>(start));
  } else {
    r.count = static_cast<int64_t>(std::fmin(-count, static_cast<double>(start) + 1));
    r.step = -1;
  }
  if (r.count < 0) r.count = 0;
  return r;
}

Range Range_FromArgs(int32_t length, int argc, const RValue* args, int at) {
  const double offset = argc > at ? Arg_GetReal(args, at) : 0.0;
  const double count = argc > at + 1 ? Arg_GetReal(args, at + 1) : static_cast<double>(length);
  return Range_Choose(length, offset, count);
}

int32_t* ValueSet::Find(const RValue* value) {
  auto it = buckets_.find(RValueHash(value));
  if (it == buckets_.end()) return nullptr;
  for (Entry& e : it->second)
    if (ValuesEqual(e.value, value)) return &e.record;
  return nullptr;
}

int32_t* ValueSet::Insert(const RValue* value, int32_t record, bool* added) {
  std::vector<Entry>& bucket = buckets_[RValueHash(value)];
  for (Entry& e : bucket)
    if (ValuesEqual(e.value, value)) {
      *added = false;
      return &e.record;
    }
  bucket.push_back({value, record});
  *added = true;
  return &bucket.back().record;
}

}  // namespace array_support
