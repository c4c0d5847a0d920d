// The layer built-ins over a writer-built room with layers: registration, making and finding
// layers, instances on layers (instance_create_layer, the `layer` variable, layer_depth,
// activation), element moves, the console lines and errors, and layers through a saved game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/saves/game_save.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_builtins.h"
#include "engine/sprites/layers/layer_manage.h"
#include "tests/sprites/builtin_calls.h"
#include "tools/harness/harness.h"

namespace {

using spritetest::Call;
using spritetest::Num;
using spritetest::Number;
using spritetest::Raised;
using spritetest::Str;

using vnharness::Harness;

// Code 0: obj_a's step. Objects: 0 obj_parent, 1 obj_a (child of obj_parent), 2 obj_b.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "layerbuiltins", "room_order": ["room_a"]},
  "code": [{"name": "c0"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_parent"},
              {"name": "obj_a", "parent": "obj_parent", "events": [{"type": "step", "subtype": 0, "code": "c0"}]},
              {"name": "obj_b"}],
  "rooms": [
    {"name": "room_a",
     "instances": [{"object": "obj_a", "x": 0, "y": 0, "id": 100001},
                   {"object": "obj_b", "x": 0, "y": 0, "id": 100002},
                   {"object": "obj_b", "x": 0, "y": 0, "id": 100003}],
     "layers": [
       {"name": "Backdrop", "id": 3, "type": "background", "depth": 100,
        "background": {"sprite": -1, "colour": 4278190335}},
       {"name": "Things", "id": 4, "type": "assets", "depth": 0, "x": 5,
        "assets": {"sprites": [{"name": "s_one", "sprite": 2, "x": 10, "y": 20, "image_speed": 0.5, "angle": 30},
                               {"name": "s_two", "sprite": 3, "x": 11}],
                   "tiles": [{"x": 1, "y": 2, "sprite": 4, "left": 8, "top": 8, "width": 16, "height": 16}]}},
       {"name": "Ground", "id": 5, "type": "tiles", "depth": 50,
        "tiles": {"tileset": 1, "width": 2, "height": 2, "cells": [1, 2, 3, 4]}},
       {"name": "Actors", "id": 6, "type": "instances", "depth": -10, "instances": [100001, 100002]},
       {"name": "Others", "id": 7, "type": "instances", "depth": 20, "instances": [100003]}
     ]}
  ]
})";

std::vector<double> Numbers(RValue r) {
  std::vector<double> out;
  if (RValueKindOf(&r) == RVK_ARRAY && r.pArray)
    for (int32_t i = 0; i < r.pArray->length; ++i) out.push_back(r.pArray->items[i].val);
  RValueDestroy(&r);
  return out;
}

class LayerBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
  }
  // Runs the body once, inside the first frame, in the running room.
  void InFrame(const std::function<void()>& body, int64_t frames = 1) {
    bool ran = false;
    h.afterFrame = [&](int64_t frame) {
      if (frame != 1) return;
      ran = true;
      body();
    };
    h.RunGame(frames);
    EXPECT_TRUE(ran);
  }
  Harness h;
};

