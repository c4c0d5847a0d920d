// Helpers the array built-ins share: held values, new result arrays, checked growth, the
// range rule, element equality and the set of distinct values.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/rvalue.h"

class RefDynamicArrayOfRValue;
class KXObjectBase;

namespace array_support {

// A value released however the scope ends, a raised error included.
struct HeldValue {
  RValue v;
  HeldValue() {
    v.v64 = 0;
    v.flags = 0;
    v.kind = RVK_UNDEFINED;
  }
  ~HeldValue() { RValueDestroy(&v); }
  HeldValue(const HeldValue&) = delete;
  HeldValue& operator=(const HeldValue&) = delete;
  void Clear();
};

// Counted copies released however the scope ends.
struct HeldValues {
  std::vector<RValue> v;
  HeldValues() = default;
  ~HeldValues();
  HeldValues(const HeldValues&) = delete;
  HeldValues& operator=(const HeldValues&) = delete;
  void Push(const RValue* value);
};

// Stores into an array with it as the collector's write owner.
class StoreScope {
 public:
  explicit StoreScope(RefDynamicArrayOfRValue* array);
  ~StoreScope();
  StoreScope(const StoreScope&) = delete;
  StoreScope& operator=(const StoreScope&) = delete;
};
void StoreAt(RefDynamicArrayOfRValue* array, int32_t index, const RValue* value);

// Makes result a new empty array owned by the current self, and answers it.
RefDynamicArrayOfRValue* NewResultArray(RValue& result);
// Array_SetLength for any requested length: a length the array cannot have is raised as the
// element routines raise it, and false answered.
bool SetLengthChecked(RefDynamicArrayOfRValue* array, int64_t length);

bool ValuesEqual(const RValue* a, const RValue* b);

// The elements a range visits: the k-th is start + k * step.
struct Range {
  int64_t start = 0;
  int64_t count = 0;
  int64_t step = 1;
  int64_t At(int64_t k) const { return start + k * step; }
  int64_t Lowest() const { return step > 0 ? start : start - count + 1; }
};
Range Range_Choose(int32_t length, double offset, double count);
// The offset and length at args[at] and args[at + 1] when given.
Range Range_FromArgs(int32_t length, int argc, const RValue* args, int at);

// Distinct values by RValueHash and equality within the epsilon; each carries a record.
// Values are held bit for bit: they must outlive the set.
class ValueSet {
 public:
  int32_t* Find(const RValue* value);
  // Answers the record of an equal value when there is one, else adds the value with record.
  int32_t* Insert(const RValue* value, int32_t record, bool* added);

 private:
  struct Entry {
    const RValue* value;
    int32_t record;
  };
  std::unordered_map<uint32_t, std::vector<Entry>> buckets_;
};

}  // namespace array_support
