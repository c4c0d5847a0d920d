// The element built-ins over writer-built rooms: background, sprite, legacy tile and tilemap
// elements, tile cell words, pixel lookups at the map's edges, writes into a room reached as the
// layer target, and a sprite element's own animation in the running room.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_list.h"
#include "engine/runner/rooms/run_state.h"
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

// spr_four: four frames, one frame per game frame. Tilemaps use tile set 1: 16 x 8 tiles, 10 of them.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "elements", "room_order": ["room_a", "room_b"]},
  "code": [], "variables": {"list": []}, "functions": [],
  "page_entries": [{"w": 8, "h": 8}],
  "sprites": [{"name": "spr_four", "width": 8, "height": 8, "origin": [0, 0], "collision": 0,
               "speed": 1, "speed_type": 1, "frames": [0, 0, 0, 0]}],
  "objects": [],
  "rooms": [
    {"name": "room_a",
     "layers": [
       {"name": "Back", "id": 1, "type": "background", "depth": 100, "background": {"sprite": 0}},
       {"name": "Stuff", "id": 2, "type": "assets", "depth": 0,
        "assets": {"sprites": [{"name": "Walker", "sprite": 0, "image_speed": 0.5}]}},
       {"name": "Ground", "id": 3, "type": "tiles", "depth": 50, "x": 0,
        "tiles": {"tileset": 1, "width": 4, "height": 3, "cells": [1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3]}},
       {"name": "Empty", "id": 4, "type": "assets", "depth": 10, "assets": {}}]},
    {"name": "room_b",
     "layers": [{"name": "Ground", "id": 5, "type": "tiles", "depth": 50,
                 "tiles": {"tileset": 1, "width": 2, "height": 1, "cells": [7, 7]}}]}
  ]
})";

bool TilesetInfo(int32_t tileset, int32_t* w, int32_t* h, int32_t* count) {
  if (tileset != 1) return false;
  *w = 16;
  *h = 8;
  *count = 10;
  return true;
}
const LayerTilesetSeam kTilesets{TilesetInfo, nullptr, nullptr};

double N(const char* name, std::vector<RValue> args = {}) {
  RValue r = Call(name, std::move(args));
  const double v = r.val;
  RValueDestroy(&r);
  return v;
}

class ElementBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
    g_LayerTilesetSeam = &kTilesets;
  }
  void TearDown() override { g_LayerTilesetSeam = nullptr; }
  void InFrame(const std::function<void()>& body) {
    bool ran = false;
    h.afterFrame = [&](int64_t frame) {
      if (frame != 1) return;
      ran = true;
      body();
    };
    h.RunGame(1);
    EXPECT_TRUE(ran);
  }
  Harness h;
};

