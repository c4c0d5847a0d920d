// Room layers read from writer-built data files: the records of every layer type, effect
// parameters, element order and ids in the running room, and broken layer lists refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/io/chunk_view.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_effect.h"
#include "engine/sprites/layers/layer_load.h"
#include "engine/sprites/layers/layer_manage.h"
#include "engine/sprites/layers/layer_room.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

// Code 0: the step of obj_a.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "layerload", "room_order": ["room_a", "room_b"]},
  "code": [{"name": "c0"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_a", "events": [{"type": "step", "subtype": 0, "code": "c0"}]}],
  "rooms": [
    {"name": "room_a",
     "instances": [{"object": "obj_a", "x": 4, "y": 5, "id": 100001}],
     "layers": [
       {"name": "Things", "id": 7, "type": "assets", "depth": 50, "x": 1.5, "hspeed": 2,
        "assets": {"sprites": [{"name": "s_first", "sprite": 3, "x": 10, "y": 20, "colour": 2147483903,
                                "image_index": 2, "image_speed": 0.5, "angle": 45},
                               {"name": "s_second", "sprite": 4},
                               {"name": "s_third", "sprite": 5}],
                   "tiles": [{"x": 8, "y": 9, "sprite": 2, "left": 16, "top": 32, "width": 16, "height": 8,
                              "colour": 4278190335}],
                   "particles": [{"name": "p_one", "system": 1, "x": 3, "y": 4}]}},
       {"name": "Backdrop", "id": 900, "type": "background", "depth": 100, "visible": false,
        "background": {"sprite": 6, "htiled": true, "colour": 2147483903, "image_speed": 2, "speed_type": 1},
        "effect": {"type": "fx_tint", "properties": [
          {"kind": "colour", "name": "g_Tint", "value": "#FF0000FF"},
          {"kind": "colour", "name": "g_Tint", "value": "#00FF0080"},
          {"kind": "sampler", "name": "g_Tex", "value": "noise.png"},
          {"kind": "number", "name": "g_Strength", "value": "0.25"},
          {"kind": "colour", "name": "g_Other", "value": "red"},
          {"kind": "sampler", "name": "g_Ramp", "value": "ramp_name"}]}},
       {"name": "Ground", "id": 8, "type": "tiles", "depth": 60,
        "tiles": {"tileset": 2, "width": 3, "height": 2, "cells": [1, 2, 3, 4, 5, 2147483654]}},
       {"name": "NoSet", "id": 9, "type": "tiles", "depth": 61,
        "tiles": {"tileset": -1, "width": 1, "height": 1, "cells": [1]}},
       {"name": "Odd", "id": 10, "type": 5, "depth": 62},
       {"name": "Fx", "id": 11, "type": "effect", "depth": 63, "effect": {"type": "fx_blur", "properties": []}},
       {"name": "Instances", "id": 12, "type": "instances", "depth": 10, "instances": [100001]}
     ]},
    {"name": "room_b"}
  ]
})";

std::vector<CLayerElement*> Elements(const CLayer* l) {
  std::vector<CLayerElement*> out;
  for (CLayerElement* e = l->head; e; e = e->next) out.push_back(e);
  return out;
}

std::vector<float> Floats(const LayerEffectParam& p) {
  const auto* v = static_cast<const float*>(p.values);
  return std::vector<float>(v, v + p.count);
}