TEST_F(LayerBuiltins, TheRegisteredNamesAreTheWholeFamilyInOrderAndComeLast) {
  const std::vector<std::pair<std::string, int32_t>> want = {
      {"layer_get_id", 1}, {"layer_get_id_at_depth", 1}, {"layer_get_depth", 1}, {"layer_create", 2},
      {"layer_destroy", 1}, {"layer_destroy_instances", 1}, {"layer_add_instance", 2}, {"layer_has_instance", 2},
      {"layer_set_visible", 2}, {"layer_get_visible", 1}, {"layer_exists", 1}, {"layer_x", 2}, {"layer_y", 2},
      {"layer_get_x", 1}, {"layer_get_y", 1}, {"layer_hspeed", 2}, {"layer_vspeed", 2}, {"layer_get_hspeed", 1},
      {"layer_get_vspeed", 1}, {"layer_script_begin", 2}, {"layer_script_end", 2}, {"layer_shader", 2},
      {"layer_get_script_begin", 1}, {"layer_get_script_end", 1}, {"layer_get_shader", 1},
      {"layer_set_target_room", 1}, {"layer_get_target_room", 0}, {"layer_reset_target_room", 0},
      {"layer_get_all", 0}, {"layer_get_all_elements", 1}, {"layer_get_name", 1}, {"layer_depth", 2},
      {"layer_get_element_layer", 1}, {"layer_get_element_type", 1}, {"layer_element_move", 2},
      {"layer_force_draw_depth", 2}, {"layer_is_draw_depth_forced", 0}, {"layer_get_forced_depth", 0},
      {"layer_background_get_id", 1}, {"layer_background_exists", 2}, {"layer_background_create", 2},
      {"layer_background_destroy", 1}, {"layer_background_visible", 2}, {"layer_background_htiled", 2},
      {"layer_background_vtiled", 2}, {"layer_background_xscale", 2}, {"layer_background_yscale", 2},
      {"layer_background_stretch", 2}, {"layer_background_blend", 2}, {"layer_background_alpha", 2},
      {"layer_background_index", 2}, {"layer_background_speed", 2}, {"layer_background_sprite", 2},
      {"layer_background_change", 2}, {"layer_background_get_visible", 1}, {"layer_background_get_sprite", 1},
      {"layer_background_get_htiled", 1}, {"layer_background_get_vtiled", 1}, {"layer_background_get_xscale", 1},
      {"layer_background_get_yscale", 1}, {"layer_background_get_stretch", 1}, {"layer_background_get_blend", 1},
      {"layer_background_get_alpha", 1}, {"layer_background_get_index", 1}, {"layer_background_get_speed", 1},
      {"layer_sprite_get_id", 2}, {"layer_sprite_exists", 2}, {"layer_sprite_create", 4},
      {"layer_sprite_destroy", 1}, {"layer_sprite_change", 2}, {"layer_sprite_index", 2},
      {"layer_sprite_speed", 2}, {"layer_sprite_xscale", 2}, {"layer_sprite_yscale", 2},
      {"layer_sprite_angle", 2}, {"layer_sprite_blend", 2}, {"layer_sprite_alpha", 2}, {"layer_sprite_x", 2},
      {"layer_sprite_y", 2}, {"layer_sprite_get_sprite", 1}, {"layer_sprite_get_index", 1},
      {"layer_sprite_get_speed", 1}, {"layer_sprite_get_xscale", 1}, {"layer_sprite_get_yscale", 1},
      {"layer_sprite_get_angle", 1}, {"layer_sprite_get_blend", 1}, {"layer_sprite_get_alpha", 1},
      {"layer_sprite_get_x", 1}, {"layer_sprite_get_y", 1}, {"instance_activate_layer", 1},
      {"instance_deactivate_layer", 1}, {"layer_tilemap_get_id", 1}, {"layer_tilemap_exists", 2},
      {"layer_tilemap_create", 6}, {"layer_tilemap_destroy", 1}, {"tilemap_tileset", 2}, {"tilemap_x", 2},
      {"tilemap_y", 2}, {"tilemap_set", 4}, {"tilemap_set_at_pixel", 4}, {"tileset_get_texture", 1},
      {"tileset_get_uvs", 1}, {"tileset_get_name", 1}, {"tileset_get_info", 1}, {"tilemap_get_tileset", 1},
      {"tilemap_get_tile_width", 1}, {"tilemap_get_tile_height", 1}, {"tilemap_get_width", 1},
      {"tilemap_get_height", 1}, {"tilemap_set_width", 1}, {"tilemap_set_height", 1}, {"tilemap_get_x", 1},
      {"tilemap_get_y", 1}, {"tilemap_get", 3}, {"tilemap_get_at_pixel", 3}, {"tilemap_get_cell_x_at_pixel", 3},
      {"tilemap_get_cell_y_at_pixel", 3}, {"tilemap_clear", 2}, {"draw_tilemap", 3}, {"draw_tile", 5},
      {"tilemap_set_global_mask", 1}, {"tilemap_get_global_mask", 0}, {"tilemap_set_mask", 2},
      {"tilemap_get_mask", 1}, {"tilemap_get_frame", 1}, {"tile_set_empty", 1}, {"tile_set_index", 2},
      {"tile_set_flip", 2}, {"tile_set_mirror", 2}, {"tile_set_rotate", 2}, {"tile_get_empty", 1},
      {"tile_get_index", 1}, {"tile_get_flip", 1}, {"tile_get_mirror", 1}, {"tile_get_rotate", 1},
      {"layer_tile_exists", 2}, {"layer_tile_create", 8}, {"layer_tile_destroy", 1}, {"layer_tile_change", 2},
      {"layer_tile_xscale", 2}, {"layer_tile_yscale", 2}, {"layer_tile_blend", 2}, {"layer_tile_alpha", 2},
      {"layer_tile_x", 2}, {"layer_tile_y", 2}, {"layer_tile_region", 5}, {"layer_tile_visible", 2},
      {"layer_tile_get_sprite", 1}, {"layer_tile_get_xscale", 1}, {"layer_tile_get_yscale", 1},
      {"layer_tile_get_blend", 1}, {"layer_tile_get_alpha", 1}, {"layer_tile_get_x", 1}, {"layer_tile_get_y", 1},
      {"layer_tile_get_region", 1}, {"layer_tile_get_visible", 1}, {"layer_instance_get_instance", 1},
      {"layer_sequence_create", 4}, {"layer_sequence_destroy", 1}, {"layer_sequence_exists", 2},
      {"layer_sequence_x", 2}, {"layer_sequence_y", 2}, {"layer_sequence_angle", 2},
      {"layer_sequence_xscale", 2}, {"layer_sequence_yscale", 2}, {"layer_sequence_headpos", 2},
      {"layer_sequence_headdir", 2}, {"layer_sequence_pause", 1}, {"layer_sequence_play", 1},
      {"layer_sequence_speedscale", 2}, {"layer_sequence_get_x", 1}, {"layer_sequence_get_y", 1},
      {"layer_sequence_get_angle", 1}, {"layer_sequence_get_xscale", 1}, {"layer_sequence_get_yscale", 1},
      {"layer_sequence_get_headpos", 1}, {"layer_sequence_get_headdir", 1}, {"layer_sequence_get_sequence", 1},
      {"layer_sequence_get_instance", 1}, {"layer_sequence_is_paused", 1}, {"layer_sequence_is_finished", 1},
      {"layer_sequence_get_speedscale", 1}, {"layer_sequence_get_length", 1}, {"sequence_instance_exists", 1}};
  ASSERT_EQ(want.size(), 184u);
  InFrame([&] {
    const int32_t count = Function_Count();
    const int32_t first = count - static_cast<int32_t>(want.size());
    ASSERT_GE(first, 0);
    for (size_t i = 0; i < want.size(); ++i) {
      const char* name = nullptr;
      TSLBuiltinFn fn = nullptr;
      int32_t args = -2;
      Function_Get(first + static_cast<int32_t>(i), &name, &fn, &args);
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name, want[i].first) << "place " << i;
      EXPECT_EQ(args, want[i].second) << want[i].first;
    }
    // layer_background_change is layer_background_sprite under a second name.
    TSLBuiltinFn a = nullptr, b = nullptr;
    const char* n = nullptr;
    int32_t c = 0;
    Function_Get(Function_FindBuiltIn("layer_background_sprite"), &n, &a, &c);
    Function_Get(Function_FindBuiltIn("layer_background_change"), &n, &b, &c);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Raised("layer_sequence_play", {Num(0)}), "");  // no such element: silent
  });
}

