// Backgrounds and tilesets in writer-built games: the BGND table as the loader leaves it, the
// rooms' stretched legacy backgrounds, background_width and background_height, and the records
// the loader refuses.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/builtin_variables.h"
#include "engine/core/convert.h"
#include "engine/core/rvalue.h"
#include "engine/draw/background.h"
#include "engine/runner/builtins/builtins_resource.h"
#include "engine/runner/rooms/room.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

// A 32 x 16 background and a tileset of 8 x 8 tiles with separators 1 and 2 in 3 columns: its
// image is 3 x (8 + 2) = 30 wide and 2 x (8 + 4) = 24 high. The room is 64 x 48: slot 0 stretches
// the background, slot 1 shows the tileset unstretched, slot 2 names the empty entry.
std::string Game(int major, const std::string& backgrounds) {
  return R"({
  "header": {"bytecode_version": 17, "name": "bgnd", "major_version": )" +
         std::to_string(major) + R"(, "room_order": ["room0"]},
  "code": [{"name": "step"}],
  "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj", "events": [{"type": "step", "subtype": 0, "code": "step"}]}],
  "texture_pages": [{"raw": {"width": 2, "height": 2, "texels": [0, 0, 0, 0]}}],
  "page_entries": [{"w": 32, "h": 16}, {"w": 30, "h": 24}],
  )" + (backgrounds.empty() ? std::string() : "\"backgrounds\": " + backgrounds + ",") + R"(
  "rooms": [{"name": "room0", "width": 64, "height": 48,
             "backgrounds": [{"background": 0, "stretch": true}, {"background": 2}, {"background": 1, "stretch": true}],
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]
})";
}

const char* kBackgrounds = R"([
    {"name": "bg_sky", "page_entry": 0, "tileset_version": 1},
    null,
    {"name": "ts_ground", "page_entry": 1, "tile_width": 8, "tile_height": 8, "tile_horizontal_separator": 1,
     "tile_vertical_separator": 2, "tile_columns": 3, "frame_count": 2, "tile_count": 5,
     "frame_length": 250000}])";

double BuiltIn(const char* name, int32_t slot) {
  const int32_t id = Variable_FindBuiltIn(name);
  EXPECT_GE(id, 0) << name;
  RValue v;
  RValueFromReal(&v, -1);
  if (id < 0 || !Variable_GetBuiltIn(nullptr, id, slot, &v)) return -999;
  return RValueToReal(&v);
}

TEST(BackgroundGames, TilesetsLoadAndLegacyBackgroundsStretch) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(2, kBackgrounds), &error)) << error;
  bool checked = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || checked) return;
    checked = true;
    ASSERT_EQ(Background_Count(), 3);
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    EXPECT_STREQ(Background_GetName(3), "<undefined>");
    EXPECT_STREQ(Background_GetName(2), "ts_ground");
    EXPECT_EQ(Background_FindByName("ts_ground"), 2);
    EXPECT_EQ(Background_FindByName("TS_GROUND"), -1);
    int32_t kind = -1;
    EXPECT_EQ(Asset_FindByName("bg_sky", &kind), 0);
    EXPECT_EQ(kind, ASSET_TILESET);

    const CBackground* sky = Background_Get(0);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->GetWidth(), 32);
    EXPECT_EQ(sky->GetHeight(), 16);
    EXPECT_FALSE(sky->IsTileset());
    const CBackground* ts = Background_Get(2);
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(ts->GetWidth(), 30);
    EXPECT_EQ(ts->tile_width, 8);
    EXPECT_EQ(ts->tile_height, 8);
    EXPECT_EQ(ts->tile_horizontal_separator, 1);
    EXPECT_EQ(ts->tile_vertical_separator, 2);
    EXPECT_EQ(ts->tile_columns, 3);
    EXPECT_EQ(ts->frame_count, 2);
    EXPECT_EQ(ts->tile_count, 5);
    EXPECT_EQ(ts->frameLength / 1000, 250);
    EXPECT_EQ(ts->FrameTile(4, 1), 4u);  // the writer's table: tile t shows image tile t
    EXPECT_EQ(ts->FrameTile(5, 0), 0u);  // past the table
    EXPECT_EQ(ts->GetTexture().entry, ts->pageEntry);

    const CRoom* room = Room_Current();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->backgrounds[0].xscale, 2.0f);  // 64 / 32
    EXPECT_EQ(room->backgrounds[0].yscale, 3.0f);  // 48 / 16
    EXPECT_EQ(room->backgrounds[1].xscale, 1.0f);
    EXPECT_EQ(room->backgrounds[2].xscale, 1.0f);  // no background there to stretch to
    EXPECT_EQ(BuiltIn("background_width", 0), 32.0);
    EXPECT_EQ(BuiltIn("background_height", 0), 16.0);
    EXPECT_EQ(BuiltIn("background_width", 1), 30.0);
    EXPECT_EQ(BuiltIn("background_height", 1), 24.0);
    EXPECT_EQ(BuiltIn("background_width", 2), 0.0);
  };
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_TRUE(checked);
  EXPECT_EQ(Background_Count(), 0);  // the game's end freed the table
}

