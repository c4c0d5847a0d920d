// A layer's script values under the collector: what the layer holds stays alive until the layer
// goes back to its pool, and only script references are taken as begin and end scripts.
#include <gtest/gtest.h>

#include "engine/core/error.h"
#include "engine/core/script_ref.h"
#include "engine/sprites/layers/layer.h"
#include "tests/core/gc_world.h"

namespace {

class LayerCollected : public gctest::World {
 protected:
  static RValue ObjectValue(KXObjectBase* o) {
    RValue v;
    v.flags = 0;
    v.kind = RVK_STRUCT;
    v.pObj = o;
    return v;
  }
};

TEST_F(LayerCollected, WhatALayerHoldsLivesUntilTheLayerIsReturned) {
  CLayer* layer = LayerPool_Take();
  EXPECT_EQ(layer->proxy, nullptr);
  RValue number;
  number.flags = 0;
  RValueFromReal(&number, 4.0);
  Layer_SetBeginScript(layer, &number);
  EXPECT_EQ(layer->proxy, nullptr) << "numbers need no proxy";
  EXPECT_TRUE(Layer_HasBeginScript(layer));
  EXPECT_FALSE(Layer_HasEndScript(layer)) << "-1 is no script";

  const RValue effect = ObjectValue(Make(5));
  Layer_SetEffect(layer, &effect);
  auto* method = new CScriptRef();
  method->AddInt("tag", 6, 0);
  const RValue script = ObjectValue(method);
  Layer_SetEndScript(layer, &script);
  ASSERT_NE(layer->proxy, nullptr);
  EXPECT_EQ(layer->proxy->objectKind, OBJECT_KIND_CONTAINER);
  EXPECT_TRUE(Layer_HasEndScript(layer));
  Make(7);  // held by nothing

  GC_Collect(GC_GENERATION_COUNT - 1);
  EXPECT_EQ(gctest::LiveTags(), (std::set<int32_t>{5, 6}));

  LayerPool_Return(layer);
  GC_Collect(GC_GENERATION_COUNT - 1);
  EXPECT_TRUE(gctest::LiveTags().empty());
}

TEST_F(LayerCollected, ScriptsOfAnyOtherKindRaiseAndAreNotStored) {
  CLayer* layer = LayerPool_Take();
  const RValue plain = ObjectValue(Make(8));  // a struct, not a method
  RValue text;
  text.flags = 0;
  RValueInitString(&text, "script");
  for (const RValue* v : {&plain, static_cast<const RValue*>(&text)}) {
    try {
      Layer_SetBeginScript(layer, v);
      FAIL() << "no error raised";
    } catch (const KXTSLException& e) {
      EXPECT_STREQ(e.Message(), "layer_script_begin :: invalid script reference");
    }
  }
  EXPECT_FALSE(Layer_HasBeginScript(layer));
  EXPECT_EQ(layer->proxy, nullptr);
  RValueFree(&text);
  LayerPool_Return(layer);
}

}  // namespace
