// Tilemaps and tiles drawn on the OpenGL back end and read back: a 2 x 2 tile of four colours,
// mirrored, flipped and rotated, from a page that holds the tileset whole (drawn straight into
// the batch) and from a trimmed one (drawn tile by tile); and tileset_get_uvs of the trimmed one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/exception.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/var_names.h"
#include "engine/draw/background.h"
#include "engine/draw/tilemap.h"
#include "engine/draw/tileset_builtins.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "tests/draw/draw_calls.h"
#include "tests/draw/gl_picture.h"
#include "tools/harness/harness.h"

namespace {

using drawtest::Call;
using drawtest::Num;
using vnharness::Harness;

// The page, 4 x 2: image tile 0 black, image tile 1 red, green over blue, white. Entry 0 holds
// it whole; entry 1 is trimmed of the black first column (target x 1).
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "gltiles", "display_name": "Tiles", "room_order": ["room0"],
             "window_width": 8, "window_height": 8},
  "code": [{"name": "step"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj", "events": [{"type": "draw", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room0", "width": 8, "height": 8, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}],
  "texture_pages": [{"raw": {"width": 4, "height": 2, "texels": [
      4278190080, 4278190080, 4278190335, 4278255360,
      4278190080, 4278190080, 4294901760, 4294967295]}}],
  "page_entries": [{"x": 0, "y": 0, "w": 4, "h": 2},
                   {"x": 1, "y": 0, "w": 3, "h": 2, "target_x": 1, "frame_w": 4, "frame_h": 2}],
  "backgrounds": [
    {"name": "ts_whole", "page_entry": 0, "tile_width": 2, "tile_height": 2, "tile_columns": 2, "tile_count": 2},
    {"name": "ts_trimmed", "page_entry": 1, "tile_width": 2, "tile_height": 2, "tile_columns": 2, "tile_count": 2}]
})";

using drawtest::Picture;

TEST(GlTilemaps, CellBitsReadBackExactlyOnBothPaths) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  // Plain, mirrored, flipped, rotated.
  std::vector<uint32_t> cells{1, 1 | TILE_MIRROR, 1 | TILE_FLIP, 1 | TILE_ROTATE};
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    g_RenderStateManager.SetSamplerState(0, SS_MAGFILTER, 0);
    g_RenderStateManager.SetSamplerState(0, SS_MINFILTER, 0);
    Call("draw_clear", {Num(0x000000)});
    Call("draw_set_colour", {Num(0xFFFFFF)});
    const TileCullRect view{0, 0, 8, 8};
    for (int32_t ts = 0; ts < 2; ++ts) {
      TilemapElementData e;
      e.tileset = ts;
      e.width = 4;
      e.height = 1;
      e.cells = cells.data();
      DrawTilemap(view, nullptr, e, 0, static_cast<float>(2 * ts), 0);
      DrawTile(view, ts, 1 | TILE_ROTATE | TILE_MIRROR, 0, static_cast<float>(4 * ts), 4, 0);
      DrawTile(view, ts, 1 | TILE_MIRROR | TILE_FLIP, 0, static_cast<float>(4 * ts + 2), 4, 0);
    }
    VertexBuilder_Flush();
  };
  std::vector<uint8_t> screen;
  int32_t w = 0, hgt = 0;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 2) {
      ASSERT_TRUE(Harness::CaptureScreenTarget(&screen, &w, &hgt));
    }
  };
  EXPECT_EQ(h.RunGame(2), 0);
  ASSERT_EQ(w, 8);
  ASSERT_EQ(hgt, 8);
  EXPECT_EQ(Picture(screen, w, hgt),
            "RGGRBWBR\n"   // whole page: plain, mirrored, flipped, rotated
            "BWWBRGWG\n"
            "RGGRBWBR\n"   // trimmed page, drawn through part drawing
            "BWWBRGWG\n"
            "WGWBWGWB\n"   // draw_tile: rotated and mirrored, mirrored and flipped; per page
            "BRGRBRGR\n"
            "........\n"
            "........\n");
  EXPECT_TRUE(h.error.lines.empty());
}

TEST(GlTilemaps, TilesetQueriesDescribeThePageEntry) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  bool checked = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || checked) return;
    checked = true;
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = RVK_UNDEFINED;
    RValue arg = Num(1);
    F_TilesetGetUvs(result, nullptr, nullptr, 1, &arg);
    ASSERT_EQ(RValueKindOf(&result), RVK_ARRAY);
    ASSERT_EQ(result.pArray->length, 8);
    // page 4 x 2; region x 1, width 3 (target 3); target x 1; 3 / 4 of the untrimmed width
    const double want[8] = {0.25, 0, 1, 1, 1, 0, 0.75, 1};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(result.pArray->items[i].val, want[i]) << i;
    RValueDestroy(&result);

    F_TilesetGetTexture(result, nullptr, nullptr, 1, &arg);
    ASSERT_EQ(RValueKindOf(&result), RVK_PTR);
    EXPECT_EQ(TextureHandle_ToEntry(reinterpret_cast<intptr_t>(result.ptr)), TexturePages_Entry(1));

    RValue none = Num(7);
    std::string raised;
    try {
      F_TilesetGetUvs(result, nullptr, nullptr, 1, &none);
    } catch (const KXTSLException& e) {
      raised = e.Message() ? e.Message() : "";
    }
    EXPECT_EQ(raised, "Trying to get texture from non-existing background.");
  };
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_TRUE(checked);
}

}  // namespace