TEST_F(ElementBuiltins, ReadersOfMissingElementsGiveTheirOwnDefaults) {
  InFrame([&] {
    struct Case {
      const char* name;
      double missing;
    };
    const Case cases[] = {
        {"layer_background_get_visible", 1}, {"layer_background_get_sprite", -1},
        {"layer_background_get_htiled", 0},  {"layer_background_get_vtiled", 0},
        {"layer_background_get_xscale", 1},  {"layer_background_get_yscale", 1},
        {"layer_background_get_stretch", 0}, {"layer_background_get_blend", 0},
        {"layer_background_get_alpha", 0},   {"layer_background_get_index", -1},
        {"layer_background_get_speed", 0},   {"layer_sprite_get_sprite", -1},
        {"layer_sprite_get_index", -1},      {"layer_sprite_get_speed", 0},
        {"layer_sprite_get_xscale", 1},      {"layer_sprite_get_yscale", 1},
        {"layer_sprite_get_angle", 0},       {"layer_sprite_get_blend", 0},
        {"layer_sprite_get_alpha", 0},       {"layer_sprite_get_x", 0},
        {"layer_sprite_get_y", 0},           {"layer_tile_get_sprite", -1},
        {"layer_tile_get_visible", 0},       {"layer_tile_get_x", 0},
        {"layer_tile_get_y", 0},             {"layer_tile_get_xscale", 1},
        {"layer_tile_get_yscale", 1},        {"layer_tile_get_blend", 0},
        {"layer_tile_get_alpha", 0},         {"layer_tile_get_region", -1},
        {"tilemap_get_x", -1},               {"tilemap_get_width", -1},
        {"tilemap_get_tileset", -1},         {"tilemap_get_tile_width", -1},
        {"tilemap_get_frame", -1},           {"tilemap_get_mask", -1},
    };
    for (const Case& c : cases) {
      const size_t lines = h.debug.lines.size();
      EXPECT_EQ(N(c.name, {Num(987654)}), c.missing) << c.name;
      const bool noted = h.debug.lines.size() > lines;
      const bool wantNote = std::string(c.name) == "tilemap_get_frame" || std::string(c.name) == "tilemap_get_mask";
      EXPECT_EQ(noted, wantNote) << c.name;
    }
    // A wrong count raises with the built-in's own name, quoted for the legacy tile fields.
    EXPECT_EQ(Raised("layer_background_get_visible", {}), "layer_background_get_visible() - wrong number of arguments");
    EXPECT_EQ(Raised("layer_background_change", {Num(1)}), "layer_background_change() - wrong number of arguments");
    EXPECT_EQ(Raised("layer_tile_x", {Num(1)}), "\"layer_tile_x\"() - wrong number of arguments");
    EXPECT_EQ(Raised("layer_tile_region", {Num(1)}), "layer_tile_region() - wrong number of arguments");
    EXPECT_EQ(Raised("layer_tile_exists", {Num(1), Num(2), Num(3)}), "layer_tile_exists() - takes one or two parameters");
    EXPECT_EQ(Raised("tile_get_index", {}), "tilemap_tile_get_index() - wrong number of arguments");
    EXPECT_EQ(Raised("tilemap_set", {Num(1)}), "tilemap_set() - wrong number of arguments\n");
    EXPECT_EQ(Raised("tilemap_set_width", {Num(1)}), "tilemap_set_width() - wrong number of arguments");
    try {
      RValue r = Call("layer_sprite_index", {Num(1)});
      ADD_FAILURE() << "no error";
      RValueDestroy(&r);
    } catch (const KXTSLException&) {
    }
  });
}

TEST_F(ElementBuiltins, BackgroundsAreMadeChangedAndFound) {
  InFrame([&] {
    const double fromFile = N("layer_background_get_id", {Str("back")});
    ASSERT_GE(fromFile, 0);
    EXPECT_EQ(N("layer_background_exists", {Num(1), Num(fromFile)}), 1);
    const double made = N("layer_background_create", {Str("Empty"), Num(0)});
    ASSERT_GE(made, 0);
    EXPECT_EQ(N("layer_background_get_id", {Str("Empty")}), -1) << "made elements carry no name";
    EXPECT_EQ(N("layer_background_get_blend", {Num(made)}), 4294967295.0);
    Call("layer_background_index", {Num(made), Num(-1)});
    EXPECT_EQ(N("layer_background_get_index", {Num(made)}), 3) << "wrapped to the four frames";
    Call("layer_background_index", {Num(made), Num(4.5)});
    EXPECT_EQ(N("layer_background_get_index", {Num(made)}), 0.5);
    Call("layer_background_change", {Num(made), Num(42)});
    EXPECT_EQ(N("layer_background_get_sprite", {Num(made)}), 42);
    EXPECT_EQ(N("layer_background_get_index", {Num(made)}), 0.5) << "the frame is kept";
    Call("layer_background_index", {Num(made), Num(-1)});
    EXPECT_EQ(N("layer_background_get_index", {Num(made)}), -1) << "no such sprite: stored as given";
    Call("layer_background_visible", {Num(made), Num(0.5)});
    EXPECT_EQ(N("layer_background_get_visible", {Num(made)}), 0);
    Call("layer_background_htiled", {Num(made), Num(1)});
    Call("layer_background_alpha", {Num(made), Num(3)});
    EXPECT_EQ(N("layer_background_get_htiled", {Num(made)}), 1);
    EXPECT_EQ(N("layer_background_get_alpha", {Num(made)}), 3) << "not clamped";
    EXPECT_EQ(Raised("layer_background_create", {Str("nope"), Num(0)}),
              "layer_background_create() - could not find specified layer in current room");
    // Any kind goes through the background destroy.
    const double sprite = N("layer_sprite_create", {Num(4), Num(1), Num(2), Num(0)});
    Call("layer_background_destroy", {Num(sprite)});
    EXPECT_EQ(N("layer_sprite_exists", {Num(4), Num(sprite)}), 0);
  });
}

