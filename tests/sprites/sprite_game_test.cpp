// Nine-slice sprites and the sprite queries in whole runs of writer-built games: settings read
// from the record, stretched instance boxes, the tile-mode property through the built-ins, and
// what sprite_get_info and the draw built-ins answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/object.h"
#include "engine/core/js_object.h"
#include "engine/core/property.h"
#include "engine/draw/font_seams.h"
#include "engine/core/var_names.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/instance.h"
#include "engine/sprites/nine_slice.h"
#include "engine/sprites/sprite_builtins.h"
#include "engine/sprites/sprite_draw.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using drawtest::Call;
using drawtest::Num;
using drawtest::Raised;
using vnharness::Harness;

// spr_panel: 32 x 32, origin (16, 16), box (4, 12)-(29, 19), borders 8, nine-slice on.
// spr_plain: the same without nine-slice settings.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "nineslice", "game_speed": 60, "room_order": ["room"]},
  "code": [{"name": "step"}],
  "variables": {"list": []}, "functions": [],
  "page_entries": [{"w": 32, "h": 32}],
  "sprites": [
    {"name": "spr_panel", "width": 32, "height": 32, "bbox": [4, 12, 29, 19], "origin": [16, 16], "collision": 0,
     "frames": [0, 0],
     "nine_slice": {"left": 8, "top": 8, "right": 8, "bottom": 8, "enabled": true, "modes": [0, 1, 0, 2, 3]}},
    {"name": "spr_plain", "width": 32, "height": 32, "bbox": [4, 12, 29, 19], "origin": [16, 16], "collision": 0,
     "frames": [0]}],
  "objects": [
    {"name": "obj_panel", "sprite": 0, "events": [{"type": "step", "subtype": 0, "code": "step"}]},
    {"name": "obj_plain", "sprite": 1}],
  "rooms": [{"name": "room", "instances": [
    {"object": "obj_panel", "x": 100, "y": 100, "id": 100001},
    {"object": "obj_plain", "x": 100, "y": 100, "id": 100002}]}]
})";

CInstance* Find(int32_t id) {
  for (CInstance* in : Harness::Instances())
    if (in->id == id) return in;
  return nullptr;
}

// A member as a struct read finds it (built-in names included).
double Member(KXObjectBase* o, const char* name) {
  RValue* v = o->GetVariableSlot(VarName_FindOrAdd(name));
  return v && RValueKindOf(v) == RVK_NUMBER ? v->val : v && RValueKindOf(v) == RVK_BOOL ? v->val : -999;
}

TEST(SpriteGame, NineSliceSettingsComeFromTheRecordAndStretchInstanceBoxes) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1 || ran) return;
    ran = true;
    const CNineSliceData* d = NineSlice_Of(Sprite_Get(0));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->left, 8);
    EXPECT_EQ(d->enabled, 1);
    EXPECT_EQ(d->tileMode[4], 3);
    EXPECT_EQ(NineSlice_Of(Sprite_Get(1)), nullptr);
    CInstance* panel = Find(100001);
    CInstance* plain = Find(100002);
    ASSERT_TRUE(panel && plain);
    for (CInstance* in : {panel, plain}) {
      in->SetImageXScale(4);
      in->SetImageYScale(4);
      Instance_RefreshBox(in);
    }
    // Corners keep their size, the middle takes the rest: x 4 -> 4, 30 -> 126; y 12 -> 36,
    // 20 -> 92; then the origin scaled by 4 comes off.
    EXPECT_EQ(panel->bboxLeft, 100 - 60);
    EXPECT_EQ(panel->bboxRight, 100 + 62);
    EXPECT_EQ(panel->bboxTop, 100 - 28);
    EXPECT_EQ(panel->bboxBottom, 100 + 28);
    // Without the settings the box scales as a whole.
    EXPECT_EQ(plain->bboxLeft, 100 - 48);
    EXPECT_EQ(plain->bboxRight, 100 + 56);
    // A copy gets settings of its own with the same values.
    const int32_t copy = Sprite_Duplicate(0);
    const CNineSliceData* c = NineSlice_Of(Sprite_Get(copy));
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, d);
    EXPECT_EQ(c->right, 8);
    EXPECT_EQ(c->enabled, 1);
    EXPECT_EQ(c->tileMode[3], 2);
    EXPECT_EQ(c->meshStale, 1);
    EXPECT_NE(Sprite_Get(copy)->gcProxy, Sprite_Get(0)->gcProxy);
  };
  h.RunGame(1);
  EXPECT_TRUE(ran);
}

