// Arrays: copy on write between selves, growth on write, immutability and element errors.
#include "engine/core/array.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "tests/core/script_values.h"

namespace {

using objtest::Blank;
using objtest::Num;
using objtest::RaisedBy;
using objtest::SelfScope;
using objtest::Str;

class Arrays : public objtest::ObjectsTest {
 protected:
  KXObjectBase* NewSelf() { return KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false); }

  // An array value made by self's own write of 1, 2, 3.
  RValue MadeBy(KXObjectBase* self) {
    SelfScope scope(self);
    RValue v = Blank();
    for (int i = 0; i < 3; ++i) RValueFromReal(RValueArrayPrepareWrite(&v, i), i + 1);
    return v;
  }
};

double At(const RValue& v, int i) { return v.pArray->items[i].val; }

// How a writer stores 99 at index 0 of its own variable.
enum class Write { Prepare, SetElement, GetElementForWrite };

void WriteAt(Write how, RValue* variable, KXObjectBase* self, int32_t index, double d) {
  RValue source = Num(d);
  switch (how) {
    case Write::Prepare: RValueFromReal(RValueArrayPrepareWrite(variable, index), d); break;
    case Write::SetElement: RValueSetElement(variable, &source, self, index); break;
    case Write::GetElementForWrite: {
      RValue element = Blank();
      ASSERT_TRUE(RValueGetElement(&element, variable, self, index, true, true));
      RValueSetElement(static_cast<RValue*>(element.ptr), &source, self, ARRAY_INDEX_WHOLE);
      break;
    }
  }
}

struct CowCase {
  const char* name;
  Write how;
  bool writerIsOwner;
  bool shared;  // a second value refers to the array (count 2)
  bool copyOnWrite;
  bool expectCopy;
  int32_t index;  // past the end (3 and up) the write grows the array
};

class CopyOnWrite : public Arrays, public ::testing::WithParamInterface<CowCase> {};