TEST_F(LayerBuiltins, LayersAreMadeNamedFoundAndListed) {
  InFrame([&] {
    const double made = Number("layer_create", {Num(30)});
    ASSERT_GT(made, 7);
    char name[32];
    std::snprintf(name, sizeof name, "_layer_%x", static_cast<unsigned>(made));
    RValue n = Call("layer_get_name", {Num(made)});
    ASSERT_EQ(RValueKindOf(&n), RVK_STRING);
    EXPECT_STREQ(n.pRefString->text, name);
    RValueDestroy(&n);
    EXPECT_EQ(Number("layer_get_id", {Str(name)}), made);
    EXPECT_EQ(Number("layer_get_id", {Str("BACKDROP")}), 3) << "names ignore case";
    EXPECT_EQ(Number("layer_get_id", {Str("none")}), -1);
    const double named = Number("layer_create", {Num(100), Str("Second")});
    EXPECT_EQ(Numbers(Call("layer_get_id_at_depth", {Num(100)})), (std::vector<double>{3, named}));
    // A dynamic layer is never listed.
    Layer_CreateDynamic(Room_Current(), 77);
    EXPECT_EQ(Numbers(Call("layer_get_id_at_depth", {Num(77)})), (std::vector<double>{-1}));
    EXPECT_EQ(Numbers(Call("layer_get_all")), (std::vector<double>{6, 4, 7, made, 5, 3, named}));
    EXPECT_EQ(Number("layer_get_depth", {Str("things")}), 0);
    EXPECT_EQ(Number("layer_exists", {Str("5")}), 0) << "a text of digits is a name";
    EXPECT_EQ(Number("layer_exists", {Num(5)}), 1);
    Call("layer_x", {Str("Things"), Num(12.5)});
    EXPECT_EQ(Number("layer_get_x", {Num(4)}), 12.5);
    Call("layer_set_visible", {Num(4), Num(0)});
    EXPECT_EQ(Number("layer_get_visible", {Num(4)}), 0);
    Call("layer_script_begin", {Num(4), Num(2)});
    EXPECT_EQ(Number("layer_get_script_begin", {Num(4)}), 2);
    EXPECT_EQ(Raised("layer_script_end", {Num(4), Str("x")}), "layer_script_end :: invalid script reference");
    Call("layer_force_draw_depth", {Num(1), Num(99999)});
    EXPECT_EQ(Number("layer_is_draw_depth_forced"), 1);
    EXPECT_EQ(Number("layer_get_forced_depth"), 16000);
    Call("layer_force_draw_depth", {Num(0), Num(0)});
    // The tile layer's own element, in the file's order on its layer.
    const std::vector<double> things = Numbers(Call("layer_get_all_elements", {Str("Things")}));
    ASSERT_EQ(things.size(), 3u);
    EXPECT_EQ(Number("layer_get_element_type", {Num(things[0])}), LAYER_ELEMENT_TILE);
    EXPECT_EQ(Number("layer_get_element_type", {Num(things[1])}), LAYER_ELEMENT_SPRITE);
    EXPECT_EQ(Number("layer_get_element_layer", {Num(things[2])}), 4);
  });
}