TEST(SpriteGame, TileModesAssignedThroughTheSettingsObject) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  std::vector<double> stored;
  std::string tooSmall;
  double fresh = -1;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1 || !stored.empty()) return;
    RValue settings = Call("sprite_get_nineslice", {Num(1)});  // made for a sprite without any
    ASSERT_EQ(RValueKindOf(&settings), RVK_STRUCT);
    KXObjectBase* o = settings.pObj;
    EXPECT_EQ(o, Sprite_Get(1)->nineSlice);
    RValue modes{};
    modes.kind = RVK_ARRAY;
    modes.pArray = Array_CreateEmpty();
    Array_SetLength(modes.pArray, 5);
    const double values[5] = {0, 1, 7, 2, -1};
    for (int i = 0; i < 5; ++i) RValueFromReal(&modes.pArray->items[i], values[i]);
    Property_Put(o, &modes, "tilemode", false);
    RValueDestroy(&modes);
    RValue* read = o->GetVariable(VarName_FindOrAdd("tilemode"));
    if (read && RValueKindOf(read) == RVK_ARRAY)
      for (int32_t i = 0; i < read->pArray->length; ++i) stored.push_back(read->pArray->items[i].val);
    RValue four{};
    four.kind = RVK_ARRAY;
    four.pArray = Array_CreateEmpty();
    Array_SetLength(four.pArray, 4);
    try {
      Property_Put(o, &four, "tilemode", false);
    } catch (const KXTSLException& e) {
      tooSmall = e.Message() ? e.Message() : "?";
    }
    RValueDestroy(&four);
    RValue created = Call("sprite_nineslice_create");
    ASSERT_EQ(RValueKindOf(&created), RVK_STRUCT);
    RValue* enabled = created.pObj->GetVariable(VarName_FindOrAdd("enabled"));
    fresh = enabled && RValueKindOf(enabled) == RVK_NUMBER ? enabled->val : -999;
    // Detaching with -1, then drawing the sprite plainly again.
    Call("sprite_set_nineslice", {Num(1), Num(-1)});
    EXPECT_EQ(Sprite_Get(1)->nineSlice, nullptr);
    EXPECT_EQ(Sprite_Get(1)->gcProxy, nullptr);
  };
  h.RunGame(1);
  EXPECT_EQ(stored, (std::vector<double>{0, 1, 0, 2, 0}));
  EXPECT_EQ(tooSmall, "Array passed to tilemode property is too small - should have 5 elements");
  EXPECT_EQ(fresh, 0);
}