TEST_F(ElementBuiltins, SpritesAndLegacyTilesAreMadeChangedAndFound) {
  InFrame([&] {
    const double walker = N("layer_sprite_get_id", {Str("Stuff"), Str("WALKER")});
    ASSERT_GE(walker, 0);
    EXPECT_EQ(N("layer_sprite_get_speed", {Num(walker)}), 0.5);
    const double s = N("layer_sprite_create", {Str("Stuff"), Num(10), Num(20), Num(7)});
    EXPECT_EQ(N("layer_sprite_get_x", {Num(s)}), 10);
    EXPECT_EQ(N("layer_sprite_get_y", {Num(s)}), 20);
    EXPECT_EQ(N("layer_sprite_get_sprite", {Num(s)}), 7);
    EXPECT_EQ(N("layer_sprite_get_blend", {Num(s)}), 4294967295.0);
    EXPECT_EQ(N("layer_sprite_index", {Num(s), Num(5.5)}), 0) << "the result stays 0";
    EXPECT_EQ(N("layer_sprite_get_index", {Num(s)}), 5.5);
    Call("layer_sprite_blend", {Num(s), Num(4294967295.0)});
    EXPECT_EQ(N("layer_sprite_get_blend", {Num(s)}), 4294967295.0);
    Call("layer_sprite_angle", {Num(s), Num(90)});
    EXPECT_EQ(N("layer_sprite_get_angle", {Num(s)}), 90);
    EXPECT_EQ(Raised("layer_sprite_create", {Str("nope"), Num(0), Num(0), Num(0)}),
              "layer_sprite_create() - could not find specified layer in current room\n");

    EXPECT_EQ(N("layer_tile_create", {Str("nope"), Num(0), Num(0), Num(0), Num(0), Num(0), Num(8), Num(8)}), -1);
    EXPECT_TRUE(h.debug.Has("layer_tile_create() - could not find specified layer in current room\n"));
    const double t = N("layer_tile_create", {Num(4), Num(3), Num(4), Num(0), Num(1), Num(2), Num(8), Num(9)});
    ASSERT_GE(t, 0);
    EXPECT_EQ(N("layer_tile_get_visible", {Num(t)}), 1);
    EXPECT_EQ(N("layer_tile_get_blend", {Num(t)}), 4294967295.0);
    Call("layer_tile_visible", {Num(t), Num(0)});
    EXPECT_EQ(N("layer_tile_get_visible", {Num(t)}), 0);
    Call("layer_tile_visible", {Num(t), Num(0.3)});
    EXPECT_EQ(N("layer_tile_get_visible", {Num(t)}), 1);
    Call("layer_tile_region", {Num(t), Num(16), Num(32), Num(8), Num(8)});
    RValue region = Call("layer_tile_get_region", {Num(t)});
    ASSERT_EQ(RValueKindOf(&region), RVK_ARRAY);
    std::vector<double> r;
    for (int32_t i = 0; i < region.pArray->length; ++i) r.push_back(region.pArray->items[i].val);
    RValueDestroy(&region);
    EXPECT_EQ(r, (std::vector<double>{16, 32, 8, 8}));
    EXPECT_EQ(N("layer_tile_exists", {Num(s)}), 1) << "one argument: any kind";
    EXPECT_EQ(N("layer_tile_exists", {Num(4), Num(s)}), 0);
    EXPECT_EQ(N("layer_tile_exists", {Num(4), Num(t)}), 1);
  });
}

