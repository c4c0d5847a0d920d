// The variable layer's element operations: whole slots, nested writes, properties, records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/property.h"
#include "engine/lib/buffer.h"
#include "tests/core/script_values.h"

namespace {

using objtest::Blank;
using objtest::Num;
using objtest::RaisedBy;
using objtest::SelfScope;
using objtest::Str;

// What the property functions below were called with.
struct Call {
  KXObjectBase* self;
  int argc;
  std::vector<RValue> args;  // bit copies
};
std::vector<Call> s_Calls;

RValue* RecordingGetter(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  s_Calls.push_back({self, argc, {*args[0]}});
  RValueAssignReal(result, 40 + static_cast<double>(args[0]->v64));
  return result;
}

RValue* RecordingSetter(KXObjectBase* self, KXObjectBase*, RValue* result, int argc, RValue** args) {
  s_Calls.push_back({self, argc, {*args[0], *args[1]}});
  return result;
}

RValue* ArrayGetter(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) {
  RValueFromReal(RValueArrayPrepareWrite(result, 0), 1);
  return result;
}

class ElementAccess : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    s_Calls.clear();
  }
  KXObjectBase* NewSelf() { return KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false); }
  RValue Property(KXObjectBase* bound, TSLScriptFn getter, TSLScriptFn setter) {
    return objtest::StructOf(Property_Create(bound, getter, setter));
  }
  RValue ArrayOf(std::initializer_list<double> items) {
    RValue v = Blank();
    int i = 0;
    for (double d : items) RValueFromReal(RValueArrayPrepareWrite(&v, i++), d);
    return v;
  }
};

TEST_F(ElementAccess, ReadingTheWholeSlotAndAnElement) {
  RValue slot = ArrayOf({1, 2, 3});
  slot.pArray->owner = nullptr;
  KXObjectBase* self = NewSelf();
  SelfScope scope(self);
  RValue out = Str("old");
  ASSERT_TRUE(RValueGetElement(&out, &slot, nullptr, ARRAY_INDEX_WHOLE, false, false));
  EXPECT_EQ(out.pArray, slot.pArray);
  EXPECT_EQ(slot.pArray->referenceCount, 2);
  EXPECT_EQ(slot.pArray->owner, self);
  ASSERT_TRUE(RValueGetElement(&out, &slot, nullptr, 1, false, false));
  EXPECT_EQ(RValueKindOf(&out), RVK_NUMBER);
  EXPECT_EQ(out.val, 2);
  EXPECT_EQ(slot.pArray->referenceCount, 1);
}

TEST_F(ElementAccess, AnIndexOutOfRangeSetsTheErrorStateAndReadsZero) {
  RValue slot = ArrayOf({1, 2, 3});
  for (int32_t index : {3, -1}) {
    g_ArrayIndexError = {};
    RValue out = Str("old");
    EXPECT_FALSE(RValueGetElement(&out, &slot, nullptr, index, false, false));
    EXPECT_EQ(RValueKindOf(&out), RVK_NUMBER);
    EXPECT_EQ(out.val, 0);
    EXPECT_TRUE(g_ArrayIndexError.set);
    EXPECT_EQ(g_ArrayIndexError.index, index);
    EXPECT_EQ(g_ArrayIndexError.length, 3);
  }
  // A write-mode read without growth does not grow either.
  RValue out = Blank();
  EXPECT_FALSE(RValueGetElement(&out, &slot, nullptr, 5, true, false));
  EXPECT_EQ(slot.pArray->length, 3);
}

TEST_F(ElementAccess, IndexingANonArrayForReading) {
  RValue slot = Num(6);
  RValue out = Blank();
  EXPECT_EQ(RaisedBy([&] { RValueGetElement(&out, &slot, nullptr, 0, false, false); }),
            "trying to index a variable which is not an array");
  g_ErrorsSuppressed = true;  // carries on with the whole slot
  EXPECT_TRUE(RValueGetElement(&out, &slot, nullptr, 0, false, false));
  EXPECT_EQ(out.val, 6);
}