namespace {

RValue Text(const char* text) {
  RValue v{};
  RValueInitString(&v, text);
  return v;
}

double Member(const RValue& s, const char* name) {
  const RValue* m = s.pObj->FindHashedVariable(VarName_Find(name));
  return m ? m->val : -1;
}

// The same pictures through the script built-ins: a tilemap made at run time on a hidden layer
// (so only draw_tilemap draws it) and draw_tile, plus the tile-set queries the layer family
// registers over the background table.
TEST(GlTilemaps, ScriptBuiltinsDrawTilemapsAndTilesAndDescribeTilesets) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  std::string name, missing;
  double tileCount = -1, tileWidth = -1, columns = -1;
  bool infoIsStruct = false, noInfo = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    g_RenderStateManager.SetSamplerState(0, SS_MAGFILTER, 0);
    g_RenderStateManager.SetSamplerState(0, SS_MINFILTER, 0);
    Call("draw_clear", {Num(0x000000)});
    RValue layerName = Text("tiles");
    const double layer = drawtest::CallNumber("layer_create", {Num(0), layerName});
    RValueDestroy(&layerName);
    Call("layer_set_visible", {Num(layer), Num(0)});
    const double map = drawtest::CallNumber("layer_tilemap_create", {Num(layer), Num(0), Num(0), Num(0), Num(4), Num(1)});
    const uint32_t cells[4] = {1, 1 | TILE_MIRROR, 1 | TILE_FLIP, 1 | TILE_ROTATE};
    for (int x = 0; x < 4; ++x) Call("tilemap_set", {Num(map), Num(cells[x]), Num(x), Num(0)});
    Call("draw_tilemap", {Num(map), Num(0), Num(2)});
    Call("draw_tile", {Num(1), Num(1 | TILE_ROTATE | TILE_MIRROR), Num(0), Num(2), Num(6)});
    VertexBuilder_Flush();
    RValue n = Call("tileset_get_name", {Num(1)});
    name = RValueKindOf(&n) == RVK_STRING ? n.pRefString->text : "(not text)";
    RValueDestroy(&n);
    RValue m = Call("tileset_get_name", {Num(7)});
    missing = RValueKindOf(&m) == RVK_STRING ? m.pRefString->text : "(not text)";
    RValueDestroy(&m);
    RValue info = Call("tileset_get_info", {Num(0)});
    infoIsStruct = RValueKindOf(&info) == RVK_STRUCT;
    if (infoIsStruct) {
      tileCount = Member(info, "tile_count");
      tileWidth = Member(info, "tile_width");
      columns = Member(info, "tile_columns");
    }
    RValueDestroy(&info);
    RValue none = Call("tileset_get_info", {Num(9)});
    noInfo = RValueKindOf(&none) == RVK_UNDEFINED;
    RValueDestroy(&none);
  };
  std::vector<uint8_t> screen;
  int32_t w = 0, hgt = 0;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 2) {
      ASSERT_TRUE(Harness::CaptureScreenTarget(&screen, &w, &hgt));
    }
  };
  EXPECT_EQ(h.RunGame(2), 0);
  ASSERT_EQ(w, 8);
  ASSERT_EQ(hgt, 8);
  EXPECT_EQ(Picture(screen, w, hgt),
            "........\n"
            "........\n"
            "RGGRBWBR\n"   // draw_tilemap at (0, 2): plain, mirrored, flipped, rotated
            "BWWBRGWG\n"
            "........\n"   // the hidden layer's own tilemap is not drawn by the room pass
            "........\n"
            "..WG....\n"   // draw_tile of the trimmed tileset at (2, 6), rotated and mirrored
            "..BR....\n");
  EXPECT_EQ(name, "ts_trimmed");
  EXPECT_EQ(missing, "<undefined>");
  EXPECT_TRUE(infoIsStruct);
  EXPECT_EQ(tileCount, 2);
  EXPECT_EQ(tileWidth, 2);
  EXPECT_EQ(columns, 2);
  EXPECT_TRUE(noInfo);
  EXPECT_TRUE(h.error.lines.empty());
}

}  // namespace