TEST_P(CopyOnWrite, WriterGetsItsOwnCopyOnlyWhenItShouldBe) {
  const CowCase& c = GetParam();
  g_ArrayCopyOnWrite = c.copyOnWrite;
  KXObjectBase* owner = NewSelf();
  KXObjectBase* other = NewSelf();
  RValue ownersVariable = MadeBy(owner);
  RefDynamicArrayOfRValue* original = ownersVariable.pArray;
  ASSERT_EQ(original->owner, owner);

  RValue writersVariable = Blank();
  KXObjectBase* writer = c.writerIsOwner ? owner : other;
  {
    SelfScope scope(writer);
    if (c.shared) RValueCopyConstruct(&writersVariable, &ownersVariable);
    else writersVariable = ownersVariable;  // the one reference moves to the writer
    WriteAt(c.how, &writersVariable, writer, c.index, 99);
  }

  const int32_t grownLength = c.index < 3 ? 3 : c.index + 1;
  EXPECT_EQ(writersVariable.pArray != original, c.expectCopy);
  EXPECT_EQ(At(writersVariable, c.index), 99);
  EXPECT_EQ(writersVariable.pArray->length, grownLength);
  if (c.expectCopy) {
    EXPECT_EQ(At(ownersVariable, c.index < 3 ? c.index : 0), c.index < 3 ? c.index + 1 : 1)
        << "the first holder still sees its own content";
    if (c.shared) {
      EXPECT_EQ(original->length, 3) << "the shared array must not grow";
    }
    EXPECT_EQ(writersVariable.pArray->owner, writer);
    EXPECT_EQ(writersVariable.pArray->referenceCount, 1);
    EXPECT_EQ(At(writersVariable, 2), 3);
    EXPECT_EQ(original->referenceCount, c.shared ? 1 : 0);
  } else if (c.shared) {
    EXPECT_EQ(At(ownersVariable, c.index), 99) << "an in-place write is seen by every holder";
    EXPECT_EQ(ownersVariable.pArray->length, grownLength);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyOnWrite,
    ::testing::Values(
        CowCase{"OtherSelfPrepare", Write::Prepare, false, true, true, true, 0},
        CowCase{"OtherSelfSetElement", Write::SetElement, false, true, true, true, 0},
        CowCase{"OtherSelfGetElement", Write::GetElementForWrite, false, true, true, true, 0},
        CowCase{"OwnerPrepare", Write::Prepare, true, true, true, false, 0},
        CowCase{"OwnerSetElement", Write::SetElement, true, true, true, false, 0},
        CowCase{"OwnerGetElement", Write::GetElementForWrite, true, true, true, false, 0},
        // A count of 1 is written in place by anyone, except through a write-mode read.
        CowCase{"SoleHolderPrepare", Write::Prepare, false, false, true, false, 0},
        CowCase{"SoleHolderSetElement", Write::SetElement, false, false, true, false, 0},
        CowCase{"SoleHolderGetElement", Write::GetElementForWrite, false, false, true, true, 0},
        CowCase{"SwitchOffPrepare", Write::Prepare, false, true, false, false, 0},
        CowCase{"SwitchOffSetElement", Write::SetElement, false, true, false, false, 0},
        CowCase{"SwitchOffGetElement", Write::GetElementForWrite, false, true, false, false, 0},
        // Past the end: the copy is made first and only the copy grows.
        CowCase{"OtherSelfPreparePastEnd", Write::Prepare, false, true, true, true, 5},
        CowCase{"OtherSelfSetElementPastEnd", Write::SetElement, false, true, true, true, 5},
        CowCase{"OtherSelfGetElementPastEnd", Write::GetElementForWrite, false, true, true, true, 5},
        CowCase{"OwnerGetElementPastEnd", Write::GetElementForWrite, true, true, true, false, 5},
        CowCase{"SoleHolderGetElementPastEnd", Write::GetElementForWrite, false, false, true, true, 5}),
    [](const ::testing::TestParamInfo<CowCase>& info) { return std::string(info.param.name); });

TEST_F(Arrays, CopyIsOneLevelDeep) {
  KXObjectBase* owner = NewSelf();
  KXObjectBase* other = NewSelf();
  RValue outer = Blank();
  RValue name = Str("name");
  {
    SelfScope scope(owner);
    RValueArrayPrepareWrite(&outer, 1);
    RValueFromReal(RValueArrayPrepareWrite(RValueArrayPrepareWrite(&outer, 0), 0), 7);
    RValueSetElement(&outer, &name, owner, 1);
  }
  RefDynamicArrayOfRValue* inner = outer.pArray->items[0].pArray;
  RValue held = Blank();
  RValueCopyConstruct(&held, &outer);
  {
    SelfScope scope(other);
    WriteAt(Write::Prepare, &held, other, 2, 5);
  }
  ASSERT_NE(held.pArray, outer.pArray);
  EXPECT_EQ(held.pArray->items[0].pArray, inner) << "nested arrays are shared, not copied";
  EXPECT_EQ(inner->referenceCount, 2);
  EXPECT_EQ(held.pArray->items[1].pRefString, name.pRefString);
  EXPECT_EQ(name.pRefString->referenceCount, 3);
  RValueDestroy(&name);
}

TEST_F(Arrays, WritingElementFiveOfANumberMakesSixElements) {
  for (Write how : {Write::Prepare, Write::SetElement}) {
    SCOPED_TRACE(static_cast<int>(how));
    RValue variable = Num(12.5);
    WriteAt(how, &variable, nullptr, 5, 8);
    ASSERT_EQ(RValueKindOf(&variable), RVK_ARRAY);
    ASSERT_EQ(variable.pArray->length, 6);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(RValueKindOf(&variable.pArray->items[i]), RVK_NUMBER);
      EXPECT_EQ(At(variable, i), 0.0);
    }
    EXPECT_EQ(At(variable, 5), 8.0);
  }
}

TEST_F(Arrays, AWriteReplacesAStringWithAnArrayAndReleasesIt) {
  RValue text = Str("text");
  RefString* record = text.pRefString;
  record->referenceCount++;  // kept to watch the count
  RValue variable = Blank();
  RValueCopyConstruct(&variable, &text);
  RValueFromReal(RValueArrayPrepareWrite(&variable, 0), 1);
  EXPECT_EQ(RValueKindOf(&variable), RVK_ARRAY);
  EXPECT_EQ(record->referenceCount, 2);
  RValueDestroy(&text);
  RefString_Release(record);
}