TEST_F(ElementAccess, NestedWriteBuildsInnerArrays) {
  KXObjectBase* self = NewSelf();
  SelfScope scope(self);
  RValue slot = Num(0);
  // slot[2][3] = "x", the way the variable layer does it.
  RValue element = Blank();
  ASSERT_TRUE(RValueGetElement(&element, &slot, self, 2, true, true));
  ASSERT_EQ(RValueKindOf(&element), RVK_PTR);
  EXPECT_EQ(g_ArrayWriteParent, slot.pArray);
  auto* inner = static_cast<RValue*>(element.ptr);
  EXPECT_EQ(inner, &slot.pArray->items[2]);
  ASSERT_EQ(RValueKindOf(inner), RVK_ARRAY);
  RValue text = Str("x");
  RValueSetElement(inner, &text, self, 3);
  RValueDestroy(&text);
  ASSERT_EQ(slot.pArray->length, 3);
  EXPECT_EQ(slot.pArray->items[0].val, 0);
  ASSERT_EQ(inner->pArray->length, 4);
  EXPECT_EQ(objtest::Text(inner->pArray->items[3]), "x");
}

TEST_F(ElementAccess, WholeSlotWriteReplacesTheArray) {
  KXObjectBase* self = NewSelf();
  SelfScope scope(self);
  RValue slot = ArrayOf({1});
  RefDynamicArrayOfRValue* old = slot.pArray;
  RValue source = ArrayOf({7, 8});
  source.pArray->owner = nullptr;
  RValueSetElement(&slot, &source, nullptr, ARRAY_INDEX_WHOLE);
  EXPECT_EQ(slot.pArray, source.pArray);
  EXPECT_EQ(source.pArray->owner, self);
  EXPECT_EQ(source.pArray->referenceCount, 2);
  EXPECT_EQ(old->referenceCount, 0);
  RValueSetElement(&slot, &slot, nullptr, ARRAY_INDEX_WHOLE);  // onto itself: nothing changes
  EXPECT_EQ(source.pArray->referenceCount, 2);
  RValue number = Num(3);
  RValueSetElement(&number, &source, nullptr, ARRAY_INDEX_WHOLE);  // a plain assignment
  EXPECT_EQ(number.pArray, source.pArray);
}

TEST_F(ElementAccess, ReadingAnElementThatHoldsAPropertyCallsItsGetter) {
  KXObjectBase* self = NewSelf();
  RValue slot = ArrayOf({0, 0});
  RValue property = Property(nullptr, RecordingGetter, nullptr);
  RValueSetElement(&slot, &property, self, 1);
  RValue out = Blank();
  ASSERT_TRUE(RValueGetElement(&out, &slot, self, 1, false, false));
  EXPECT_EQ(out.val, 41);
  ASSERT_EQ(s_Calls.size(), 1u);
  EXPECT_EQ(s_Calls[0].self, self) << "a property without a bound object reads for self";
  EXPECT_EQ(s_Calls[0].argc, 1);
  EXPECT_EQ(RValueKindOf(&s_Calls[0].args[0]), RVK_INT64);
  EXPECT_EQ(s_Calls[0].args[0].v64, 1);
}

TEST_F(ElementAccess, ASlotHoldingAPropertyIsReadAndWrittenThroughIt) {
  KXObjectBase* bound = NewSelf();
  KXObjectBase* self = NewSelf();
  RValue slot = Property(bound, RecordingGetter, RecordingSetter);
  RValue out = Blank();
  ASSERT_TRUE(RValueGetElement(&out, &slot, self, 0, false, false));
  EXPECT_EQ(out.val, 40);
  RValue source = Num(5);
  RValueSetElement(&slot, &source, self, 2);
  ASSERT_EQ(s_Calls.size(), 2u);
  EXPECT_EQ(s_Calls[0].self, bound);
  EXPECT_EQ(s_Calls[1].self, bound);
  EXPECT_EQ(s_Calls[1].argc, 1);
  EXPECT_EQ(s_Calls[1].args[0].val, 5);
  EXPECT_EQ(s_Calls[1].args[1].v64, 2);
  EXPECT_EQ(RValueKindOf(&slot), RVK_STRUCT) << "the property stays in the slot";
}

TEST_F(ElementAccess, AGetterMayAnswerAnArray) {
  RValue slot = Property(nullptr, ArrayGetter, nullptr);
  RValue out = Blank();
  ASSERT_TRUE(RValueGetElement(&out, &slot, NewSelf(), ARRAY_INDEX_WHOLE, false, false));
  ASSERT_EQ(RValueKindOf(&out), RVK_ARRAY);
  EXPECT_EQ(out.pArray->items[0].val, 1);
}