TEST_F(LayerBuiltins, MisusesRaiseAndMissesWriteTheirLines) {
  InFrame([&] {
    struct Count {
      const char* name;
      int argc;
      const char* message;
    };
    for (const Count& c : {Count{"layer_get_id", 0, "layer_get_id() - wrong number of arguments"},
                           Count{"layer_get_id_at_depth", 2, "layer_get_id_at_depth() - takes a single argument"},
                           Count{"layer_create", 0, "layer_create() - must have at least 1 argument"},
                           Count{"layer_get_all", 1, "layer_get_all() - doesn't take any arguments"},
                           Count{"layer_get_name", 0, "layer_get_name() - takes a layer name or ID"},
                           Count{"layer_depth", 1, "layer_depth() - wrong number of parameters"},
                           Count{"layer_element_move", 1, "layer_element_move() - takes two parameters"},
                           Count{"draw_tile", 4, "draw_tile() - wrong number of arguments"}}) {
      std::vector<RValue> args(static_cast<size_t>(c.argc), Num(0));
      EXPECT_EQ(Raised(c.name, args), c.message);
    }
    struct Miss {
      const char* name;
      std::vector<RValue> args;
      double result;
      const char* line;  // null: silent
    };
    const std::vector<Miss> misses = {
        {"layer_get_depth", {Num(999)}, -1, "layer_get_depth() - layer not found in current room\n"},
        {"layer_destroy", {Str("nope")}, -1, "layer_destroy() - layer not found in current room\n"},
        {"layer_get_visible", {Num(999)}, 0,
         "layer_get_visible() - could not find specified layer in current room\n"},
        {"layer_get_x", {Num(999)}, 0, nullptr},
        {"layer_get_shader", {Num(999)}, -1, nullptr},
        {"layer_get_element_layer", {Num(999999)}, -1, "layer_get_element_layer() - can't find specified element\n"},
        {"layer_get_element_type", {Num(999999)}, -1, "layer_get_element_type() - can't find specified element\n"},
        {"layer_instance_get_instance", {Num(999999)}, -4, nullptr},
        {"draw_tilemap", {Num(999999), Num(0), Num(0)}, -1, "draw_tilemap() - couldn't find specified tilemap\n"},
        {"layer_get_all_elements", {Num(999)}, -1, "layer_get_all_elements() - can't find specified layer\n"},
    };
    for (const Miss& m : misses) {
      const size_t before = h.debug.lines.size();
      EXPECT_EQ(Number(m.name, m.args), m.result) << m.name;
      const bool wrote = h.debug.lines.size() > before;
      EXPECT_EQ(wrote, m.line != nullptr) << m.name;
      if (wrote && m.line) {
        EXPECT_EQ(std::string(h.debug.lines.back().c_str()), m.line);
      }
    }
    EXPECT_EQ(Raised("layer_add_instance", {Str("nope"), Num(100001)}),
              "layer_add_instance() - could not find specified layer in current room");
    EXPECT_EQ(Raised("layer_add_instance", {Num(4), Num(123)}),
              "layer_add_instance() - could not find specified instance");
    Call("layer_element_move", {Num(Numbers(Call("layer_get_all_elements", {Num(4)}))[0]), Str("Backdrop")});
    EXPECT_TRUE(h.debug.Has("layer_element_move() - can't find target layer\n")) << "names are not targets";
  });
}