TEST(LayerLoad, EveryLayerTypeReadsIntoTheRunningRoomInDataFileOrder) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  bool checked = false;
  h.afterFrame = [&](int64_t frame) {
    if (frame != 1) return;
    checked = true;
    CRoom* room = Room_Current();
    ASSERT_NE(room, nullptr);
    ASSERT_NE(room->layerState, nullptr);
    std::vector<int32_t> ids, depths;
    for (CLayer* l = room->layerState->head; l; l = l->next) {
      ids.push_back(l->id);
      depths.push_back(l->depth);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{12, 7, 8, 9, 10, 11, 900})) << "ascending depth";

    CLayer* things = Layer_FindByName(room, "things");
    ASSERT_NE(things, nullptr);
    EXPECT_FLOAT_EQ(things->xOffset, 1.5f + 2.0f) << "one step of its speed";
    std::vector<CLayerElement*> e = Elements(things);
    ASSERT_EQ(e.size(), 5u);
    // Tiles, then sprites, then particle systems, each in record order.
    EXPECT_EQ(e[0]->type, LAYER_ELEMENT_TILE);
    ASSERT_EQ(e[1]->type, LAYER_ELEMENT_SPRITE);
    EXPECT_STREQ(e[1]->name, "s_first");
    EXPECT_STREQ(e[2]->name, "s_second");
    EXPECT_STREQ(e[3]->name, "s_third");
    ASSERT_EQ(e[4]->type, LAYER_ELEMENT_PARTICLE);
    EXPECT_STREQ(e[4]->name, "p_one");
    for (size_t i = 1; i < e.size(); ++i) EXPECT_EQ(e[i]->id, e[i - 1]->id + 1) << "ids in reading order";
    const auto* tile = static_cast<CLayerTileElement*>(e[0]);
    EXPECT_TRUE(tile->visible);
    EXPECT_EQ(tile->sprite, 2);
    EXPECT_FLOAT_EQ(tile->x, 8.0f);
    EXPECT_EQ(tile->left, 16);
    EXPECT_EQ(tile->top, 32);
    EXPECT_EQ(tile->width, 16);
    EXPECT_EQ(tile->height, 8);
    EXPECT_EQ(tile->blend, 0x0000FF);
    EXPECT_FLOAT_EQ(tile->alpha, 1.0f);
    const auto* sprite = static_cast<CLayerSpriteElement*>(e[1]);
    EXPECT_EQ(sprite->sprite, 3);
    EXPECT_FLOAT_EQ(sprite->x, 10.0f);
    EXPECT_FLOAT_EQ(sprite->y, 20.0f);
    EXPECT_EQ(sprite->blend, 0x0000FF);
    EXPECT_FLOAT_EQ(sprite->alpha, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(sprite->imageSpeed, 0.5f);
    EXPECT_FLOAT_EQ(sprite->angle, 45.0f);
    EXPECT_FLOAT_EQ(sprite->framePosition, sprite->imageIndex);
    const auto* particle = static_cast<CLayerParticleElement*>(e[4]);
    EXPECT_EQ(particle->systemAsset, 1);

    CLayer* backdrop = Layer_Find(room, 900);
    ASSERT_NE(backdrop, nullptr);
    EXPECT_FALSE(backdrop->visible);
    ASSERT_EQ(backdrop->count, 1);
    ASSERT_EQ(backdrop->head->type, LAYER_ELEMENT_BACKGROUND);
    EXPECT_STREQ(backdrop->head->name, "Backdrop");
    const LayerBackgroundData* bg = static_cast<CLayerBackgroundElement*>(backdrop->head)->data;
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->sprite, 6);
    EXPECT_TRUE(bg->htiled);
    EXPECT_FALSE(bg->vtiled);
    EXPECT_FLOAT_EQ(bg->xScale, 1.0f);
    EXPECT_EQ(bg->blend, 0x0000FF);
    EXPECT_FLOAT_EQ(bg->alpha, 128.0f / 255.0f);
    EXPECT_EQ(bg->speedType, 1);

    // The effect: one parameter per run of one name, ".png" values left out, colours as
    // four values from the lowest byte, other texts four zeros.
    const LayerEffectInfo* fx = backdrop->effectInfo;
    ASSERT_NE(fx, nullptr);
    EXPECT_STREQ(fx->typeName, "fx_tint");
    EXPECT_TRUE(fx->singleLayer);
    ASSERT_EQ(fx->paramCount, 4);
    EXPECT_STREQ(fx->params[0].name, "g_Tint");
    EXPECT_EQ(fx->params[0].kind, LAYER_EFFECT_PARAM_FLOAT);
    EXPECT_EQ(Floats(fx->params[0]), (std::vector<float>{1, 0, 0, 1, 128.0f / 255.0f, 0, 1, 0}));
    EXPECT_STREQ(fx->params[1].name, "g_Strength");
    EXPECT_EQ(Floats(fx->params[1]), (std::vector<float>{0.25f}));
    EXPECT_EQ(Floats(fx->params[2]), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(fx->params[3].kind, LAYER_EFFECT_PARAM_SAMPLER);
    ASSERT_EQ(fx->params[3].count, 1);
    EXPECT_STREQ(static_cast<char**>(fx->params[3].values)[0], "ramp_name");
    ASSERT_NE(Layer_Find(room, 11), nullptr);
    ASSERT_NE(Layer_Find(room, 11)->effectInfo, nullptr);
    EXPECT_FALSE(Layer_Find(room, 11)->effectInfo->singleLayer) << "an effect layer's own effect";
    EXPECT_EQ(Layer_Find(room, 11)->count, 0);

    CLayer* ground = Layer_Find(room, 8);
    ASSERT_NE(ground, nullptr);
    ASSERT_EQ(ground->count, 1);
    const auto* map = static_cast<CLayerTilemapElement*>(ground->head);
    ASSERT_EQ(map->type, LAYER_ELEMENT_TILEMAP);
    EXPECT_EQ(map->tileset, 2);
    EXPECT_EQ(map->width, 3);
    EXPECT_EQ(map->height, 2);
    ASSERT_NE(map->cells, nullptr);
    EXPECT_EQ(map->cells[5], 2147483654u);
    EXPECT_EQ(map->mask, 0x7FFFFFFFu);
    EXPECT_STREQ(map->name, "Ground");
    EXPECT_EQ(Layer_Find(room, 9)->count, 0) << "no tile set, no tilemap";
    EXPECT_EQ(Layer_Find(room, 10)->count, 0) << "a kind the runner does not know holds nothing";

    CInstance* a = InstanceIdTable_Find(100001);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->layerId, 12);
    EXPECT_FLOAT_EQ(a->depth, 10.0f);
    ASSERT_EQ(Layer_Find(room, 12)->count, 1);
  };
  h.RunGame(1);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(h.error.StartingWith("Broken data file").empty());
}