TEST_F(ElementBuiltins, TileWordsKeepEveryBitTheyDoNotName) {
  InFrame([&] {
    struct Case {
      const char* name;
      std::vector<double> args;
      double want;
    };
    const double all = static_cast<double>(0x70000005u);  // mirror, flip, rotate, index 5
    const std::vector<Case> cases = {
        {"tile_set_empty", {all}, static_cast<double>(0x70000000)},
        {"tile_get_empty", {static_cast<double>(0x70000000)}, 1},
        {"tile_get_empty", {all}, 0},
        {"tile_set_index", {all, 0x80001}, static_cast<double>(0x70080001)},
        {"tile_get_index", {static_cast<double>(0x70080001)}, 1},
        {"tile_set_flip", {0, 0.5}, 0},
        {"tile_set_flip", {0, 0.51}, static_cast<double>(0x20000000)},
        {"tile_set_mirror", {all, 0}, static_cast<double>(0x60000005)},
        {"tile_get_mirror", {all}, 1},
        {"tile_get_flip", {static_cast<double>(0x10000000)}, 0},
        {"tile_get_rotate", {all}, 1},
        {"tile_set_rotate", {static_cast<double>(0x80000001u), 1}, static_cast<double>(static_cast<int32_t>(0xC0000001u))},
    };
    for (const Case& c : cases) {
      std::vector<RValue> args;
      for (double a : c.args) args.push_back(Num(a));
      EXPECT_EQ(N(c.name, args), c.want) << c.name << " of " << c.args[0];
    }
  });
}