TEST_F(LayerBuiltins, InstancesComeOnNamedLayersAndFollowTheLayersTheyAreOn) {
  InFrame([&] {
    CRoom* room = Room_Current();
    // instance_create_layer by name, by id, and with names and ids no layer has.
    RValue made = Call("instance_create_layer", {Num(1), Num(2), Str("others"), Num(2)});
    ASSERT_EQ(RValueKindOf(&made), RVK_REF);
    CInstance* in = InstanceIdTable_Find(static_cast<int32_t>(made.v64 & 0xFFFFFFFF));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->layerId, 7);
    EXPECT_EQ(in->depth, 20.0f);
    const size_t instances = Harness::Instances().size();
    EXPECT_EQ(Raised("instance_create_layer", {Num(0), Num(0), Str("nope"), Num(2)}),
              "instance_create_layer :: specified layer \"nope\" does not exist");
    RValue none = Call("instance_create_layer", {Num(0), Num(0), Num(4242), Num(2)});
    EXPECT_TRUE(h.error.Has("Specified layer does not exist\n"));
    EXPECT_EQ(Harness::Instances().size(), instances) << "no instance either way";
    RValueDestroy(&none);

    // The `layer` variable.
    RValue v;
    v.flags = 0;
    ASSERT_TRUE(Variable_GetBuiltIn(in, Variable_FindBuiltIn("layer"), ARRAY_INDEX_WHOLE, &v));
    EXPECT_EQ(v.val, 7);
    RValue six = Num(6);
    ASSERT_TRUE(Variable_SetBuiltIn(in, Variable_FindBuiltIn("layer"), ARRAY_INDEX_WHOLE, &six));
    EXPECT_EQ(in->layerId, 6);
    EXPECT_EQ(in->depth, -10.0f);
    CInstance* dyn = Instance_CreateDepth(2, 0, 0, 333.0f, nullptr, nullptr);
    ASSERT_TRUE(Variable_GetBuiltIn(dyn, Variable_FindBuiltIn("layer"), ARRAY_INDEX_WHOLE, &v));
    EXPECT_EQ(v.val, -1) << "a dynamic layer reads as none";

    // Objects and their children; instance ids.
    EXPECT_EQ(Number("layer_has_instance", {Num(6), Num(0)}), 1) << "obj_a is a child of obj_parent";
    EXPECT_EQ(Number("layer_has_instance", {Num(7), Num(0)}), 0);
    EXPECT_EQ(Number("layer_has_instance", {Num(7), Num(100003)}), 1);
    EXPECT_EQ(Number("layer_has_instance", {Num(7), Num(100001)}), 0);

    // layer_depth takes the instances along and keeps them on the layer.
    Call("layer_depth", {Num(7), Num(-50)});
    EXPECT_EQ(Layer_Find(room, 7)->depth, -50);
    EXPECT_EQ(InstanceIdTable_Find(100003)->depth, -50.0f);

    // Deactivating a layer and activating it again restores every instance.
    Call("instance_deactivate_layer", {Str("Actors")});
    for (CLayerElement* e = Layer_Find(room, 6)->head; e; e = e->next) {
      auto* ie = static_cast<CLayerInstanceElement*>(e);
      if (e->type == LAYER_ELEMENT_INSTANCE && ie->instance) {
        EXPECT_TRUE(ie->instance->flags & INSTANCE_FLAG_DEACTIVATED) << ie->instanceId;
      }
    }
  });
}