TEST(LayerLoad, ElementIdsAreTheTemplatesInEveryVisitAndRunTimeLayersGoAboveTheFileIds) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  std::vector<std::vector<int32_t>> visits;
  int32_t madeId = -1;
  h.afterFrame = [&](int64_t frame) {
    CRoom* room = Room_Current();
    if (frame == 1 || frame == 3) {
      CLayer* things = Layer_Find(room, 7);
      ASSERT_NE(things, nullptr);
      std::vector<int32_t> ids;
      for (CLayerElement* e = things->head; e; e = e->next) ids.push_back(e->id);
      visits.push_back(ids);
    }
    if (frame == 1) madeId = Layer_Create(room, 0, "made")->id;
    if (frame == 1 || frame == 2) g_NewRoomCode = frame == 1 ? 1 : 0;
  };
  h.RunGame(4);
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0], visits[1]);
  EXPECT_EQ(madeId, 901) << "above the file's highest layer id";
}

// A hand-laid chunk for the refusals: every value a little-endian word.
struct Image {
  std::vector<uint8_t> bytes;
  uint32_t Word(uint32_t v) {
    const auto at = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return at;
  }
  void Put(uint32_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
};

// A list of one layer of the given type with the type data words after its header.
Image OneLayer(int32_t type, const std::vector<uint32_t>& data, uint32_t properties = 0) {
  Image im;
  im.Word(0);                // nothing lives at offset 0
  im.Word(1);                // the list: one layer
  const uint32_t entry = im.Word(0);
  const uint32_t name = im.Word(0x00000041);  // "A"
  const uint32_t record = im.Word(name);
  im.Put(entry, record);
  im.Word(1);                                  // id
  im.Word(static_cast<uint32_t>(type));
  for (int i = 0; i < 6; ++i) im.Word(0);      // depth, offsets, speeds, visible
  im.Word(1);                                  // effect enabled
  im.Word(0);                                  // no effect
  im.Word(properties);
  for (uint32_t w : data) im.Word(w);
  return im;
}

TEST(LayerLoad, BrokenListsAreRefusedAndLeaveTheRoomWithoutLayers) {
  Layers_Install();
  struct Case {
    const char* what;
    Image image;
    uint32_t list;
  };
  std::vector<Case> cases;
  {
    Image im = OneLayer(2, {1, 100001});
    im.Put(4, 1000);  // the layer count runs past the chunk
    cases.push_back({"count past the chunk", im, 4});
  }
  {
    Image im = OneLayer(2, {1, 100001});
    im.Put(8, 0xFFFFFF00u);
    cases.push_back({"record outside", im, 4});
  }
  {
    Image im = OneLayer(2, {1, 100001});
    im.Put(16, 0xFFFFFFF0u);  // the name's offset
    cases.push_back({"name outside the image", im, 4});
  }
  cases.push_back({"property count past the chunk", OneLayer(2, {0}, 0x20000000u), 4});
  cases.push_back({"negative property count", OneLayer(2, {0}, 0xFFFFFFFFu), 4});
  cases.push_back({"instance count past the chunk", OneLayer(2, {5, 100001}), 4});
  cases.push_back({"negative instance count", OneLayer(2, {0x80000000u}), 4});
  cases.push_back({"cut background", OneLayer(1, {1, 0, 3}), 4});
  cases.push_back({"tile cells past the chunk", OneLayer(4, {0, 2, 2, 1, 2, 3}), 4});
  cases.push_back({"tile grid whose product wraps", OneLayer(4, {0, 0x10000, 0x10000, 1}), 4});
  cases.push_back({"negative tile width", OneLayer(4, {0, 0xFFFFFFFFu, 1, 1}), 4});
  cases.push_back({"asset list past the chunk", OneLayer(3, {0, 0x7FFFFFF0u, 0, 0}), 4});
  for (Case& c : cases) {
    CRoom room;
    const ChunkView chunk{c.image.bytes.data(), static_cast<uint32_t>(c.image.bytes.size()), 4,
                          static_cast<uint32_t>(c.image.bytes.size())};
    EXPECT_FALSE(Room_LoadLayers(&room, chunk, c.list)) << c.what;
    EXPECT_TRUE(!room.layerState || room.layerState->count == 0) << c.what;
  }
  // The same shapes, whole, are taken.
  for (const Image& good : {OneLayer(2, {1, 100001}), OneLayer(4, {0, 2, 1, 7, 8}), OneLayer(5, {})}) {
    CRoom room;
    const ChunkView chunk{good.bytes.data(), static_cast<uint32_t>(good.bytes.size()), 4,
                          static_cast<uint32_t>(good.bytes.size())};
    EXPECT_TRUE(Room_LoadLayers(&room, chunk, 4));
    ASSERT_NE(room.layerState, nullptr);
    EXPECT_EQ(room.layerState->count, 1);
  }
  Layers_Uninstall();
}

TEST(LayerLoad, ColourTextsOfAnyLengthParseWithinTheirBuffer) {
  struct Case {
    const char* text;
    float want[4];
  };
  const Case cases[] = {
      {"#FF0000FF", {1, 0, 0, 1}},
      {"#80", {128.0f / 255.0f, 0, 0, 0}},
      {"FF0000FF", {0, 0, 0, 0}},
      {"#", {0, 0, 0, 0}},
      {"#zz", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    float v[4];
    LayerEffect_ParseColour(c.text, v);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v[i], c.want[i]) << c.text << " value " << i;
  }
  std::string longText = "#" + std::string(4000, 'F');
  float v[4];
  LayerEffect_ParseColour(longText.c_str(), v);
  for (float f : v) EXPECT_FLOAT_EQ(f, 1.0f);
}

}  // namespace
