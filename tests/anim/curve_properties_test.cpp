// Curves made and edited by scripts through their properties.
#include "engine/anim/curve_properties.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/property.h"
#include "engine/core/scratch.h"
#include "tests/anim/anim_test_world.h"

namespace {

using animtest::AnimWorld;

class CurveProperties : public AnimWorld {
 protected:
  static RValue* Get(KXObjectBase* o, const char* name) { return o->GetVariable(gctest::Id(name)); }
  // Writes through the accessor the object inherits; the text of a raised error, or "".
  static std::string Set(KXObjectBase* o, const char* name, const RValue& v, int64_t index = ARRAY_INDEX_WHOLE) {
    RValue* slot = o->prototype->FindHashedVariable(gctest::Id(name));
    EXPECT_TRUE(slot && RValueIsProperty(slot)) << name;
    try {
      Property_Set(slot->pObj, o, &v, index);
    } catch (const KXTSLException& e) {
      return e.Message() ? e.Message() : "?";
    }
    return "";
  }
  static std::string GetAt(KXObjectBase* o, const char* name, int64_t index, RValue* out) {
    RValue* slot = o->prototype->FindHashedVariable(gctest::Id(name));
    try {
      Property_Get(slot->pObj, o, out, index);
    } catch (const KXTSLException& e) {
      return e.Message() ? e.Message() : "?";
    }
    return "";
  }
  static RValue Num(double d) {
    RValue v{};
    RValueFromReal(&v, d);
    return v;
  }
  void TearDown() override {
    ScratchArena_Reset();
    AnimWorld::TearDown();
  }
};

TEST_F(CurveProperties, ClassesAndSharedPrototypes) {
  CAnimCurve* a = AnimCurveTable_Create();
  CAnimCurve* b = AnimCurveTable_Create();
  EXPECT_STREQ(a->className, "AnimationCurve");
  EXPECT_STREQ(a->prototype->className, "AnimationCurvePrototype");
  EXPECT_EQ(a->prototype, b->prototype);
  auto* c = new CAnimCurveChannel();
  EXPECT_STREQ(c->prototype->className, "AnimationCurveChannelPrototype");
  EXPECT_STREQ((new CCurvePoint())->prototype->className, "CurvePointPrototype");
}

TEST_F(CurveProperties, ScalarsReadAndWrite) {
  CAnimCurveChannel* c = animtest::Channel(CURVE_TYPE_LINEAR, 16, {{0, 0}, {1, 10}});
  AnimCurveChannel_Evaluate(c, 0.5f);
  EXPECT_EQ(Set(c, "type", Num(2)), "");
  EXPECT_EQ(c->type, 2);
  EXPECT_TRUE(c->cache.empty());
  EXPECT_EQ(Set(c, "iterations", Num(1e30)), "");  // no undefined conversion
  EXPECT_EQ(Get(c, "type")->val, 2);
  CCurvePoint* p = c->points[1];
  const int32_t before = p->changeStamp;
  EXPECT_EQ(Set(p, "value", Num(4)), "");
  EXPECT_FLOAT_EQ(p->value, 4);
  EXPECT_GT(p->changeStamp, before);
  EXPECT_EQ(Get(p, "posx")->val, 1);
  EXPECT_EQ(Set(p, "posx", Num(1), 0), "trying to index a property which is not an array");
}

TEST_F(CurveProperties, AHugeIterationCountIsHeldToTheSampleLimit) {
  for (double huge : {1e9, 1e30}) {
    CAnimCurveChannel* c = animtest::Channel(CURVE_TYPE_BEZIER, 16, {{0, 0}, {0.5, 4}, {1, 10}});
    EXPECT_EQ(Set(c, "iterations", Num(huge)), "");
    EXPECT_EQ(Get(c, "iterations")->val, huge < 2147483647.0 ? huge : 2147483647.0) << huge;
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(c, 1), 10) << huge;
    EXPECT_GT(c->cache.size(), 1000u) << huge;
    EXPECT_LE(c->cache.size(), static_cast<size_t>(kCurveMaxSamples)) << huge;
  }
}

TEST_F(CurveProperties, ListsReadWholeOrByIndexAndAreReplacedWhole) {
  CAnimCurveChannel* c = animtest::Channel(CURVE_TYPE_LINEAR, 16, {{0, 0}, {1, 10}});
  RValue* whole = Get(c, "points");
  ASSERT_EQ(RValueKindOf(whole), RVK_ARRAY);
  ASSERT_EQ(whole->pArray->length, 2);
  EXPECT_EQ(whole->pArray->items[1].pObj, c->points[1]);
  RValue one{};
  EXPECT_EQ(GetAt(c, "points", 1, &one), "");
  EXPECT_EQ(one.pObj, c->points[1]);
  EXPECT_EQ(GetAt(c, "points", 2, &one), "Trying to access entry 2 in an array with 2 elements");

  // A replacement with a stranger in it changes nothing.
  RValue mixed{};
  mixed.pArray = MakeArray(-2, {});
  mixed.kind = RVK_ARRAY;
  Array_SetLength(mixed.pArray, 2);
  mixed.pArray->items[0] = whole->pArray->items[0];  // an object value: nothing counted
  mixed.pArray->items[1] = Num(3);
  EXPECT_EQ(Set(c, "points", mixed), "Entry 1 in array passed to points property is not a point");
  EXPECT_EQ(c->points.size(), 2u);
  EXPECT_EQ(Set(c, "points", *whole, 0), "Can't currently set an individual element of the points property");

  // One point of two: the channel now holds one, and evaluates to it.
  Array_SetLength(mixed.pArray, 1);
  EXPECT_EQ(Set(c, "points", mixed), "");
  ASSERT_EQ(c->points.size(), 1u);
  EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(c, 0.7f), 0);
  EXPECT_EQ(Set(c, "points", Num(5)), "");  // not an array: ignored
  EXPECT_EQ(c->points.size(), 1u);
}

}  // namespace