TEST_F(Arrays, AnImmutableArrayRaisesBeforeItGrows) {
  KXObjectBase* owner = NewSelf();
  RValue variable = MadeBy(owner);
  variable.pArray->flags |= ARRAY_FLAG_IMMUTABLE;
  RValue* items = variable.pArray->items;
  SelfScope scope(owner);
  const RValue source = Num(1);
  EXPECT_EQ(RaisedBy([&] { RValueArrayPrepareWrite(&variable, 10); }),
            "Unable to write to immutable array");
  EXPECT_EQ(RaisedBy([&] { RValueSetElement(&variable, &source, owner, 10); }),
            "Unable to write to immutable array");
  EXPECT_EQ(RaisedBy([&] { RValueSetElement(&variable, &source, owner, 0); }),
            "Unable to write to immutable array");
  EXPECT_EQ(variable.pArray->length, 3);
  EXPECT_EQ(variable.pArray->items, items);
  EXPECT_EQ(At(variable, 0), 1);
}

TEST_F(Arrays, FillingUpwardReallocatesLogarithmicallyOften) {
  RValue variable = Blank();
  std::set<const RValue*> storages;
  constexpr int kCount = 20000;
  for (int i = 0; i < kCount; ++i) {
    RValueFromReal(RValueArrayPrepareWrite(&variable, i), i);
    storages.insert(variable.pArray->items);
  }
  RefDynamicArrayOfRValue* a = variable.pArray;
  EXPECT_EQ(a->length, kCount);
  EXPECT_GE(a->capacity, a->length);
  EXPECT_LE(storages.size(), 20u);
  for (int i = 0; i < kCount; i += 997) EXPECT_EQ(At(variable, i), i);
  for (int32_t i = a->length; i < a->capacity; ++i) {  // spare room reads as the number 0
    EXPECT_EQ(a->items[i].kind, 0u);
    EXPECT_EQ(a->items[i].v64, 0);
  }
}

TEST_F(Arrays, FillingDownwardAllocatesOnce) {
  RValue variable = Blank();
  RValueFromReal(RValueArrayPrepareWrite(&variable, 999), 999);
  const RValue* items = variable.pArray->items;
  for (int i = 998; i >= 0; --i) RValueFromReal(RValueArrayPrepareWrite(&variable, i), i);
  EXPECT_EQ(variable.pArray->items, items);
  EXPECT_EQ(variable.pArray->capacity, 1000);
}

TEST_F(Arrays, AnElementAssignedFromTheSameArrayWhileItGrows) {
  RValue variable = Blank();
  RValue text = Str("kept");
  RValueSetElement(&variable, &text, nullptr, 0);
  RValueDestroy(&text);
  RefDynamicArrayOfRValue* a = variable.pArray;
  ASSERT_TRUE(Array_SetLength(a, 4));
  ASSERT_TRUE(Array_SetLength(a, 2));  // storage now exactly full
  ASSERT_EQ(a->capacity, a->length);
  const RValue* before = a->items;
  RValueSetElement(&variable, &a->items[0], nullptr, 40);  // the source moves with the storage
  ASSERT_NE(a->items, before);
  EXPECT_EQ(objtest::Text(a->items[40]), "kept");
  EXPECT_EQ(a->items[0].pRefString, a->items[40].pRefString);
  EXPECT_EQ(a->items[0].pRefString->referenceCount, 2);
}

TEST_F(Arrays, AnIndexWhoseLengthDoesNotFitIsRefused) {
  RValue variable = Blank();
  RValueFromReal(RValueArrayPrepareWrite(&variable, 0), 1);
  const RValue source = Num(2);
  const std::string expected = "Unable to grow array to hold index 2147483647";
  EXPECT_EQ(RaisedBy([&] { RValueArrayPrepareWrite(&variable, INT_MAX); }), expected);
  EXPECT_EQ(RaisedBy([&] { RValueSetElement(&variable, &source, nullptr, INT_MAX); }), expected);
  RValue out = Blank();
  EXPECT_EQ(RaisedBy([&] { RValueGetElement(&out, &variable, nullptr, INT_MAX, true, true); }),
            expected);
  EXPECT_EQ(variable.pArray->length, 1);

  g_ErrorsSuppressed = true;
  EXPECT_EQ(RValueArrayPrepareWrite(&variable, INT_MAX), nullptr);
  EXPECT_TRUE(g_ErrorOccurred);
  EXPECT_EQ(variable.pArray->length, 1);
}

