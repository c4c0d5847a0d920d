// The sprite, font and texture-group resource built-ins in whole runs of a writer-built game:
// getters, origin and box changes with the instances they mark, prefetch, strips saved as PNG
// and read back, sprite fonts' glyph maps, and the texture-group lists, loads and messages.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/draw/font.h"
#include "engine/draw/font_table.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/effects.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/texture_groups.h"
#include "engine/io/file_access.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"
#include "engine/sprites/tileset_info.h"
#include "engine/core/var_names.h"
#include "tests/sprites/resource_game.h"
#include "tools/harness/harness.h"

namespace {

using namespace restest;

// ---- Sprites ----

TEST(SpriteResource, GettersOfMissingSpritesGiveMinusOneAndUndefinedName) {
  Harness h;
  RunOnce(h, [] {
    for (double index : {-1.0, 999999.0}) {
      for (const char* fn : {"sprite_get_number", "sprite_get_width", "sprite_get_height", "sprite_get_xoffset",
                             "sprite_get_yoffset", "sprite_get_bbox_mode", "sprite_get_bbox_left",
                             "sprite_get_bbox_right", "sprite_get_bbox_top", "sprite_get_bbox_bottom",
                             "sprite_get_speed", "sprite_get_speed_type"})
        EXPECT_EQ(CallNumber(fn, {Num(index)}), -1) << fn << "(" << index << ")";
      EXPECT_EQ(Text(Call("sprite_get_name", {Num(index)})), "<undefined>");
      EXPECT_EQ(CallNumber("sprite_exists", {Num(index)}), 0);
    }
    EXPECT_EQ(Text(Call("sprite_get_name", {Num(0)})), "spr_a");
    EXPECT_EQ(CallNumber("sprite_get_number", {Num(0)}), 3);
    EXPECT_EQ(CallNumber("sprite_get_width", {Num(0)}), 16);
    EXPECT_EQ(CallNumber("sprite_get_bbox_right", {Num(0)}), 15);
    Call("sprite_set_speed", {Num(0), Num(12), Num(1)});
    EXPECT_EQ(CallNumber("sprite_get_speed", {Num(0)}), 12);
    EXPECT_EQ(CallNumber("sprite_get_speed_type", {Num(0)}), 1);
  });
  EXPECT_TRUE(h.debug.Has("Sprite id -1 not found\n"));
}

TEST(SpriteResource, OriginAndBoxChangesMarkInstancesShowingTheSpriteOnly) {
  Harness h;
  RunOnce(h, [] {
    std::vector<CInstance*> shown;
    for (int32_t id : {100001, 100002, 100003}) shown.push_back(FindInstance(id));
    CInstance* maskUser = FindInstance(100004);
    ASSERT_TRUE(shown[0] && shown[1] && shown[2] && maskUser);
    ASSERT_EQ(maskUser->maskIndex, 0);
    bool inInactive = false;
    for (CInstance* in = Room_Current()->inactive.first; in; in = in->roomNext) inInactive |= in == shown[2];
    ASSERT_TRUE(inInactive);
    auto clear = [&] {
      for (CInstance* in : shown) in->flags &= ~INSTANCE_FLAG_BBOX_DIRTY;
      maskUser->flags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    };
    auto marked = [&](const char* what) {
      for (CInstance* in : shown) EXPECT_TRUE(in->flags & INSTANCE_FLAG_BBOX_DIRTY) << what << " " << in->id;
      EXPECT_FALSE(maskUser->flags & INSTANCE_FLAG_BBOX_DIRTY) << what;
    };

    clear();
    Call("sprite_set_offset", {Num(0), Num(8), Num(4)});
    EXPECT_EQ(Sprite_Get(0)->originX, 8);
    EXPECT_EQ(Sprite_Get(0)->cullRadius, 9);  // the corners are sqrt(80) away: rounded up
    marked("offset");

    // Mode 1 is not manual: the box stays, the instances are still marked.
    clear();
    Call("sprite_set_bbox", {Num(0), Num(2), Num(2), Num(5), Num(5)});
    EXPECT_EQ(CallNumber("sprite_get_bbox_right", {Num(0)}), 15);
    marked("box in mode 1");

    clear();
    Call("sprite_set_bbox_mode", {Num(0), Num(3)});
    EXPECT_EQ(CallNumber("sprite_get_bbox_mode", {Num(0)}), 1);
    marked("mode 3");

    Call("sprite_set_bbox_mode", {Num(0), Num(2)});
    Call("sprite_set_bbox", {Num(0), Num(2), Num(1), Num(5), Num(6)});
    EXPECT_EQ(CallNumber("sprite_get_bbox_left", {Num(0)}), 2);
    EXPECT_EQ(CallNumber("sprite_get_bbox_bottom", {Num(0)}), 6);
  }, [](KXObjectBase* self) { Instance_DeactivateObject(self, nullptr, 100003); });
}

TEST(SpriteResource, PrefetchAndFlushAnswersAndMessages) {
  Harness h;
  RunOnce(h, [] {
    struct Case {
      const char* fn;
      std::vector<RValue> args;
      double result;
    };
    const std::vector<Case> cases = {
        {"sprite_prefetch", {Num(77)}, 0},
        {"sprite_prefetch", {Num(1)}, -1},
        {"sprite_prefetch", {Num(0)}, 0},
        {"sprite_flush", {Num(0)}, 0},
        {"sprite_prefetch_multi", {Array({0, -1, 2})}, 0},
        {"sprite_prefetch_multi", {Num(5)}, -1},
        {"sprite_prefetch_multi", {Array({0, 1, 2})}, -1},
        {"sprite_flush_multi", {Array({2, 3})}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CallNumber(c.fn, c.args), c.result) << c.fn;
  });
  for (const char* line : {"sprite_prefetch: Sprite id 77 not found\n",
                           "sprite_prefetch: not supported for vector sprites (sprite id 1)\n",
                           "sprite_prefetch_multi: Sprite id -1 not found\n",
                           "sprite_prefetch_multi: parameter should be array of sprite indices\n",
                           "sprite_prefetch_multi: not supported for vector sprites (sprite id 1)\n"})
    EXPECT_TRUE(h.debug.Has(line)) << line;
}

// A PNG strip of three 16 x 8 frames in the save area, each frame its own colour.
void WriteStrip(const char* name) {
  std::vector<uint8_t> rgba(48 * 8 * 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 48; ++x) {
      uint8_t* p = &rgba[(y * 48 + x) * 4];
      p[0] = static_cast<uint8_t>(x / 16 == 0 ? 200 : 10);
      p[1] = static_cast<uint8_t>(x / 16 == 1 ? 150 : 20);
      p[2] = static_cast<uint8_t>(x / 16 == 2 ? 100 : 30);
      p[3] = static_cast<uint8_t>(y < 4 ? 255 : 128);
    }
  uint8_t* png = nullptr;
  size_t size = 0;
  ASSERT_TRUE(WritePNG_ToMemory(rgba.data(), 48, 8, &png, &size));
  ASSERT_TRUE(LoadSave_WriteSaveFile(name, png, size));
  VN_FREE(png);
}

TEST(SpriteResource, StripsSaveAsPngsThatDecodeBackToTheFrames) {
  Harness h;
  RunOnce(h, [] {
    WriteStrip("strip.png");
    const double added = CallNumber("sprite_add", {Str("strip.png"), Num(3), Num(0), Num(0), Num(0), Num(0)});
    ASSERT_GE(added, 4);
    const CSprite* s = Sprite_Get(static_cast<int32_t>(added));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frameCount, 3);
    EXPECT_EQ(s->width, 16);
    Call("sprite_save_strip", {Num(added), Str("out.png")});
    int64_t size = 0;
    void* data = LoadSave_ReadSaveFile("out.png", &size);
    ASSERT_NE(data, nullptr);
    int32_t w = 0, hgt = 0;
    const uint8_t* px = ReadPNG_Downscaled(static_cast<const uint8_t*>(data), static_cast<size_t>(size), &w, &hgt, false);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 48);
    EXPECT_EQ(hgt, 8);
    for (int32_t f = 0; f < 3; ++f) {
      int32_t bytes = 0;
      const auto* frame = reinterpret_cast<const uint8_t*>(s->bitmaps[f]->GetData(&bytes));
      for (int32_t y = 0; y < 8; ++y)
        EXPECT_EQ(std::memcmp(px + (y * 48 + f * 16) * 4, frame + y * 16 * 4, 16 * 4), 0) << "frame " << f << " row " << y;
    }
    ReadPNG_FreeDecoder();
    VN_FREE(data);

    // One frame at the sprite's size; a data-file sprite has no frame bitmaps to save.
    Call("sprite_save", {Num(added), Num(1), Str("one.png")});
    EXPECT_TRUE(LoadSave_SaveFileExists("one.png"));
    Call("sprite_save_strip", {Num(0), Str("none.png")});
    EXPECT_FALSE(LoadSave_SaveFileExists("none.png"));

    // A strip whose size overflows is refused before anything is allocated.
    CSprite* big = Sprite_Get(static_cast<int32_t>(added));
    const int32_t keptWidth = big->width;
    big->width = 1 << 28;
    big->frameCount = 3;
    Call("sprite_save_strip", {Num(added), Str("big.png")});
    big->width = keptWidth;
    EXPECT_FALSE(LoadSave_SaveFileExists("big.png"));

    // More frames than columns: nothing to cut, nothing added.
    EXPECT_EQ(CallNumber("sprite_add", {Str("strip.png"), Num(1e9), Num(0), Num(0), Num(0), Num(0)}), -1);
    EXPECT_EQ(CallNumber("sprite_add", {Str("missing.png"), Num(1), Num(0), Num(0), Num(0), Num(0)}), -1);
  });
  EXPECT_TRUE(h.debug.Has("sprite_save_strip() failed - Missing bitmap data\n"));
  EXPECT_EQ(h.debug.StartingWith("sprite_save_strip() failed - the strip of 3 frames").size(), 1u);
}

