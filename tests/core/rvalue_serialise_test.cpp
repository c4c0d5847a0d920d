// Value records: round trips, the exact bytes, and buffers that are cut short or hostile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/lib/buffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

RValue Blank() {
  RValue v;
  memset(&v, 0, sizeof v);
  return v;
}
RValue Of(uint32_t kind, int64_t bits) {
  RValue v = Blank();
  v.v64 = bits;
  v.kind = kind;
  return v;
}
RValue Real(double d) {
  RValue v = Blank();
  RValueFromReal(&v, d);
  return v;
}
RValue Str(const char* text) {
  RValue v = Blank();
  RValueInitString(&v, text);
  return v;
}
RValue ArrayOf(std::vector<RValue> items) {
  RValue v = Blank();
  v.pArray = Array_CreateEmpty();
  v.kind = RVK_ARRAY;
  Array_SetLength(v.pArray, static_cast<int32_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) v.pArray->items[i] = items[i];  // moved in
  return v;
}

// Arrays are the collector's to free; these tests free what they made themselves.
void FreeTree(RValue* v) {
  if (RValueKindOf(v) == RVK_ARRAY && v->pArray) {
    RefDynamicArrayOfRValue* a = v->pArray;
    for (int32_t i = 0; i < a->length; ++i) FreeTree(&a->items[i]);
    delete a;
  } else {
    RValueDestroy(v);
  }
  v->v64 = 0;
  v->kind = RVK_UNDEFINED;
}

Bytes Serialise(const RValue& v, bool* whole = nullptr) {
  IBuffer buffer(0, buffer_grow, 1);
  const bool ok = RValueSerialise(&v, &buffer);
  if (whole) *whole = ok;
  return Bytes(buffer.data, buffer.data + buffer.usedSize);
}

// Reads one record from a fixed buffer over a copy of the bytes.
bool Deserialise(const Bytes& bytes, RValue* out, int32_t* consumed = nullptr) {
  IBuffer buffer(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), buffer_fixed,
                 1, false);
  const bool ok = RValueDeserialise(out, &buffer);
  if (consumed) *consumed = buffer.position;
  return ok;
}

Bytes Le32(std::initializer_list<uint32_t> words) {
  Bytes b;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return b;
}
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Deep equality of two values as records see them.
void ExpectSame(const RValue& a, const RValue& b) {
  ASSERT_EQ(a.kind, b.kind);
  switch (RValueKindOf(&a)) {
    case RVK_STRING:
      ASSERT_NE(b.pRefString, nullptr);
      EXPECT_STREQ(b.pRefString->text, a.pRefString && a.pRefString->text ? a.pRefString->text : "");
      break;
    case RVK_ARRAY: {
      const int32_t n = a.pArray ? a.pArray->length : 0;
      ASSERT_NE(b.pArray, nullptr);
      ASSERT_EQ(b.pArray->length, n);
      for (int32_t i = 0; i < n; ++i) ExpectSame(a.pArray->items[i], b.pArray->items[i]);
      break;
    }
    case RVK_NUMBER: case RVK_BOOL: case RVK_INT32: case RVK_INT64: case RVK_PTR: case RVK_REF:
      EXPECT_EQ(a.v64, b.v64);
      break;
    default: EXPECT_EQ(b.v64, 0);  // nothing travels: the payload comes back zero
  }
}

class ValueRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    { SCOPED_TRACE("the trace stack keeps its first block"); }
    blocks_ = MemoryManager_LiveBlocks();
  }
  void TearDown() override { EXPECT_EQ(MemoryManager_LiveBlocks(), blocks_); }
  int32_t blocks_ = 0;
};