TEST_F(ElementBuiltins, TilemapsReadWriteResizeAndFindCellsAtTheEdges) {
  InFrame([&] {
    const double map = N("layer_tilemap_get_id", {Str("ground")});
    ASSERT_GE(map, 0);
    EXPECT_EQ(N("tilemap_get_width", {Num(map)}), 4);
    EXPECT_EQ(N("tilemap_get_tile_width", {Num(map)}), 16);
    EXPECT_EQ(N("tilemap_get", {Num(map), Num(1), Num(1)}), 6);
    EXPECT_EQ(N("tilemap_get", {Num(map), Num(4), Num(0)}), -1) << "outside";
    // A negative word: every bit stored, read back unsigned.
    const double rotated = N("tile_set_rotate", {Num(static_cast<double>(0x80000001u)), Num(1)});
    ASSERT_LT(rotated, 0);
    RValue ok = Call("tilemap_set", {Num(map), Num(rotated), Num(0), Num(0)});
    EXPECT_EQ(RValueKindOf(&ok), RVK_BOOL);
    EXPECT_EQ(ok.val, 1);
    EXPECT_EQ(N("tilemap_get", {Num(map), Num(0), Num(0)}), static_cast<double>(0xC0000001u));
    // The index test: 10 names no tile of ten, unless the mask clears that bit.
    EXPECT_EQ(N("tilemap_set", {Num(map), Num(10), Num(1), Num(0)}), 0);
    EXPECT_TRUE(h.debug.Has("tilemap_set() - tile index outside tile set size\n"));
    Call("tilemap_set_mask", {Num(map), Num(0x7FFFFFF5)});
    EXPECT_EQ(N("tilemap_set", {Num(map), Num(10), Num(1), Num(0)}), 1);
    EXPECT_EQ(N("tilemap_get", {Num(map), Num(1), Num(0)}), 10);
    EXPECT_EQ(N("tilemap_get_mask", {Num(map)}), static_cast<double>(0x7FFFFFF5));
    // Pixels: the map spans 64 x 24 from (0, 0).
    EXPECT_EQ(N("tilemap_get_cell_x_at_pixel", {Num(map), Num(0), Num(0)}), 0);
    EXPECT_EQ(N("tilemap_get_cell_x_at_pixel", {Num(map), Num(63.9), Num(0)}), 3);
    EXPECT_EQ(N("tilemap_get_cell_y_at_pixel", {Num(map), Num(0), Num(23.99)}), 2);
    EXPECT_EQ(N("tilemap_get_at_pixel", {Num(map), Num(64), Num(0)}), -1) << "at the span width";
    EXPECT_EQ(N("tilemap_get_at_pixel", {Num(map), Num(-0.01), Num(0)}), -1);
    EXPECT_EQ(N("tilemap_get_at_pixel", {Num(map), Num(17), Num(9)}), 6);
    EXPECT_EQ(N("tilemap_set_at_pixel", {Num(map), Num(9), Num(63.99), Num(23.99)}), 1);
    EXPECT_EQ(N("tilemap_get", {Num(map), Num(3), Num(2)}), 9);
    // Resizing keeps each cell where it was.
    Call("tilemap_set_width", {Num(map), Num(2)});
    Call("tilemap_set_width", {Num(map), Num(4)});
    EXPECT_EQ(N("tilemap_get", {Num(map), Num(1), Num(1)}), 6);
    EXPECT_EQ(N("tilemap_get", {Num(map), Num(3), Num(1)}), 0);
    Call("tilemap_set_height", {Num(map), Num(0)});
    EXPECT_EQ(N("tilemap_get_height", {Num(map)}), 1);
    Call("tilemap_clear", {Num(map), Num(3)});
    EXPECT_EQ(N("tilemap_get", {Num(map), Num(3), Num(0)}), 3);

    // A tilemap without cells.
    const double empty = N("layer_tilemap_create", {Num(4), Num(0), Num(0), Num(1), Num(0), Num(5)});
    ASSERT_GE(empty, 0);
    EXPECT_EQ(N("layer_tilemap_get_id", {Num(4)}), -1) << "made tilemaps carry no name";
    EXPECT_EQ(Raised("tilemap_get", {Num(empty), Num(0), Num(0)}), "tilemap_get() - tilemap element corrupted");
    EXPECT_EQ(N("tilemap_set", {Num(empty), Num(1), Num(0), Num(0)}), 0);
    EXPECT_TRUE(h.debug.Has("tilemap_set() - tilemap is 0 by 0, not setting anything\n"));
    // Sizes whose cell count does not fit are refused before anything is sized.
    EXPECT_EQ(N("layer_tilemap_create", {Num(4), Num(0), Num(0), Num(1), Num(70000), Num(70000)}), -1);
    const double noSet = N("layer_tilemap_create", {Num(4), Num(0), Num(0), Num(9), Num(2), Num(2)});
    EXPECT_EQ(Raised("tilemap_get_at_pixel", {Num(noSet), Num(0), Num(0)}),
              "tilemap_get_at_pixel() - could not find tileset for this map");
    EXPECT_EQ(N("tilemap_set", {Num(noSet), Num(500), Num(0), Num(0)}), 1) << "no tile set: no index test";
    EXPECT_EQ(N("tilemap_get_global_mask", {Num(1), Num(2)}), static_cast<double>(0x7FFFFFFF));
    Call("layer_tilemap_destroy", {Num(noSet)});
    EXPECT_EQ(N("layer_tilemap_exists", {Num(4), Num(noSet)}), 0);
  });
}