TEST(SpriteGame, InfoAndDrawBuiltinsDescribeAndRefuse) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || h.frame != 1 || ran) return;
    ran = true;
    RValue info = Call("sprite_get_info", {Num(0)});
    ASSERT_EQ(RValueKindOf(&info), RVK_STRUCT);
    KXObjectBase* o = info.pObj;
    EXPECT_EQ(Member(o, "width"), 32);
    EXPECT_EQ(Member(o, "xoffset"), 16);
    EXPECT_EQ(Member(o, "type"), 0);
    EXPECT_EQ(Member(o, "bbox_left"), 4);
    EXPECT_EQ(Member(o, "bbox_bottom"), 19);
    EXPECT_EQ(Member(o, "num_subimages"), 2);
    EXPECT_EQ(Member(o, "frame_speed"), 1);
    EXPECT_EQ(Member(o, "frame_type"), -1);
    RValue* name = Variable_GetByName(o, "name");
    ASSERT_TRUE(name && RValueKindOf(name) == RVK_STRING);
    EXPECT_EQ(RValueKindOf(Variable_GetByName(o, "messages")), RVK_UNDEFINED);
    EXPECT_EQ(RValueKindOf(Variable_GetByName(o, "frame_info")), RVK_UNDEFINED);
    RValue* nine = Variable_GetByName(o, "nineslice");
    ASSERT_TRUE(nine && RValueKindOf(nine) == RVK_STRUCT);
    EXPECT_EQ(nine->pObj, Sprite_Get(0)->nineSlice);
    RValue* frames = Variable_GetByName(o, "frames");
    ASSERT_TRUE(frames && RValueKindOf(frames) == RVK_ARRAY);
    ASSERT_EQ(frames->pArray->length, 2);
    EXPECT_EQ(Member(frames->pArray->items[1].pObj, "crop_width"), 32);
    EXPECT_EQ(Member(frames->pArray->items[1].pObj, "original_height"), 32);
    // What sprite fonts read of a sprite.
    FontSpriteInfo font{};
    ASSERT_TRUE(g_FontSpriteSeam.describe && g_FontSpriteSeam.describe(0, &font));
    EXPECT_STREQ(font.name, "spr_panel");
    EXPECT_EQ(font.frameCount, 2);
    EXPECT_EQ(font.xOrigin, 16);
    EXPECT_EQ(font.yOrigin, 16);
    EXPECT_NE(g_FontSpriteDrawSeam.drawFrame, nullptr) << "sprite fonts draw their glyphs through the sprites";
    EXPECT_NE(g_FontSpriteDrawSeam.drawFrameGeneral, nullptr);
    double left = -1, right = -1;
    ASSERT_TRUE(g_FontSpriteSeam.frameSpan(0, 1, &left, &right));
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 32);
    EXPECT_FALSE(g_FontSpriteSeam.frameSpan(0, 2, &left, &right));
    EXPECT_FALSE(g_FontSpriteSeam.describe(7, &font));
    RValue none = Call("sprite_get_info", {Num(7)});
    EXPECT_EQ(RValueKindOf(&none), RVK_UNDEFINED);
    // The draw built-ins' refusals.
    EXPECT_EQ(Raised("draw_sprite", {Num(9), Num(0), Num(0), Num(0)}), "Trying to draw non-existing sprite.");
    EXPECT_EQ(Raised("draw_sprite_part", {Num(0), Num(0), Num(0), Num(0), Num(8), Num(8), Num(0), Num(0)}),
              "This function can't be used to draw sprites that have nine-slice drawing enabled");
    EXPECT_EQ(Raised("draw_sprite_stretched", {Num(0), Num(0), Num(0), Num(0), Num(64), Num(64)}), "");
    EXPECT_EQ(Raised("sprite_get_uvs", {Num(9), Num(0)}), "Trying to get texture from non-existing sprite.");
  };
  h.RunGame(1);
  EXPECT_TRUE(ran);
}

// A built-in called with the instance as self.
void CallAs(KXObjectBase* self, const char* name, std::vector<RValue> args) {
  const char* found = nullptr;
  TSLBuiltinFn fn = nullptr;
  int32_t count = 0;
  Function_Get(Function_FindBuiltIn(name), &found, &fn, &count);
  ASSERT_NE(fn, nullptr) << name;
  RValue result{};
  result.kind = RVK_UNDEFINED;
  fn(result, self, self, static_cast<int>(args.size()), args.data());
}

TEST(SpriteGame, DrawSelfLeavesNoDrawingInstanceAndTheCoresRaise) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  bool ran = false;
  std::string missing, self;
  h.behaviour = [&](int32_t code, KXObjectBase* me, KXObjectBase*) {
    if (code != 0 || h.frame != 1 || ran) return;
    ran = true;
    CInstance* in = Find(100001);
    Sprite_CurrentDrawInstance = Find(100002);
    CallAs(me, "draw_self", {});
    EXPECT_EQ(Sprite_CurrentDrawInstance, nullptr);
    // draw_sprite_ext restores what was there before.
    Sprite_CurrentDrawInstance = Find(100002);
    CallAs(me, "draw_sprite_ext", {Num(1), Num(-1), Num(0), Num(0), Num(1), Num(1), Num(0), Num(0), Num(1)});
    EXPECT_EQ(Sprite_CurrentDrawInstance, Find(100002));
    Sprite_CurrentDrawInstance = nullptr;
    try {
      GR_Draw_Sprite(in, 9, -1, 0, 0);
    } catch (const KXTSLException& e) {
      missing = e.Message() ? e.Message() : "?";
    }
    in->spriteIndex = 9;
    try {
      GR_Draw_Self(in);
    } catch (const KXTSLException& e) {
      self = e.Message() ? e.Message() : "?";
    }
    in->spriteIndex = 0;
  };
  h.RunGame(1);
  EXPECT_TRUE(ran);
  EXPECT_EQ(missing, "Unable to render sprite 9");
  EXPECT_EQ(self, "Trying to draw non-existing sprite.");
}

}  // namespace