TEST(SpriteResource, CopiesNineSliceSurfacesAndDeletion) {
  Harness h;
  RunOnce(h, [] {
    const double copy = CallNumber("sprite_duplicate", {Num(0)});
    ASSERT_GE(copy, 4);
    EXPECT_EQ(Text(Call("sprite_get_name", {Num(copy)})), "__newsprite" + std::to_string(static_cast<int>(copy)));
    EXPECT_EQ(CallNumber("sprite_duplicate", {Num(50)}), -1);
    EXPECT_EQ(Raised("sprite_duplicate", {Num(1)}), "sprite_duplicate: not supported for vector sprites");
    EXPECT_EQ(Raised("sprite_assign", {Num(0), Num(60)}), "Cannot assign to or from non-existing sprite");
    EXPECT_EQ(Raised("sprite_assign", {Num(1), Num(0)}),
              "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite");
    EXPECT_EQ(Raised("sprite_merge", {Num(0), Num(1)}),
              "sprite_merge: not supported for vector sprites - source sprite is a vector sprite");

    RValue settings = Call("sprite_get_nineslice", {Num(0)});
    EXPECT_EQ(RValueKindOf(&settings), RVK_STRUCT);
    RValueDestroy(&settings);
    EXPECT_NE(Sprite_Get(0)->nineSlice, nullptr);
    EXPECT_EQ(CallNumber("sprite_set_nineslice", {Num(0), Num(-1)}), -1);
    EXPECT_EQ(Sprite_Get(0)->nineSlice, nullptr);

    // No device here: the surface cannot be copied, the new sprite stays empty.
    const double fromSurface = CallNumber("sprite_create_from_surface",
                                          {Num(0), Num(0), Num(0), Num(8), Num(8), Num(0), Num(0), Num(0), Num(0)});
    EXPECT_EQ(CallNumber("sprite_exists", {Num(fromSurface)}), 1);
    EXPECT_EQ(CallNumber("sprite_get_number", {Num(fromSurface)}), 0);

    EXPECT_EQ(CallNumber("sprite_delete", {Num(copy)}), 1);
    EXPECT_EQ(CallNumber("sprite_delete", {Num(copy)}), -1);
    EXPECT_EQ(CallNumber("sprite_exists", {Num(copy)}), 0);
  });
}