TEST_F(ValueRecords, EveryKindRoundTrips) {
  KXObjectBase object(0, RVK_UNSET);
  struct Case {
    const char* name;
    RValue value;
  };
  std::vector<Case> cases = {
      {"number", Real(2.5)},
      {"negative zero", Real(-0.0)},
      {"infinity", Real(std::numeric_limits<double>::infinity())},
      {"nan bits", Of(RVK_NUMBER, 0x7FF8000000000123)},
      {"bool true", Of(RVK_BOOL, 0x3FF0000000000000)},
      {"bool false", Of(RVK_BOOL, 0)},
      {"int32", Of(RVK_INT32, static_cast<uint32_t>(-5))},
      {"int64", Of(RVK_INT64, INT64_MIN)},
      {"ref", Of(RVK_REF, 0x7FF8000000000123)},
      {"ptr", Of(RVK_PTR, 0x1234567890)},
      {"undefined", Of(RVK_UNDEFINED, 0)},
      {"null", Of(RVK_NULL, 0)},
      {"unset", Of(RVK_UNSET, 0)},
      {"vec3 payload dropped", Of(RVK_VEC3, 77)},
      {"iterator", Of(RVK_ITERATOR, 0)},
      {"string", Str("h\xC3\xA9llo")},
      {"empty string", Str("")},
      {"null record", Of(RVK_STRING, 0)},
      {"null array", Of(RVK_ARRAY, 0)},
      {"nested array", ArrayOf({Real(1), Str("x"), ArrayOf({Of(RVK_BOOL, 0x3FF0000000000000)}), ArrayOf({})})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    RValue back = Blank();
    ASSERT_TRUE(Deserialise(Serialise(c.value), &back));
    ExpectSame(c.value, back);
    EXPECT_EQ(back.flags, 0u);
    if (RValueKindOf(&back) == RVK_ARRAY) {
      EXPECT_EQ(back.pArray->referenceCount, 1);
      EXPECT_EQ(back.pArray->owner, nullptr);
    }
    FreeTree(&back);
    FreeTree(&c.value);
  }
  RValue s = Of(RVK_STRUCT, 0);
  s.pObj = &object;
  RValue back = Blank();
  ASSERT_TRUE(Deserialise(Serialise(s), &back));
  EXPECT_EQ(back.kind, RVK_STRUCT);  // a struct comes back with no object
  EXPECT_EQ(back.pObj, nullptr);
}

TEST_F(ValueRecords, RecordsHaveTheirExactBytes) {
  struct Case {
    const char* name;
    RValue value;
    Bytes bytes;
  };
  std::vector<Case> cases = {
      {"number", Real(1.0), Cat(Le32({0}), Le32({0, 0x3FF00000}))},
      {"int32", Of(RVK_INT32, 7), Le32({7, 7})},
      {"int64", Of(RVK_INT64, 0x0000000200000001), Le32({10, 1, 2})},
      {"string", Str("ab"), Cat(Le32({1}), Bytes{'a', 'b', 0})},
      {"null record", Of(RVK_STRING, 0), Cat(Le32({1}), Bytes{0})},
      {"null array", Of(RVK_ARRAY, 0), Le32({2, 0})},
      {"array", ArrayOf({Of(RVK_UNDEFINED, 0), Of(RVK_INT32, 3)}), Le32({2, 2, 5, 7, 3})},
      {"struct", Of(RVK_STRUCT, 0), Le32({6})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Serialise(c.value), c.bytes);
    FreeTree(&c.value);
  }
}

// Container marks belong to where a value sat: the writer leaves them out and keeps the
// payload, while a marked word written by an older writer (no payload) still reads in step.
TEST_F(ValueRecords, MarkerBitsAreNotWritten) {
  RValue marked = Str("kept");
  marked.kind |= 0x02000000;
  RValue back = Blank();
  ASSERT_TRUE(Deserialise(Serialise(marked), &back));
  ASSERT_EQ(back.kind, RVK_STRING);
  EXPECT_STREQ(back.pRefString->text, "kept");
  RValueDestroy(&back);
  RValueDestroy(&marked);

  const Bytes old = Cat(Le32({0x02000000, 0x02000001}), Serialise(Real(4.0)));
  IBuffer buffer(const_cast<uint8_t*>(old.data()), static_cast<int32_t>(old.size()), buffer_fixed, 1, false);
  RValue a = Blank(), b = Blank(), c = Blank();
  ASSERT_TRUE(RValueDeserialise(&a, &buffer));
  ASSERT_TRUE(RValueDeserialise(&b, &buffer));
  ASSERT_TRUE(RValueDeserialise(&c, &buffer));
  EXPECT_EQ(a.kind, 0x02000000u);
  EXPECT_EQ(a.v64, 0);
  EXPECT_EQ(b.kind, 0x02000001u);  // a string with no record
  EXPECT_EQ(b.pRefString, nullptr);
  EXPECT_EQ(c.val, 4.0);
  EXPECT_EQ(buffer.position, buffer.size);
  RValueDestroy(&b);
}

TEST_F(ValueRecords, ReadPointersNeverOwnTheirPointee) {
  RValue p = Of(RVK_PTR, 0x4000);
  p.flags = RVF_OWNS_POINTEE;  // never released here: the address is not a real object
  RValue back = Blank();
  back.flags = RVF_OWNS_POINTEE | 0x10;
  ASSERT_TRUE(Deserialise(Serialise(p), &back));
  EXPECT_EQ(back.ptr, reinterpret_cast<void*>(0x4000));
  EXPECT_EQ(back.flags, 0x10u);
  RValueFree(&back);  // must not delete the address from the file

  RValue marked = Blank();  // a marked word reads no payload, and owns nothing either
  marked.flags = RVF_OWNS_POINTEE;
  ASSERT_TRUE(Deserialise(Le32({0x04000003}), &marked));
  EXPECT_EQ(marked.kind, 0x04000003u);
  EXPECT_EQ(marked.flags, 0u);
}

TEST_F(ValueRecords, EveryTruncationIsRefused) {
  RValue tree = ArrayOf({Str("abc"), ArrayOf({Real(1.5), Of(RVK_INT64, 9)}), Of(RVK_INT32, 2)});
  const Bytes whole = Serialise(tree);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    RValue back = Blank();
    EXPECT_FALSE(Deserialise(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), &back));
    EXPECT_EQ(back.kind, RVK_UNDEFINED);
    EXPECT_EQ(back.v64, 0);
  }
  FreeTree(&tree);
}

