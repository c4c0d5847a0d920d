// The inline fast paths give what the generic paths behind them give, over a table of kinds:
// the constant operator forms against their ...Slow forms, and the fused member update against
// Load, the binary operator and Store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/operators.h"
#include "engine/core/property.h"
#include "engine/core/tsl.h"
#include "engine/core/var_names.h"
#include "tests/core/script_values.h"

namespace {

using objtest::Blank;
using objtest::RaisedBy;
using objtest::StructOf;

// One operand of the table, built fresh for each use.
struct Kind {
  const char* name;
  std::function<RValue()> make;
};

RValue Marked(double d) {  // a number carrying a container mark and flags
  RValue v = objtest::Num(d);
  v.kind |= 0x01000000;
  v.flags = 0x20;
  return v;
}

RValue Int64(int64_t i) {
  RValue v = Blank(RVK_INT64);
  v.v64 = i;
  return v;
}
RValue Int32(int32_t i) {
  RValue v = Blank(RVK_INT32);
  v.v32 = i;
  return v;
}
RValue Bool(bool b) {
  RValue v = Blank(RVK_BOOL);
  v.val = b ? 1 : 0;
  return v;
}

RValue* Getter(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) {
  RValueFromReal(result, 7);
  return result;
}
double s_Stored = 0;
RValue* Setter(KXObjectBase*, KXObjectBase*, RValue* result, int argc, RValue** args) {
  if (argc > 0) s_Stored = RValueToReal(args[0]);
  return result;
}

RValue ArrayOf(int n) {
  RValue v = Blank();
  for (int i = 0; i < n; ++i) RValueFromReal(RValueArrayPrepareWrite(&v, i), i);
  return v;
}

// A struct with a property member "p" and a plain member.
RValue StructWithProperty() {
  KXObjectBase* s = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  *s->GetVariableSlot(VarName_FindOrAdd("p")) = StructOf(Property_Create(nullptr, Getter, Setter));
  RValueFromReal(s->GetVariableSlot(VarName_FindOrAdd("plain")), 3);
  return StructOf(s);
}

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"number", [] { return objtest::Num(2.5); }},
      {"negative zero", [] { return objtest::Num(-0.0); }},
      {"infinity", [] { return objtest::Num(INFINITY); }},
      {"NaN", [] { return objtest::Num(NAN); }},
      {"marked number", [] { return Marked(4); }},
      {"numeric string", [] { return objtest::Str("12"); }},
      {"text", [] { return objtest::Str("ab"); }},
      {"int32", [] { return Int32(-9); }},
      {"int64", [] { return Int64(int64_t(1) << 40); }},
      {"bool", [] { return Bool(true); }},
      {"undefined", [] { return Blank(RVK_UNDEFINED); }},
      {"array", [] { return ArrayOf(3); }},
      {"struct with properties", [] { return StructWithProperty(); }},
  };
  return kinds;
}

std::string Describe(const RValue& v) {
  char text[96];
  if (RValueKindOf(&v) == RVK_STRING)
    return std::string("string ") + (v.pRefString && v.pRefString->text ? v.pRefString->text : "<null>");
  std::snprintf(text, sizeof text, "kind %#x flags %#x payload %#llx", v.kind, v.flags,
                static_cast<unsigned long long>(v.v64));
  return text;
}

// The whole value: kind word, flags and payload (a string by its text, so that two fresh
// strings of the same text match).
void ExpectSame(const RValue& fast, const RValue& generic) {
  EXPECT_EQ(Describe(fast), Describe(generic));
}

class FastPaths : public objtest::ObjectsTest {};

TEST_F(FastPaths, ConstantOperatorFormsMatchTheirGenericForms) {
  using Form = RValue (*)(const RValue*, double);
  const struct {
    const char* name;
    std::function<RValue(const RValue*, double)> fast;
    Form generic;
  } forms[] = {
      {"AddReal", [](const RValue* l, double x) { return RValueAddReal(l, x); }, RValueAddRealSlow},
      {"AddInt", [](const RValue* l, double x) { return RValueAddInt(l, int32_t(x)); },
       [](const RValue* l, double x) { return RValueAddIntSlow(l, int32_t(x)); }},
      {"SubReal", [](const RValue* l, double x) { return RValueSubReal(l, x); }, RValueSubRealSlow},
      {"MulReal", [](const RValue* l, double x) { return RValueMulReal(l, x); }, RValueMulRealSlow},
      {"DivReal", [](const RValue* l, double x) { return RValueDivReal(l, x); }, RValueDivRealSlow},
      {"AddRealLhs", [](const RValue* r, double x) { return RValueAddRealLhs(x, r); },
       [](const RValue* r, double x) { return RValueAddRealLhsSlow(x, r); }},
      {"SubRealLhs", [](const RValue* r, double x) { return RValueSubRealLhs(x, r); },
       [](const RValue* r, double x) { return RValueSubRealLhsSlow(x, r); }},
      {"MulRealLhs", [](const RValue* r, double x) { return RValueMulRealLhs(x, r); },
       [](const RValue* r, double x) { return RValueMulRealLhsSlow(x, r); }},
      {"DivRealLhs", [](const RValue* r, double x) { return RValueDivRealLhs(x, r); },
       [](const RValue* r, double x) { return RValueDivRealLhsSlow(x, r); }},
  };
  const double constants[] = {3, 0, -0.5, 2.5};  // small: a number times a text repeats it
  int numbersCompared = 0;
  for (const Kind& kind : Kinds()) {
    for (const auto& form : forms) {
      for (double x : constants) {
        SCOPED_TRACE(std::string(form.name) + " on " + kind.name + " with " + std::to_string(x));
        RValue operand = kind.make();
        RValue fast = Blank(), generic = Blank();
        const std::string fastError = RaisedBy([&] { fast = form.fast(&operand, x); });
        const std::string genericError = RaisedBy([&] { generic = form.generic(&operand, x); });
        EXPECT_EQ(fastError, genericError);
        ExpectSame(fast, generic);
        if (RValueKindOf(&operand) == RVK_NUMBER) ++numbersCompared;
        RValueDestroy(&fast);
        RValueDestroy(&generic);
        RValueDestroy(&operand);
      }
    }
  }
  EXPECT_GT(numbersCompared, 0);
}