// ---- Fonts ----

TEST(FontResource, SpriteFontsBuildTheirGlyphMapFromTheText) {
  Harness h;
  RunOnce(h, [] {
    // Frames 0-4 span 2, 3, 4, 6 and 5 pixels: proportional advances with separation 1.
    const double f = CallNumber("font_add_sprite_ext", {Num(2), Str("ABCDEFG"), Num(1), Num(1)});
    ASSERT_GE(f, 0);
    CFontTW* font = Font_Get(static_cast<int32_t>(f));
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->GlyphCount(), 6);
    EXPECT_EQ(FontGlyph_Char(font->Glyph(0)), ' ');
    EXPECT_EQ(font->Glyph(0)->w, 5);      // the frame after the mapped ones
    EXPECT_EQ(font->Glyph(0)->shift, 7);  // the widest: 6 + 1
    const int expected[5] = {3, 4, 5, 7, 6};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(FontGlyph_Char(font->Glyph(i + 1)), 'A' + i);
      EXPECT_EQ(font->Glyph(i + 1)->shift, expected[i]) << static_cast<char>('A' + i);
    }
    EXPECT_EQ(font->Glyph(1)->offset, -1);  // frame 0's pixels start 1 in
    EXPECT_EQ(CallNumber("font_get_first", {Num(f)}), 32);
    EXPECT_EQ(CallNumber("font_get_last", {Num(f)}), 38);
    EXPECT_EQ(CallNumber("font_get_size", {Num(f)}), 12);
    EXPECT_EQ(Text(Call("font_get_fontname", {Num(f)})), "spr_font");
    EXPECT_EQ(Text(Call("font_get_name", {Num(f)})), "__newfont" + std::to_string(static_cast<int>(f)));
    EXPECT_EQ(CallNumber("font_get_bold", {Num(f)}), 0);
    const std::string asset = "__newfont" + std::to_string(static_cast<int>(f));
    EXPECT_EQ(CallNumber("asset_get_index", {Str(asset.c_str())}), f);
    EXPECT_EQ(CallNumber("asset_get_type", {Str(asset.c_str())}), 7);

    // A space among the mapped characters uses its own frame: no glyph is added.
    CFontTW* spaced = Font_Get(static_cast<int32_t>(CallNumber("font_add_sprite_ext", {Num(2), Str("A BC"), Num(0), Num(0)})));
    ASSERT_NE(spaced, nullptr);
    EXPECT_EQ(spaced->GlyphCount(), 4);
    EXPECT_EQ(spaced->Glyph(0)->w, 1);

    CFontTW* umlauts = Font_Get(static_cast<int32_t>(CallNumber("font_add_sprite_ext", {Num(3), Str("Ää"), Num(0), Num(0)})));
    ASSERT_NE(umlauts, nullptr);
    ASSERT_EQ(umlauts->GlyphCount(), 3);
    EXPECT_EQ(FontGlyph_Char(umlauts->Glyph(1)), 196);
    EXPECT_EQ(FontGlyph_Char(umlauts->Glyph(2)), 228);

    CFontTW* fixed = Font_Get(static_cast<int32_t>(CallNumber("font_add_sprite", {Num(2), Num(97), Num(0), Num(2)})));
    ASSERT_NE(fixed, nullptr);
    for (int i = 0; i < fixed->GlyphCount(); ++i) EXPECT_EQ(fixed->Glyph(i)->shift, 8);

    // A sprite made at run time has no page frames: no font, no slot left behind.
    const int32_t before = Font_TableSize();
    WriteStrip("glyphs.png");
    const double runtime = CallNumber("sprite_add", {Str("glyphs.png"), Num(3), Num(0), Num(0), Num(0), Num(0)});
    ASSERT_GE(runtime, 0);
    EXPECT_EQ(CallNumber("font_add_sprite_ext", {Num(runtime), Str("AB"), Num(0), Num(0)}), -1);
    EXPECT_EQ(Font_TableSize(), before);

    EXPECT_EQ(Raised("font_add_sprite_ext", {Num(999), Str("AB"), Num(0), Num(0)}),
              "Trying to create font from non-existing sprite.");
    EXPECT_EQ(Raised("font_replace_sprite", {Num(f), Num(999), Num(65), Num(0), Num(0)}),
              "Trying to replace font from non-existing sprite.");
    EXPECT_EQ(CallNumber("font_replace_sprite_ext", {Num(f), Num(3), Str("XY"), Num(0), Num(0)}), 1);
    EXPECT_EQ(CallNumber("font_get_first", {Num(f)}), 32);
    EXPECT_EQ(CallNumber("font_get_last", {Num(f)}), 35);

    EXPECT_EQ(CallNumber("font_delete", {Num(f)}), 1);
    EXPECT_EQ(Raised("font_delete", {Num(f)}), "Trying to delete non-existing font.");
    EXPECT_EQ(CallNumber("font_exists", {Num(f)}), 0);
    EXPECT_EQ(CallNumber("font_get_first", {Num(f)}), -1);
    EXPECT_EQ(Text(Call("font_get_name", {Num(f)})), "<undefined>");
    EXPECT_EQ(Text(Call("font_get_fontname", {Num(f)})), "");

    // Fonts from files: the range is held to 0-255, the file name is the font name.
    const double file = CallNumber("font_add", {Str("DejaVuSansMono-Bold"), Num(12), Num(1), Num(0), Num(-5), Num(1000)});
    ASSERT_GE(file, 0);
    EXPECT_EQ(CallNumber("font_get_first", {Num(file)}), 0);
    EXPECT_EQ(CallNumber("font_get_last", {Num(file)}), 255);
    EXPECT_EQ(CallNumber("font_get_bold", {Num(file)}), 1);
    EXPECT_EQ(CallNumber("font_get_size", {Num(file)}), 12);
    EXPECT_EQ(Text(Call("font_get_fontname", {Num(file)})), "DejaVuSansMono-Bold");
    const int32_t size = Font_TableSize();
    EXPECT_EQ(CallNumber("font_add", {Str("no_such_font.ttf"), Num(12), Num(0), Num(0), Num(32), Num(127)}), -1);
    EXPECT_EQ(Font_TableSize(), size);

    Call("font_add_enable_aa", {Num(0)});
    EXPECT_EQ(CallNumber("font_add_get_enable_aa"), 0);
    Call("font_add_enable_aa", {Num(1)});
    EXPECT_EQ(CallNumber("font_add_get_enable_aa"), 1);
  });
}

}  // namespace