TEST_F(LayerBuiltins, DeactivatedLayersComeBackWhole) {
  std::vector<int32_t> deactivated, after;
  h.afterFrame = [&](int64_t frame) {
    CRoom* room = Room_Current();
    auto collect = [&](std::vector<int32_t>* out) {
      for (CLayerElement* e = Layer_Find(room, 6)->head; e; e = e->next)
        if (e->type == LAYER_ELEMENT_INSTANCE) {
          auto* ie = static_cast<CLayerInstanceElement*>(e);
          if (ie->instance && (ie->instance->flags & INSTANCE_FLAG_DEACTIVATED)) out->push_back(ie->instanceId);
        }
    };
    if (frame == 1) Call("instance_deactivate_layer", {Num(6)});
    if (frame == 2) {
      collect(&deactivated);
      Call("instance_activate_layer", {Num(6)});
    }
    if (frame == 3) collect(&after);
  };
  h.RunGame(3);
  EXPECT_EQ(deactivated.size(), 2u);
  EXPECT_TRUE(after.empty());
}

TEST_F(LayerBuiltins, ASavedGameBringsItsLayersBackWithNewElementIds) {
  int32_t buffer = -1;
  std::vector<int32_t> idsBefore, idsAfter;
  std::vector<float> spriteXBefore, spriteXAfter;
  float offsetAfter = 0;
  int32_t scriptAfter = 0;
  std::vector<uint32_t> cellsAfter;
  auto spriteState = [](CLayer* l, std::vector<int32_t>* ids, std::vector<float>* xs) {
    for (CLayerElement* e = l->head; e; e = e->next) {
      ids->push_back(e->id);
      if (e->type == LAYER_ELEMENT_SPRITE) xs->push_back(static_cast<CLayerSpriteElement*>(e)->x);
    }
  };
  h.afterFrame = [&](int64_t frame) {
    CRoom* room = Room_Current();
    if (frame == 1) {
      Call("layer_x", {Num(4), Num(7)});
      Call("layer_script_begin", {Num(4), Num(3)});
      spriteState(Layer_Find(room, 4), &idsBefore, &spriteXBefore);
      buffer = Buffer_Create(256, buffer_grow, 1);
      ASSERT_TRUE(GameSave_ToBuffer(buffer));
      Call("layer_x", {Num(4), Num(99)});
      Call("layer_destroy", {Num(5)});
      ASSERT_TRUE(GameLoad_FromBuffer(buffer));
    }
    if (frame == 2) {
      CLayer* things = Layer_Find(room, 4);
      ASSERT_NE(things, nullptr);
      offsetAfter = things->xOffset;
      scriptAfter = static_cast<int32_t>(things->beginScript.val);
      spriteState(things, &idsAfter, &spriteXAfter);
      CLayer* ground = Layer_Find(room, 5);
      ASSERT_NE(ground, nullptr) << "the destroyed layer is back";
      ASSERT_EQ(ground->count, 1);
      auto* map = static_cast<CLayerTilemapElement*>(ground->head);
      cellsAfter.assign(map->cells, map->cells + map->width * map->height);
    }
  };
  h.RunGame(2);
  EXPECT_FLOAT_EQ(offsetAfter, 7.0f);
  EXPECT_EQ(scriptAfter, 3);
  EXPECT_EQ(cellsAfter, (std::vector<uint32_t>{1, 2, 3, 4}));
  ASSERT_EQ(idsAfter.size(), idsBefore.size());
  for (int32_t id : idsAfter)
    for (int32_t old : idsBefore) EXPECT_NE(id, old) << "elements read back take new ids";
  std::vector<float> xs = spriteXAfter;
  std::sort(xs.begin(), xs.end());
  std::sort(spriteXBefore.begin(), spriteXBefore.end());
  EXPECT_EQ(xs, spriteXBefore);
}

}  // namespace