TEST_F(ElementBuiltins, AWriteIntoAnotherRoomsTilemapStaysInThatRoom) {
  uint32_t imageCell = 0;
  bool inImage = false;
  const uint32_t* imageCells = nullptr;
  double roomB = -1, roomA = -1, bFromFile = -1;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 1) {
      const int32_t b = Room_FindByName("room_b");
      Call("layer_set_target_room", {Num(b)});
      bFromFile = N("layer_tilemap_get_id", {Str("Ground")});
      CLayerElement* e = Layer_FindElement(Room_Find(b), static_cast<int32_t>(bFromFile));
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(N("tilemap_set", {Num(bFromFile), Num(3), Num(1), Num(0)}), 1);
      // The write landed in cells of the template's own, not in the data file's image.
      imageCells = static_cast<CLayerTilemapElement*>(e)->cells;
      const uint8_t* image = Data_Image();
      const auto* at = reinterpret_cast<const uint8_t*>(imageCells);
      inImage = at >= image && at < image + Data_ImageSize();
      roomB = N("tilemap_get", {Num(bFromFile), Num(1), Num(0)});
      Call("layer_reset_target_room");
      roomA = N("tilemap_get", {Num(N("layer_tilemap_get_id", {Str("Ground")})), Num(1), Num(0)});
      imageCell = imageCells[1];
      g_NewRoomCode = b;
    }
    if (frame == 2) {
      const double map = N("layer_tilemap_get_id", {Str("Ground")});
      EXPECT_EQ(N("tilemap_get", {Num(map), Num(1), Num(0)}), 3) << "the room entered shows the write";
    }
  };
  h.RunGame(2);
  EXPECT_EQ(roomB, 3);
  EXPECT_EQ(roomA, 2) << "the running room is untouched";
  EXPECT_FALSE(inImage);
  EXPECT_EQ(imageCell, 3u);
}

TEST_F(ElementBuiltins, ATargetRoomTakesNewLayersAndInstanceIdsOnly) {
  InFrame([&] {
    const int32_t b = Room_FindByName("room_b");
    Call("layer_set_target_room", {Num(b)});
    EXPECT_EQ(N("layer_get_target_room"), b);
    const double extra = N("layer_create", {Num(5), Str("Extra")});
    Call("layer_add_instance", {Str("extra"), Num(100777)});
    Call("layer_reset_target_room");
    EXPECT_EQ(N("layer_get_target_room"), -1);
    EXPECT_EQ(Layer_Find(Room_Current(), static_cast<int32_t>(extra)), nullptr) << "not in the running room";
    CLayer* l = Layer_Find(Room_Find(b), static_cast<int32_t>(extra));
    ASSERT_NE(l, nullptr);
    CLayerInstanceElement* e = Layer_FindInstanceElement(Room_Find(b), 100777);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->layer, l);
    EXPECT_EQ(e->instance, nullptr) << "bound when that room starts";
    // A target index that names no room leaves the running room as the target.
    Call("layer_set_target_room", {Num(77)});
    EXPECT_GE(N("layer_get_id", {Str("Stuff")}), 2);
    Call("layer_reset_target_room");
  });
}

TEST_F(ElementBuiltins, LayerScriptsGetTheirSelfInstanceUntilTheRoomEnds) {
  bool before = true, made = false, afterLeaving = true;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 1) {
      before = Layer_ScriptInstance() != nullptr;
      Call("layer_script_end", {Num(2), Num(-1)});
      EXPECT_EQ(Layer_ScriptInstance(), nullptr) << "-1 is no script";
      Call("layer_script_begin", {Num(2), Num(0)});
      CInstance* self = Layer_ScriptInstance();
      made = self != nullptr;
      if (self) {
        EXPECT_EQ(self->id, 0);
        EXPECT_EQ(self->x, 0.0f);
        EXPECT_EQ(self->objectIndex, Object_InternalIndex());
      }
      g_NewRoomCode = Room_FindByName("room_b");
    }
    if (frame == 2) afterLeaving = Layer_ScriptInstance() != nullptr;
  };
  h.RunGame(2);
  EXPECT_FALSE(before);
  EXPECT_TRUE(made);
  EXPECT_FALSE(afterLeaving);
}

TEST_F(ElementBuiltins, ASpriteElementAdvancesByItsOwnSpeedAndWraps) {
  std::vector<double> frames;
  h.afterFrame = [&](int64_t) {
    const double walker = N("layer_sprite_get_id", {Num(2), Str("walker")});
    frames.push_back(N("layer_sprite_get_index", {Num(walker)}));
  };
  h.RunGame(9);
  // One frame per game frame at half speed: 0.5 a step, four frames.
  ASSERT_EQ(frames.size(), 9u);
  EXPECT_EQ(frames[0], 0.5);
  EXPECT_EQ(frames[5], 3.0);
  EXPECT_EQ(frames[7], 0.0) << "wrapped at four";
}

}  // namespace