namespace {

using namespace restest;

// ---- Tilesets ----

double MemberNumber(KXObjectBase* o, const char* name) {
  const int32_t id = VarName_Find(name);
  const RValue* v = id >= 0 ? o->FindHashedVariable(id) : nullptr;
  return v && RValueKindOf(v) == RVK_NUMBER ? v->val : -999;
}

TEST(TilesetInfo, MembersAndAnimatedTilesOnly) {
  Harness h;
  RunOnce(h, [] {
    // Four tiles, three frames each: tile 1 cycles 1-2-3; tile 2 names only itself; tile 3
    // starts with 0; tile 0 stops at its first 0.
    const int32_t rows[12] = {5, 0, 6, 1, 2, 3, 2, 2, 2, 0, 7, 7};
    TilesetDescription t;
    t.width = 64;
    t.height = 32;
    t.texture = 3;
    t.tileWidth = t.tileHeight = 16;
    t.tileHorizontalSeparator = 2;
    t.tileColumns = 4;
    t.tileCount = 4;
    t.frameCount = 3;
    t.frameLength = 250000;
    t.frames = rows;
    RValue info{};
    Tileset_MakeInfo(t, &info);
    ASSERT_EQ(RValueKindOf(&info), RVK_STRUCT);
    KXObjectBase* o = info.pObj;
    EXPECT_EQ(MemberNumber(o, "width"), 64);
    EXPECT_EQ(MemberNumber(o, "texture"), 3);
    EXPECT_EQ(MemberNumber(o, "tile_horizontal_separator"), 2);
    EXPECT_EQ(MemberNumber(o, "tile_count"), 4);
    EXPECT_EQ(MemberNumber(o, "frame_length_ms"), 250);
    const RValue* frames = o->FindHashedVariable(VarName_Find("frames"));
    ASSERT_TRUE(frames && RValueKindOf(frames) == RVK_STRUCT);
    EXPECT_TRUE(frames->pObj->HasMember("0"));
    EXPECT_TRUE(frames->pObj->HasMember("1"));
    EXPECT_FALSE(frames->pObj->HasMember("2"));
    EXPECT_FALSE(frames->pObj->HasMember("3"));
    const RValue* zero = frames->pObj->FindHashedVariable(VarName_Find("0"));
    ASSERT_TRUE(zero && RValueKindOf(zero) == RVK_ARRAY);
    EXPECT_EQ(zero->pArray->length, 1);  // up to the first 0
    const RValue* one = frames->pObj->FindHashedVariable(VarName_Find("1"));
    ASSERT_TRUE(one && RValueKindOf(one) == RVK_ARRAY);
    EXPECT_EQ(one->pArray->length, 3);
    RValueDestroy(&info);

    // Without animation "frames" is an empty struct.
    t.frames = nullptr;
    Tileset_MakeInfo(t, &info);
    const RValue* none = info.pObj->FindHashedVariable(VarName_Find("frames"));
    ASSERT_TRUE(none && RValueKindOf(none) == RVK_STRUCT);
    EXPECT_FALSE(none->pObj->HasMember("0"));
    RValueDestroy(&info);
  });
}

}  // namespace

