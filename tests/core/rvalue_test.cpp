// Script values: lifecycle of every kind (copies, assignments, releases, strings, owners).
#include "engine/core/rvalue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"

namespace {

RValue Blank() {
  RValue v;
  memset(&v, 0, sizeof v);
  return v;
}

RValue Str(const char* text) {
  RValue v = Blank();
  RValueInitString(&v, text);
  return v;
}

// The count a value holds on its record or array; -1 for kinds that count nothing.
int Refs(const RValue& v) {
  switch (RValueKindOf(&v)) {
    case RVK_STRING: return v.pRefString ? v.pRefString->referenceCount : -1;
    case RVK_ARRAY: return v.pArray ? v.pArray->referenceCount : -1;
    default: return -1;
  }
}

struct CountedPointee : CRuntimeObject {
  explicit CountedPointee(int* deaths) : deaths_(deaths) {}
  ~CountedPointee() override { ++*deaths_; }
  int* deaths_;
};

// Each test starts and ends with the same live blocks: every record a case makes is gone
// by its end. Arrays are freed by the collector, which these tests stand in for.
class RValueLifecycle : public ::testing::Test {
 public:
  void SetUp() override {
    { SCOPED_TRACE("the trace stack keeps its first block"); }
    blocks_ = MemoryManager_LiveBlocks();
  }
  void TearDown() override {
    for (RefDynamicArrayOfRValue* a : arrays_) delete a;
    std::vector<RefDynamicArrayOfRValue*>().swap(arrays_);
    g_CurrentSelf = nullptr;
    EXPECT_EQ(MemoryManager_LiveBlocks(), blocks_);
  }
  RValue NewArray(int32_t length) {
    RefDynamicArrayOfRValue* a = Array_CreateEmpty();
    arrays_.push_back(a);
    EXPECT_TRUE(Array_SetLength(a, length));
    RValue v = Blank();
    v.pArray = a;
    v.kind = RVK_ARRAY;
    return v;
  }
  int32_t blocks_ = 0;
  std::vector<RefDynamicArrayOfRValue*> arrays_;
};

// Anchors keep one count on each shared record; the values under test are counted copies.
struct KindCase {
  const char* name;
  std::function<RValue(RValueLifecycle*, std::vector<RValue>*)> make;
};

TEST_F(RValueLifecycle, AssignKeepsCountsForEveryPairOfKinds) {
  KXObjectBase object(0, RVK_UNSET);
  int deaths = 0;
  CountedPointee pointee(&deaths);
  auto anchored = [](RValue anchor, std::vector<RValue>* anchors) {
    anchors->push_back(anchor);
    RValue copy = Blank();
    RValueCopyConstruct(&copy, &anchor);
    return copy;
  };
  const std::vector<KindCase> kinds = {
      {"number", [](auto*, auto*) { RValue v = Blank(); RValueFromReal(&v, 2.5); return v; }},
      {"bool", [](auto*, auto*) { RValue v = Blank(); RValueFromBool(&v, true); return v; }},
      {"int64", [](auto*, auto*) { RValue v = Blank(); v.v64 = -7; v.kind = RVK_INT64; return v; }},
      {"int32", [](auto*, auto*) { RValue v = Blank(); v.v32 = 9; v.kind = RVK_INT32; return v; }},
      {"undefined", [](auto*, auto*) { RValue v = Blank(); v.kind = RVK_UNDEFINED; return v; }},
      {"unset", [](auto*, auto*) { RValue v = Blank(); RValueInitUnset(&v); return v; }},
      {"string", [&](auto*, auto* anchors) { return anchored(Str("text"), anchors); }},
      {"null string", [](auto*, auto*) { RValue v = Blank(); v.kind = RVK_STRING; return v; }},
      {"array", [&](RValueLifecycle* t, auto* anchors) { return anchored(t->NewArray(2), anchors); }},
      {"null array", [](auto*, auto*) { RValue v = Blank(); v.kind = RVK_ARRAY; return v; }},
      {"struct", [&](auto*, auto*) { RValue v = Blank(); v.pObj = &object; v.kind = RVK_STRUCT; return v; }},
      {"ptr", [&](auto*, auto*) { RValue v = Blank(); v.ptr = &pointee; v.kind = RVK_PTR; return v; }},
      {"marked string", [&](auto*, auto* anchors) {
         RValue v = anchored(Str("marked"), anchors);
         v.kind |= 0x01000000;
         return v;
       }},
  };
  for (const KindCase& d : kinds) {
    for (const KindCase& s : kinds) {
      SCOPED_TRACE(std::string(d.name) + " = " + s.name);
      std::vector<RValue> anchors;
      RValue dst = d.make(this, &anchors);
      RValue src = s.make(this, &anchors);
      src.flags = 0x30;
      const int dstRefs = Refs(dst), srcRefs = Refs(src);
      const RValue oldDst = dst;

      RValueAssign(&dst, &src);
      EXPECT_EQ(dst.kind, src.kind);
      EXPECT_EQ(dst.flags, 0x30u);
      EXPECT_EQ(dst.v64, src.v64);
      if (srcRefs > 0) {
        EXPECT_EQ(Refs(src), srcRefs + 1);
      }
      if (dstRefs > 0 && oldDst.v64 != src.v64) {
        EXPECT_EQ(Refs(oldDst), dstRefs - 1);
      }

      RValueDestroy(&dst);
      RValueDestroy(&src);
      for (RValue& a : anchors) {
        EXPECT_EQ(Refs(a), 1);  // every copy made above has been released again
        RValueDestroy(&a);
      }
    }
  }
  EXPECT_EQ(deaths, 0);  // a ptr without bit 3 never deletes its pointee
}

TEST_F(RValueLifecycle, SelfAssignmentChangesNothing) {
  RValue s = Str("self");
  RValue a = NewArray(1);
  for (RValue* v : {&s, &a}) {
    const RValue before = *v;
    RValueAssign(v, v);
    EXPECT_EQ(v->v64, before.v64);
    EXPECT_EQ(v->kind, before.kind);
    EXPECT_EQ(Refs(*v), 1);
  }
  EXPECT_STREQ(s.pRefString->text, "self");
  RValueDestroy(&s);
  RValueDestroy(&a);
}

// Built-ins borrow their arguments bit for bit, so src may name what dst holds the last
// count on. The new count must be taken before the old one is let go.
TEST_F(RValueLifecycle, AssigningFromABorrowedCopyOfTheLastReferenceKeepsIt) {
  RValue s = Str("last");
  RValue a = NewArray(3);
  for (RValue* v : {&s, &a}) {
    const RValue borrowed = *v;
    RValueAssign(v, &borrowed);
    EXPECT_EQ(Refs(*v), 1);
    EXPECT_EQ(v->v64, borrowed.v64);
  }
  EXPECT_STREQ(s.pRefString->text, "last");
  EXPECT_EQ(a.pArray->length, 3);
  RValue setBorrowed = s;
  RValueSet(&s, &setBorrowed);
  EXPECT_EQ(Refs(s), 1);
  EXPECT_STREQ(s.pRefString->text, "last");
  RValueDestroy(&s);
  RValueDestroy(&a);
}

TEST_F(RValueLifecycle, AssigningAnElementToTheValueHoldingItsArray) {
  RValue holder = NewArray(2);
  RefDynamicArrayOfRValue* array = holder.pArray;
  array->items[0] = Str("element");
  RValueAssign(&holder, &array->items[0]);
  EXPECT_EQ(RValueKindOf(&holder), RVK_STRING);
  EXPECT_EQ(Refs(holder), 2);
  EXPECT_EQ(array->referenceCount, 0);  // not freed: the collector's to reclaim
  RValueDestroy(&holder);
  EXPECT_EQ(Refs(array->items[0]), 1);
}

TEST_F(RValueLifecycle, ArraysWithoutOwnerTakeTheCurrentSelf) {
  KXObjectBase self(0, RVK_UNSET), other(0, RVK_UNSET);
  g_CurrentSelf = &self;
  RValue a = NewArray(0);
  RValue copy = Blank();
  RValueCopyConstruct(&copy, &a);  // a copy claims an ownerless array
  EXPECT_EQ(a.pArray->owner, &self);
  EXPECT_EQ(Refs(a), 2);

  a.pArray->owner = nullptr;
  g_CurrentSelf = &other;
  RValueDestroy(&copy);  // so does a release
  EXPECT_EQ(a.pArray->owner, &other);
  EXPECT_EQ(Refs(a), 1);

  g_CurrentSelf = &self;
  RValueCopyConstruct(&copy, &a);  // an owned array keeps its owner
  EXPECT_EQ(a.pArray->owner, &other);
  RValueDestroy(&copy);
  RValueDestroy(&a);
}

TEST_F(RValueLifecycle, ConstantStringsNeverFreeTheirText) {
  // A stack text: freeing it would be caught at once.
  char literal[] = "game literal";
  RValue v = Blank();
  RValueInitConstString(&v, literal);
  ASSERT_NE(v.pRefString, nullptr);
  EXPECT_EQ(v.pRefString->text, literal);
  EXPECT_LT(v.pRefString->length, 0);
  EXPECT_EQ(RefString_Length(v.pRefString), static_cast<int32_t>(strlen(literal)));
  RValue copy = Blank();
  RValueCopyConstruct(&copy, &v);
  RValueDestroy(&copy);
  RValueDestroyStatic(&v);  // the count reaches 0: the record goes, the text stays
  EXPECT_STREQ(literal, "game literal");

  RValue none = Blank();
  RValueInitConstString(&none, nullptr);
  EXPECT_EQ(none.pRefString->text, nullptr);
  EXPECT_EQ(none.pRefString->length, 0);
  RValueDestroy(&none);
}

TEST_F(RValueLifecycle, SetStringCopiesTextAndAcceptsNull) {
  RValue v = Str("old");
  RValueSetString(&v, nullptr);
  EXPECT_EQ(RValueKindOf(&v), RVK_STRING);
  ASSERT_NE(v.pRefString, nullptr);
  EXPECT_EQ(v.pRefString->text, nullptr);
  EXPECT_EQ(v.pRefString->length, 0);

  char text[] = "copied";
  RValueSetString(&v, text);
  text[0] = 'X';
  EXPECT_STREQ(v.pRefString->text, "copied");
  EXPECT_EQ(v.pRefString->length, 6);

  // The text may be the value's own: it is copied before the old record goes.
  RValueSetString(&v, v.pRefString->text + 2);
  EXPECT_STREQ(v.pRefString->text, "pied");
  RValueDestroy(&v);
}

TEST_F(RValueLifecycle, StringRecordsAreShared) {
  RValue a = Str("shared");
  RValue b = Str("other");
  RValueAssignStringRecord(&b, a.pRefString);
  EXPECT_EQ(b.pRefString, a.pRefString);
  EXPECT_EQ(Refs(a), 2);
  RValueAssignStringRecord(&b, b.pRefString);  // its own record again
  EXPECT_EQ(Refs(a), 2);
  RValueDestroy(&a);
  EXPECT_STREQ(b.pRefString->text, "shared");
  RValueDestroy(&b);
}

TEST_F(RValueLifecycle, SettersReleaseTheOldContentAndKeepFlags) {
  struct Setter {
    const char* name;
    std::function<void(RValue*)> set;
    uint32_t kind;
    RValue expect;
  };
  auto real = [](double d) { RValue v = Blank(); v.val = d; return v; };
  auto bits = [](int64_t i) { RValue v = Blank(); v.v64 = i; return v; };
  const std::vector<Setter> setters = {
      {"AssignInt", [](RValue* v) { RValueAssignInt(v, -4); }, RVK_NUMBER, real(-4.0)},
      {"AssignReal", [](RValue* v) { RValueAssignReal(v, 0.125); }, RVK_NUMBER, real(0.125)},
      {"AssignFloat", [](RValue* v) { RValueAssignFloat(v, 0.1f); }, RVK_NUMBER, real(double(0.1f))},
      {"AssignBool", [](RValue* v) { RValueAssignBool(v, true); }, RVK_BOOL, real(1.0)},
      {"AssignBool false", [](RValue* v) { RValueAssignBool(v, false); }, RVK_BOOL, real(0.0)},
      {"AssignInt64", [](RValue* v) { RValueAssignInt64(v, INT64_MIN); }, RVK_INT64, bits(INT64_MIN)},
  };
  for (const Setter& s : setters) {
    SCOPED_TRACE(s.name);
    RValue anchor = Str("held");
    RValue v = Blank();
    RValueCopyConstruct(&v, &anchor);
    v.flags = 0x30;
    s.set(&v);
    EXPECT_EQ(Refs(anchor), 1);
    EXPECT_EQ(v.kind, s.kind);
    EXPECT_EQ(v.v64, s.expect.v64);
    EXPECT_EQ(v.flags, 0x30u);
    RValueDestroy(&anchor);
  }
}

TEST_F(RValueLifecycle, ConstructorsWriteKindAndPayloadOnly) {
  RValue v = Blank();
  v.flags = 0xABC0;
  RValueFromInt(&v, 3);
  EXPECT_EQ(v.kind, RVK_NUMBER);
  EXPECT_EQ(v.val, 3.0);
  RValueFromFloat(&v, 1.5f);
  EXPECT_EQ(v.val, 1.5);
  RValueFromBool(&v, false);
  EXPECT_EQ(v.kind, RVK_BOOL);
  EXPECT_EQ(v.val, 0.0);
  RValueInitUnset(&v);
  EXPECT_EQ(v.kind, RVK_UNSET);
  EXPECT_EQ(v.v64, 0);
  EXPECT_FALSE(RValueHoldsReference(&v));
  EXPECT_EQ(v.flags, 0xABC0u);
}

TEST_F(RValueLifecycle, ZeroFilledStorageReadsAsNumberZero) {
  RValue grown = NewArray(4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(grown.pArray->items[i].kind, RVK_NUMBER);
    EXPECT_EQ(grown.pArray->items[i].val, 0.0);
  }
  RValueDestroy(&grown);
}

TEST_F(RValueLifecycle, OwnedPointeeIsDeletedOnlyByAnExplicitRelease) {
  int deaths = 0;
  RValue v = Blank();
  v.ptr = new CountedPointee(&deaths);
  v.kind = RVK_PTR;
  v.flags = RVF_OWNS_POINTEE;
  RValueDestroy(&v);  // ptr is not a reference kind
  RValue number = Blank();
  RValue target = v;
  RValueAssign(&target, &number);
  EXPECT_EQ(deaths, 0);
  RValueFree(&v);
  EXPECT_EQ(deaths, 1);
  RValueFree(&v);  // nothing left to delete
  EXPECT_EQ(deaths, 1);

  CountedPointee unowned(&deaths);
  RValue borrowed = Blank();
  borrowed.ptr = &unowned;
  borrowed.kind = RVK_PTR;
  RValueFree(&borrowed);
  EXPECT_EQ(deaths, 1);
}

TEST_F(RValueLifecycle, CopyConstructCarriesMarksAndFlags) {
  RValue s = Str("marks");
  s.kind |= 0x7F000000;
  s.flags = 0x11;
  RValue copy = Blank();
  RValueCopyConstruct(&copy, &s);
  EXPECT_EQ(copy.kind, s.kind);
  EXPECT_EQ(copy.flags, 0x11u);
  EXPECT_EQ(Refs(s), 2);
  RValue init = Blank();
  EXPECT_EQ(RValueCopyInit(&init, &copy), &init);
  EXPECT_EQ(Refs(s), 3);
  RValueDestroy(&init);
  RValueDestroy(&copy);
  RValueDestroy(&s);
}

}  // namespace