struct PropertyErrorCase {
  const char* name;
  bool bound, self, getter, setter, write;
  const char* message;
};

class PropertyErrors : public ElementAccess,
                       public ::testing::WithParamInterface<PropertyErrorCase> {};

TEST_P(PropertyErrors, Raise) {
  const PropertyErrorCase& c = GetParam();
  RValue slot = Property(c.bound ? NewSelf() : nullptr, c.getter ? RecordingGetter : nullptr,
                         c.setter ? RecordingSetter : nullptr);
  KXObjectBase* self = c.self ? NewSelf() : nullptr;
  RValue value = Num(1);
  const std::string raised = RaisedBy([&] {
    if (c.write) RValueSetElement(&slot, &value, self, 0);
    else RValueGetElement(&value, &slot, self, 0, false, false);
  });
  EXPECT_EQ(raised, c.message);
  EXPECT_EQ(s_Calls.size(), *c.message ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyErrors,
    ::testing::Values(
        PropertyErrorCase{"NoGetter", true, true, false, true, false, "Unable to get property"},
        PropertyErrorCase{"NoSetter", true, true, true, false, true, "Unable to set property"},
        PropertyErrorCase{"ReadWithoutSelf", false, false, true, true, false,
                          "Dynamically bound property called with NULL self"},
        PropertyErrorCase{"WriteWithoutSelf", false, false, true, true, true,
                          "Dynamically bound property called with NULL self"},
        PropertyErrorCase{"BoundNeedsNoSelf", true, false, true, true, true, ""}),
    [](const ::testing::TestParamInfo<PropertyErrorCase>& info) {
      return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------------------
// Records of nested arrays

void ExpectSameTree(const RValue& a, const RValue& b) {
  ASSERT_EQ(RValueKindOf(&a), RValueKindOf(&b));
  switch (RValueKindOf(&a)) {
    case RVK_ARRAY:
      ASSERT_EQ(a.pArray->length, b.pArray->length);
      EXPECT_NE(a.pArray, b.pArray);
      for (int32_t i = 0; i < a.pArray->length; ++i)
        ExpectSameTree(a.pArray->items[i], b.pArray->items[i]);
      break;
    case RVK_STRING: EXPECT_EQ(objtest::Text(a), objtest::Text(b)); break;
    default: EXPECT_EQ(a.v64, b.v64);
  }
}

TEST_F(ElementAccess, NestedArraysRoundTripThroughRecords) {
  // [1, "one", [2, [3, "three"], []], undefined]
  RValue tree = Blank();
  RValue one = Str("one"), three = Str("three");
  RValueSetElement(&tree, &one, nullptr, 1);
  RValueFromReal(RValueArrayPrepareWrite(&tree, 0), 1);
  RValue* middle = RValueArrayPrepareWrite(&tree, 2);
  RValueFromReal(RValueArrayPrepareWrite(middle, 0), 2);
  RValue* deep = RValueArrayPrepareWrite(middle, 1);
  RValueFromReal(RValueArrayPrepareWrite(deep, 0), 3);
  RValueSetElement(deep, &three, nullptr, 1);
  RValueArrayPrepareWrite(RValueArrayPrepareWrite(middle, 2), 0);
  Array_SetLength(middle->pArray->items[2].pArray, 0);
  RValue* last = RValueArrayPrepareWrite(&tree, 3);
  last->kind = RVK_UNDEFINED;
  RValueDestroy(&one);
  RValueDestroy(&three);

  IBuffer buffer(0, buffer_grow, 1);
  ASSERT_TRUE(RValueSerialise(&tree, &buffer));
  buffer.Seek(0, 0);
  RValue back = Blank();
  ASSERT_TRUE(RValueDeserialise(&back, &buffer));
  ExpectSameTree(tree, back);
  EXPECT_EQ(back.pArray->owner, nullptr);
  EXPECT_EQ(back.pArray->referenceCount, 1);
  EXPECT_EQ(back.pArray->items[2].pArray->items[2].pArray->length, 0);
  EXPECT_GE(back.pArray->gcSlot, 0) << "a read array is a collected object like any other";
}

}  // namespace