TEST_F(Arrays, NegativeIndicesStoreNothing) {
  RValue variable = Blank();
  RValueFromReal(RValueArrayPrepareWrite(&variable, 2), 1);
  EXPECT_EQ(RValueArrayPrepareWrite(&variable, -1), nullptr);
  EXPECT_EQ(RValueArrayElementForWrite(&variable, -1), nullptr);
  EXPECT_EQ(GCRootStack_Top(), variable.pArray) << "pushed all the same, for the caller's pop";
  GC_PopWriteOwners(1);

  g_ArrayIndexError = {};
  const RValue source = Num(5);
  RValueSetElement(&variable, &source, nullptr, -3);
  EXPECT_TRUE(g_ArrayIndexError.set);
  EXPECT_EQ(g_ArrayIndexError.index, -3);
  EXPECT_EQ(g_ArrayIndexError.length, 3);
  EXPECT_EQ(g_ArrayIndexError.minusOne, -1);
  EXPECT_EQ(variable.pArray->length, 3);
}

TEST_F(Arrays, ElementForWriteMakesTheArrayTheWriteOwner) {
  RValue variable = Blank();
  RValue* element = RValueArrayElementForWrite(&variable, 1);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(GCRootStack_Top(), variable.pArray);
  RValueFromReal(element, 3);
  GC_PopWriteOwners(1);
  EXPECT_EQ(GCRootStack_Top(), nullptr);
  EXPECT_EQ(variable.pArray->length, 2);
}

struct ReadCase {
  const char* name;
  int32_t index;
  const char* message;
};

class ArrayReads : public Arrays, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ArrayReads, RaiseForMissingElements) {
  RValue variable = MadeBy(NewSelf());
  RValue* got = nullptr;
  EXPECT_EQ(RaisedBy([&] { got = RValueArrayGetElement(&variable, GetParam().index); }),
            GetParam().message);
  if (!*GetParam().message) {
    EXPECT_EQ(got, &variable.pArray->items[GetParam().index]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayReads,
    ::testing::Values(ReadCase{"First", 0, ""}, ReadCase{"Last", 2, ""},
                      ReadCase{"MinusOne", -1, "index out of bounds request -1 maximum size is 3"},
                      ReadCase{"Length", 3, "index out of bounds request 3 maximum size is 3"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(Arrays, ReadingANonArray) {
  RValue number = Num(4);
  RValue* got = nullptr;
  EXPECT_EQ(RaisedBy([&] { got = RValueArrayGetElement(&number, 0); }),
            "trying to index variable that is not an array");
  g_ErrorsSuppressed = true;
  EXPECT_EQ(RValueArrayGetElement(&number, 0), &number);
}

TEST_F(Arrays, AReadGivesAnOwnerlessArrayTheCurrentSelf) {
  RValue variable = Blank();
  RValueFromReal(RValueArrayPrepareWrite(&variable, 0), 1);
  variable.pArray->owner = nullptr;
  KXObjectBase* reader = NewSelf();
  SelfScope scope(reader);
  RValueArrayGetElement(&variable, 0);
  EXPECT_EQ(variable.pArray->owner, reader);
}

TEST_F(Arrays, TolerantElementPointer) {
  RValue variable = MadeBy(NewSelf());
  EXPECT_EQ(Array_GetElementPtr(&variable, 1), &variable.pArray->items[1]);
  EXPECT_EQ(Array_GetElementPtr(&variable, 3), nullptr);
  EXPECT_EQ(Array_GetElementPtr(&variable, -1), nullptr);
  RValue number = Num(1);
  EXPECT_EQ(Array_GetElementPtr(&number, 0), nullptr);
  RValue unset = Blank(RVK_UNSET);
  EXPECT_EQ(RaisedBy([&] { Array_GetElementPtr(&unset, 0); }), "ARRAY argument is unset");
}

TEST_F(Arrays, DuplicateTakesARangeAndMovesTheReference) {
  RValue variable = MadeBy(NewSelf());
  KXObjectBase* owner = NewSelf();
  RefDynamicArrayOfRValue* source = variable.pArray;
  source->referenceCount = 2;
  RefDynamicArrayOfRValue* copy = Array_Duplicate(source, owner, 1, 2);
  EXPECT_EQ(copy->owner, owner);
  EXPECT_EQ(copy->referenceCount, 1);
  ASSERT_EQ(copy->length, 2);
  EXPECT_EQ(copy->items[0].val, 2);
  EXPECT_EQ(copy->items[1].val, 3);
  EXPECT_EQ(source->referenceCount, 1);
  RefDynamicArrayOfRValue* whole = Array_Duplicate(source, owner, 0, INT32_MAX);
  EXPECT_EQ(whole->length, 3);
}

}  // namespace