namespace {

using namespace restest;

// ---- Script effects ----

TEST(EffectResource, ScriptEffectsAreStructsTheirConstructorMakes) {
  Harness h;
  int32_t constructed = 0;
  KXObjectBase* made = nullptr;
  h.script = [&](int32_t slot, KXObjectBase* self, RValue*, int, RValue**) {
    if (slot != 0 || !self) return;
    ++constructed;
    made = self;
    self->AddReal("ripple_depth", 4, 0);
  };
  RunOnce(h, [&] {
    RValue fx = Call("fx_create", {Str("effect_ripple")});
    ASSERT_EQ(RValueKindOf(&fx), RVK_STRUCT);
    const EffectInstance* instance = Effect_FromValue(&fx);
    ASSERT_TRUE(instance && instance->host);
    EXPECT_EQ(constructed, 1);
    EXPECT_EQ(made, instance->host);
    EXPECT_TRUE(instance->host->HasMember("ripple_depth"));
    EXPECT_TRUE(instance->host->HasMember("twAffectsSingleLayerOnly"));
    EXPECT_EQ(Text(Call("fx_get_name", {Copy(fx)})), "effect_ripple");
    RValueDestroy(&fx);
    // No constructor script of that name, no shader of a made-up filter: no instance.
    EXPECT_EQ(CallNumber("fx_create", {Str("effect_missing")}), -1);
    EXPECT_EQ(CallNumber("fx_create", {Str("_filter_missing")}), -1);
  });
}

}  // namespace