// Two objects set up alike: one takes the fused update, the other Load, the operator and Store.
TEST_F(FastPaths, FusedMemberUpdateMatchesLoadOperateStore) {
  const int32_t id = VarName_FindOrAdd("fast_member");
  const int32_t p = VarName_FindOrAdd("p");
  using Generic = RValue (*)(const RValue*, const RValue*);
  const struct {
    const char* name;
    void (*fused)(KXObjectBase*, int32_t, const RValue*);
    Generic generic;
  } ops[] = {
      {"+", tsl::UpdateMember<tsl::MemberOp::kAdd>, RValueAdd},
      {"-", tsl::UpdateMember<tsl::MemberOp::kSub>, RValueSub},
      {"*", tsl::UpdateMember<tsl::MemberOp::kMul>, RValueMul},
      {"/", tsl::UpdateMember<tsl::MemberOp::kDiv>, RValueDiv},
  };
  // Where the member is: its own hashed cell, its own direct slot, only on the prototype, nowhere.
  enum Place { OWN, DIRECT, PROTOTYPE, MISSING };
  const char* placeNames[] = {"own", "direct slot", "prototype", "missing"};
  const RValue rights[] = {objtest::Num(2), objtest::Num(NAN)};
  for (const Kind& kind : Kinds()) {
    for (Place place : {OWN, DIRECT, PROTOTYPE, MISSING}) {
      for (const auto& op : ops) {
        for (const RValue& right : rights) {
          SCOPED_TRACE(std::string(kind.name) + " " + placeNames[place] + " " + op.name + " " +
                       Describe(right));
          RValue value = kind.make();
          KXObjectBase* objects[2];
          for (KXObjectBase*& o : objects) {
            const bool direct = place == DIRECT;
            o = KXObjectBase_Alloc(direct ? id + 1 : 0, RVK_UNSET, OBJECT_KIND_STRUCT, direct);
            if (place == OWN || place == DIRECT) RValueAssign(o->GetVariableSlot(id), &value);
            if (place == PROTOTYPE) {
              o->prototype = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
              RValueAssign(o->prototype->GetVariableSlot(id), &value);
            }
          }
          const std::string fusedError = RaisedBy([&] { op.fused(objects[0], id, &right); });
          const std::string genericError = RaisedBy([&] {
            tsl::Value current, next;
            tsl::Load(objects[1], id, &current.v);
            next.v = op.generic(&current.v, &right);
            tsl::Store(objects[1], id, &next.v);
          });
          EXPECT_EQ(fusedError, genericError);
          const RValue* fused = objects[0]->GetVariableSlot(id);
          const RValue* generic = objects[1]->GetVariableSlot(id);
          ExpectSame(*fused, *generic);
          RValueDestroy(&value);
        }
      }
    }
  }
  // A property member is read through its getter on both paths.
  RValue s = StructWithProperty();
  RValue two = objtest::Num(2);
  tsl::UpdateMember<tsl::MemberOp::kAdd>(s.pObj, p, &two);
  const RValue* after = s.pObj->GetVariableSlot(p);
  ASSERT_EQ(RValueKindOf(after), RVK_NUMBER);
  EXPECT_EQ(after->val, 9);
}

// The in-place path keeps the variable's kind word and flags, as Store's copy does.
TEST_F(FastPaths, FusedMemberUpdateKeepsTheMarksOfTheVariable) {
  const int32_t id = VarName_FindOrAdd("fast_member");
  KXObjectBase* o = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  *o->GetVariableSlot(id) = Marked(4);
  tsl::AddToMember(o, id, 1);
  const RValue* v = o->GetVariableSlot(id);
  EXPECT_EQ(v->kind, RVK_NUMBER | 0x01000000u);
  EXPECT_EQ(v->flags, 0x20u);
  EXPECT_EQ(v->val, 5);
}

