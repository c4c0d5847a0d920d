// A layer's script values under the collector: what the layer holds stays alive until the layer
// goes back to its pool, and only script references are taken as begin and end scripts.
#include <gtest/gtest.h>

#include "engine/core/error.h"
#include "engine/core/script_ref.h"
#include "engine/lib/buffer.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/saves/game_save_format.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_manage.h"
#include "engine/sprites/layers/layer_room.h"
#include "engine/sprites/layers/layer_save.h"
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
  void SavedLayerRoundTrip();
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

TEST_F(LayerCollected, SavedLayersWriteMethodsAndEffectObjectsAsMinusOneAndComeBackWithNewElementIds) {
  Layers_Install();  // rooms free their layers as they go
  SavedLayerRoundTrip();
  Layers_Uninstall();
}

void LayerCollected::SavedLayerRoundTrip() {
  CRoom room;
  CLayer* layer = Layer_Create(&room, 40, "hud");
  auto* method = new CScriptRef();
  const RValue script = ObjectValue(method);
  Layer_SetBeginScript(layer, &script);
  RValue number;
  number.flags = 0;
  RValueFromReal(&number, 12.0);
  Layer_SetEndScript(layer, &number);
  const RValue effect = ObjectValue(Make(9));
  Layer_SetEffect(layer, &effect);
  layer->shader = 4;
  auto* sprite = static_cast<CLayerSpriteElement*>(ElementPool_Take(LAYER_ELEMENT_SPRITE));
  sprite->sprite = 3;
  sprite->x = 7.5f;
  const int32_t spriteId = Layer_AddElement(&room, layer, sprite, false);
  auto* map = static_cast<CLayerTilemapElement*>(ElementPool_Take(LAYER_ELEMENT_TILEMAP));
  Tilemap_Resize(map, 2, 2);
  map->cells[3] = 0x80000005u;
  map->mask = 0x7F;
  const int32_t mapId = Layer_AddElement(&room, layer, map, false);

  std::vector<SavedLayer> saved;
  Layer_CollectSaved(&room, &saved);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].beginScript, -1) << "a method";
  EXPECT_EQ(saved[0].endScript, 12);
  EXPECT_EQ(saved[0].effect, -1) << "an effect object";
  EXPECT_EQ(saved[0].name, "hud");

  // Through the record's bytes, as a save file holds it.
  IBuffer b(0, buffer_grow, 1);
  ASSERT_TRUE(RoomState_WriteLayer(&b, saved[0]));
  b.Seek(0, 0);
  SavedLayer read;
  ASSERT_TRUE(RoomState_ReadLayer(&b, &read));
  CRoom loaded;
  Layer_RestoreSaved(&loaded, read);
  CLayer* back = Layer_Find(&loaded, layer->id);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->name, "hud");
  EXPECT_EQ(back->depth, 40);
  EXPECT_EQ(back->shader, 4);
  EXPECT_FALSE(Layer_HasBeginScript(back));
  EXPECT_TRUE(Layer_HasEndScript(back));
  ASSERT_EQ(back->count, 2);
  for (CLayerElement* e = back->head; e; e = e->next) {
    EXPECT_NE(e->id, spriteId);
    EXPECT_NE(e->id, mapId);
    if (e->type == LAYER_ELEMENT_SPRITE) {
      EXPECT_EQ(static_cast<CLayerSpriteElement*>(e)->sprite, 3);
      EXPECT_EQ(static_cast<CLayerSpriteElement*>(e)->x, 7.5f);
    } else {
      ASSERT_EQ(e->type, LAYER_ELEMENT_TILEMAP);
      auto* t = static_cast<CLayerTilemapElement*>(e);
      ASSERT_EQ(t->width * t->height, 4);
      EXPECT_EQ(t->cells[3], 0x80000005u);
      EXPECT_EQ(t->mask, 0x7Fu);
    }
  }
  // A layer made after the load never takes the restored id.
  EXPECT_GT(Layer_Create(&loaded, 0, nullptr)->id, layer->id);
}

}  // namespace