TEST_F(ValueRecords, HostileRecordsAreRefused) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes tooDeep, deepest;
  for (int i = 0; i < RVALUE_RECORD_MAX_DEPTH; ++i) deepest = Cat(deepest, Le32({2, 1}));
  deepest = Cat(deepest, Le32({5}));
  tooDeep = Cat(Le32({2, 1}), deepest);
  const std::vector<Case> cases = {
      {"unknown kind", Le32({16})},
      {"unknown kind with marks", Le32({0x01123456})},
      {"negative count", Le32({2, 0xFFFFFFFF})},
      {"count beyond the bytes", Le32({2, 0x7FFFFFFF, 5})},
      {"array cut after its count", Le32({2, 1})},
      {"number cut inside its payload", Cat(Le32({0}), Bytes{0, 0, 0, 0, 0, 0, 0xF0})},
      {"string without its zero", Cat(Le32({1}), Bytes{'a', 'b'})},
      {"nested past the limit", tooDeep},
      {"bad element after good ones", Cat(Le32({2, 3, 1}), Bytes{'o', 'k', 0, 99, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RValue back = Blank();
    EXPECT_FALSE(Deserialise(c.bytes, &back));
    EXPECT_EQ(back.kind, RVK_UNDEFINED);
  }
  RValue back = Blank();
  ASSERT_TRUE(Deserialise(deepest, &back));  // exactly the limit still reads
  FreeTree(&back);
}

// Each nested count fits the bytes left on its own; together they would ask for far more
// element storage than the record could ever fill.
TEST_F(ValueRecords, NestedCountsCannotMultiplyTheAllocation) {
  const uint32_t perLevel = 4000;
  Bytes bomb;
  for (int i = 0; i < 200; ++i) bomb = Cat(bomb, Le32({2, perLevel}));
  bomb.resize(bomb.size() + perLevel * 4 * 2, 0);
  const int64_t before = MemoryManager_TrackedBytes();
  const int64_t peakBefore = MemoryManager_PeakBytes();
  RValue back = Blank();
  EXPECT_FALSE(Deserialise(bomb, &back));
  const int64_t bound = std::max<int64_t>(peakBefore, before + 2 * static_cast<int64_t>(bomb.size()) * 4);
  EXPECT_LE(MemoryManager_PeakBytes(), bound);
}

TEST_F(ValueRecords, RecordsFollowOneAnotherInOneBuffer) {
  IBuffer buffer(0, buffer_grow, 1);
  RValue values[3] = {Str("first"), Of(RVK_INT64, 5), ArrayOf({Str("third")})};
  for (const RValue& v : values) ASSERT_TRUE(RValueSerialise(&v, &buffer));
  buffer.Seek(0, 0);
  for (RValue& v : values) {
    RValue back = Blank();
    ASSERT_TRUE(RValueDeserialise(&back, &buffer));
    ExpectSame(v, back);
    FreeTree(&back);
    FreeTree(&v);
  }
  EXPECT_EQ(buffer.position, buffer.usedSize);
  RValue none = Blank();
  buffer.Seek(2, 0);
  EXPECT_FALSE(RValueDeserialise(&none, &buffer));  // nothing left
}

TEST_F(ValueRecords, ACyclicArrayIsCutAndStaysReadable) {
  RValue a = ArrayOf({Of(RVK_UNDEFINED, 0)});
  RValueAssign(&a.pArray->items[0], &a);  // the array now holds itself
  bool whole = true;
  const Bytes bytes = Serialise(a, &whole);
  EXPECT_FALSE(whole);
  RValue back = Blank();
  ASSERT_TRUE(Deserialise(bytes, &back));
  int depth = 0;
  const RValue* at = &back;
  while (RValueKindOf(at) == RVK_ARRAY) {
    at = &at->pArray->items[0];
    ++depth;
  }
  EXPECT_EQ(depth, RVALUE_RECORD_MAX_DEPTH);
  EXPECT_EQ(at->kind, RVK_UNDEFINED);
  FreeTree(&back);
  a.pArray->items[0].kind = RVK_UNDEFINED;  // break the cycle before freeing
  FreeTree(&a);
}

TEST_F(ValueRecords, AFullFixedBufferFailsTheWrite) {
  IBuffer buffer(6, buffer_fixed, 1);
  RValue s = Str("too long for six bytes");
  EXPECT_FALSE(RValueSerialise(&s, &buffer));
  RValueDestroy(&s);
}

}  // namespace