// The array forms: Element and SetElement against RValueArrayGetElement and
// RValueArrayElementForWrite with an assignment, over holders, indexes and stored kinds.
struct Holder {
  const char* name;
  std::function<RValue(KXObjectBase* self, KXObjectBase* stranger)> make;
};

RValue ArrayOwnedBy(KXObjectBase* owner, int length, int capacity, int references) {
  RValue v = Blank();
  for (int i = 0; i < capacity; ++i) RValueFromReal(RValueArrayPrepareWrite(&v, i), i);
  RefDynamicArrayOfRValue* a = v.pArray;
  for (int i = length; i < capacity; ++i) std::memset(&a->items[i], 0, sizeof(RValue));
  a->length = length;  // spare capacity as zero bytes
  a->owner = owner;
  a->referenceCount = references;
  return v;
}

// Two holders built alike, the array contents compared after the same operation on each.
std::string ArrayText(const RValue& v) {
  if (RValueKindOf(&v) != RVK_ARRAY) return Describe(v);
  const RefDynamicArrayOfRValue* a = v.pArray;
  if (!a) return "array without storage";
  std::string text = "length " + std::to_string(a->length) + " capacity " + std::to_string(a->capacity) +
                     " owner " + std::to_string(a->owner != nullptr) + ":";
  for (int i = 0; i < a->capacity; ++i) text += " " + Describe(a->items[i]);
  return text;
}

TEST_F(FastPaths, ArrayElementFormsMatchTheGenericForms) {
  KXObjectBase* self = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  KXObjectBase* stranger = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
  const std::vector<Holder> holders = {
      {"own array with spare room", [](KXObjectBase* s, KXObjectBase*) { return ArrayOwnedBy(s, 3, 6, 1); }},
      {"array without an owner", [](KXObjectBase*, KXObjectBase*) { return ArrayOwnedBy(nullptr, 3, 4, 1); }},
      {"array shared with another self",
       [](KXObjectBase*, KXObjectBase* o) { return ArrayOwnedBy(o, 3, 6, 2); }},
      {"only holder of another self's array", [](KXObjectBase*, KXObjectBase* o) { return ArrayOwnedBy(o, 3, 6, 1); }},
      {"immutable array",
       [](KXObjectBase* s, KXObjectBase*) {
         RValue v = ArrayOwnedBy(s, 3, 6, 1);
         v.pArray->flags |= ARRAY_FLAG_IMMUTABLE;
         return v;
       }},
      {"array holding a text",
       [](KXObjectBase* s, KXObjectBase*) {
         RValue v = ArrayOwnedBy(s, 3, 6, 1);
         RValueSetString(&v.pArray->items[1], "held");
         return v;
       }},
      {"number", [](KXObjectBase*, KXObjectBase*) { return objtest::Num(4); }},
      {"undefined", [](KXObjectBase*, KXObjectBase*) { return Blank(RVK_UNDEFINED); }},
  };
  const int32_t indexes[] = {-1, 0, 1, 2, 3, 5, 6, 9};
  for (const Holder& holder : holders) {
    for (int32_t index : indexes) {
      for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(std::string(holder.name) + " [" + std::to_string(index) + "] = " + kind.name);
        objtest::SelfScope scope(self);
        RValue fast = holder.make(self, stranger);
        RValue generic = holder.make(self, stranger);
        RValue value = kind.make();
        const std::string fastError = RaisedBy([&] { tsl::SetElement(&fast, index, &value); });
        const std::string genericError = RaisedBy([&] {
          RValue* element = RValueArrayElementForWrite(&generic, index);
          struct Pop {
            ~Pop() { GC_PopWriteOwners(1); }
          } pop;
          if (element) RValueAssign(element, &value);
        });
        EXPECT_EQ(fastError, genericError);
        EXPECT_EQ(ArrayText(fast), ArrayText(generic));
        EXPECT_EQ(GCRootStack_Top(), nullptr) << "the write-owner stack is balanced";
        // Reads of the same element.
        const RValue* fastRead = nullptr;
        const RValue* genericRead = nullptr;
        const std::string fastReadError = RaisedBy([&] { fastRead = tsl::Element(&fast, index); });
        const std::string genericReadError = RaisedBy([&] { genericRead = RValueArrayGetElement(&generic, index); });
        EXPECT_EQ(fastReadError, genericReadError);
        EXPECT_EQ(fastRead == nullptr, genericRead == nullptr);
        if (fastRead && genericRead && RValueKindOf(&fast) == RVK_ARRAY) {
          EXPECT_EQ(Describe(*fastRead), Describe(*genericRead));
        }
        EXPECT_EQ(ArrayText(fast), ArrayText(generic)) << "after the read";
        RValueDestroy(&value);
        RValueDestroy(&fast);
        RValueDestroy(&generic);
      }
    }
  }
}

}  // namespace