TEST(BackgroundGames, OlderDataReadsNoTileLayout) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(1, kBackgrounds), &error)) << error;
  bool checked = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || checked) return;
    checked = true;
    const CBackground* ts = Background_Get(2);
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(ts->GetWidth(), 30);
    EXPECT_EQ(ts->tile_width, 0);
    EXPECT_EQ(ts->tile_columns, 0);
    EXPECT_EQ(ts->tile_count, 0);
    EXPECT_EQ(ts->frameTable, nullptr);
  };
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_TRUE(checked);
}

// A file without BGND has no backgrounds, whatever a file read before had.
TEST(BackgroundGames, AFileWithoutTheChunkHasNone) {
  Background_Add(new CBackground(), "stale");
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(2, ""), &error)) << error;
  int32_t count = -1;
  float xscale = 0;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || count >= 0) return;
    count = Background_Count();
    xscale = Room_Current()->backgrounds[0].xscale;
  };
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(xscale, 1.0f);
}

TEST(BackgroundGames, BrokenTilesetsAreRefusedAtLoad) {
  struct Case {
    const char* what;
    const char* record;
    const char* reason;
  };
  const Case cases[] = {
      {"no columns", R"({"name": "t", "tile_width": 8, "tile_height": 8, "tile_columns": 0, "tile_count": 1})",
       "the tileset has no columns"},
      {"no tile width", R"({"name": "t", "tile_width": 0, "tile_height": 8, "tile_columns": 1, "tile_count": 1})",
       "the tiles have no size"},
      {"no tile height", R"({"name": "t", "tile_width": 8, "tile_height": 0, "tile_columns": 1, "tile_count": 1})",
       "the tiles have no size"},
      {"short frame table",
       R"({"name": "t", "tile_width": 8, "tile_height": 8, "tile_columns": 1, "tile_count": 1000, "frames": [0]})",
       "the frame table lies outside the chunk"},
      {"count past 31 bits",
       R"({"name": "t", "tile_width": 8, "tile_height": 8, "tile_columns": 1, "tile_count": 4294967295, "frames": []})",
       "a tile field is out of range"},
  };
  for (const Case& c : cases) {
    Harness h;
    std::string error;
    ASSERT_TRUE(h.Build(Game(2, std::string("[") + c.record + "]"), &error)) << c.what << ": " << error;
    bool ran = false;
    h.behaviour = [&](int32_t, KXObjectBase*, KXObjectBase*) { ran = true; };
    EXPECT_NE(h.RunGame(1), 0) << c.what;
    EXPECT_FALSE(ran) << c.what;
    std::string lines;
    for (const std::string& l : h.error.Lines()) lines += l;
    EXPECT_NE(lines.find(std::string("chunk BGND: background 0: ") + c.reason), std::string::npos)
        << c.what << ": " << lines;
    EXPECT_EQ(Background_Count(), 0) << c.what;
  }
}

}  // namespace
