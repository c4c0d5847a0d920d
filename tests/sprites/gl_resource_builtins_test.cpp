// The texture and texture-group built-ins and a sprite font drawn on the OpenGL back end, in
// whole runs of the writer-built game of the resource tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/gpu/render_states.h"
#include "engine/gpu/texture_groups.h"
#include "engine/gpu/texture_load_manager.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_manage.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"
#include "tests/sprites/resource_game.h"

namespace {

using namespace restest;

std::vector<double> List(const char* fn, const char* group) {
  std::vector<double> out;
  RValue v = Call(fn, {Str(group)});
  EXPECT_EQ(RValueKindOf(&v), RVK_ARRAY) << fn;
  if (RValueKindOf(&v) == RVK_ARRAY)
    for (int32_t i = 0; i < v.pArray->length; ++i) out.push_back(v.pArray->items[i].val);
  RValueDestroy(&v);
  return out;
}

TEST(GlTextureResource, GroupListsStatusLoadsAndMessages) {
  Harness h;
  h.gl = true;
  RunOnce(h, [] {
    EXPECT_EQ(List("texturegroup_get_sprites", "tg_b"), (std::vector<double>{2, 3}));
    EXPECT_EQ(List("texturegroup_get_fonts", "tg_b"), (std::vector<double>{0}));
    EXPECT_EQ(List("texturegroup_get_tilesets", "tg_ext"), (std::vector<double>{4}));
    EXPECT_EQ(List("texturegroup_get_sprites", "nope"), (std::vector<double>{}));
    EXPECT_EQ(List("texturegroup_get_textures", "tg_a").size(), 1u);
    EXPECT_EQ(Raised("texturegroup_get_sprites", {Num(3)}),
              "texturegroup_get_sprites() - needs the name of the texture group");

    EXPECT_EQ(CallNumber("texture_is_ready", {Str("nope")}), 0);
    EXPECT_EQ(CallNumber("texture_prefetch", {Num(5)}), -1);
    EXPECT_EQ(CallNumber("texture_flush", {Str("nope")}), -1);
    EXPECT_EQ(CallNumber("texturegroup_get_status", {Str("nope")}), -1);
    EXPECT_EQ(CallNumber("texturegroup_load", {Str("nope")}), -1);
    EXPECT_EQ(CallNumber("texturegroup_load", {Num(3)}), -1);
    EXPECT_EQ(CallNumber("texturegroup_unload", {Str("tg_a")}), -1);

    // Both groups resident; flushing one leaves the other.
    EXPECT_EQ(CallNumber("texture_prefetch", {Str("tg_a")}), -1);
    EXPECT_EQ(CallNumber("texture_prefetch", {Str("tg_b")}), -1);
    EXPECT_EQ(CallNumber("texture_is_ready", {Str("tg_a")}), 1);
    EXPECT_EQ(CallNumber("texturegroup_get_status", {Str("tg_a")}), 3);
    EXPECT_EQ(CallNumber("texturegroup_load", {Str("tg_a")}), -1);  // loaded and fetched already
    Call("texture_debug_messages", {Num(1)});
    EXPECT_EQ(CallNumber("texture_flush", {Str("tg_a")}), -1);
    EXPECT_EQ(CallNumber("texture_is_ready", {Str("tg_a")}), 0);
    EXPECT_EQ(CallNumber("texture_is_ready", {Str("tg_b")}), 1);
    EXPECT_EQ(CallNumber("texturegroup_get_status", {Str("tg_a")}), 2);
    EXPECT_EQ(CallNumber("texturegroup_get_status", {Str("tg_b")}), 3);
    // Loaded but not resident: the load is queued (the manager is asynchronous) and made
    // resident by the updates of the next frames.
    EXPECT_EQ(CallNumber("texturegroup_load", {Str("tg_a")}), -1);
    EXPECT_EQ(CallNumber("texturegroup_get_status", {Str("tg_a")}), 2);
    EXPECT_EQ(CallNumber("texturegroup_load", {Str("tg_a")}), -1) << "one request a group";
    TextureLoadManager_Update();
    TextureLoadManager_Update();
    EXPECT_EQ(TextureLoadManager_QueuedGroupRequests(), 0);
    EXPECT_EQ(CallNumber("texturegroup_get_status", {Str("tg_a")}), 3);
    EXPECT_EQ(CallNumber("texture_is_ready", {Str("tg_a")}), 1);
    EXPECT_EQ(CallNumber("texturegroup_load", {Str("tg_a"), Num(0)}), -1);

    // A texture of no group logs only at level 2.
    const double sprite = CallNumber("sprite_duplicate", {Num(0)});
    const CSprite* s = Sprite_Get(static_cast<int32_t>(sprite));
    ASSERT_TRUE(s && s->textures && s->textureCount > 0);
    const int32_t id = s->textures[0];
    Call("texture_prefetch", {Num(id)});
    EXPECT_EQ(CallNumber("texture_is_ready", {Num(id)}), 1);
    Call("texture_flush", {Num(id)});
    EXPECT_EQ(CallNumber("texture_is_ready", {Num(id)}), 0);
    Call("texture_debug_messages", {Num(2)});
    Call("texture_prefetch", {Num(id)});
    Call("texture_flush", {Num(id)});
    Call("texture_debug_messages", {Num(0)});

    EXPECT_EQ(CallNumber("texturegroup_set_mode", {Num(1), Num(0), Num(999999)}), -1);
    EXPECT_FALSE(g_TextureLoadSettings.implicitLoading);
    EXPECT_EQ(g_TextureLoadSettings.debugDisplay, 0);
    EXPECT_EQ(g_TextureLoadSettings.defaultSprite, -1);
    Call("texturegroup_set_mode", {Num(0), Num(1), Num(2)});
    EXPECT_TRUE(g_TextureLoadSettings.implicitLoading);
    EXPECT_EQ(g_TextureLoadSettings.debugDisplay, 128);
    EXPECT_EQ(g_TextureLoadSettings.defaultSprite, 2);
  });
  for (const char* line : {"texture_is_ready(): Texture group nope not found\n",
                           "texture_flush(): Texture group nope not found\n",
                           "texturegroup_get_status(): Texture group nope not found\n",
                           "texturegroup_load(): Texture group nope not found\n",
                           "TextureLoadManager::UnloadGroup(): Texture group tg_a is in WAD and can't be unloaded\n",
                           "texturegroup_mode: Specified sprite 999999 does not exist, switching back to default\n"})
    EXPECT_TRUE(h.debug.Has(line)) << line;
  EXPECT_EQ(h.debug.StartingWith("Texture flushed - Group: \"tg_a\", Texture ID: ").size(), 1u);
  EXPECT_EQ(h.debug.StartingWith("Texture unpacked - Group: \"tg_a\", Texture ID: ").size(), 1u);
  EXPECT_EQ(h.debug.StartingWith("Texture flushed - Group: None, Texture ID: ").size(), 1u);
  EXPECT_EQ(h.debug.StartingWith("Texture unpacked - Group: None, Texture ID: ").size(), 1u);
  const auto flushed = h.debug.StartingWith("Texture flushed - Group: \"tg_a\"");
  if (!flushed.empty()) {
    EXPECT_NE(flushed[0].find(", Width: 48, Height 8\n"), std::string::npos) << flushed[0];
  }
}

// Text drawn with a font built from the glyph sprite matches the sprite's own pixels placed
// by the glyph map: proportional glyphs start at the pen and advance by their width plus 1.
TEST(GlFontResource, SpriteFontTextMatchesTheGlyphSprite) {
  Harness h;
  h.gl = true;
  std::string error;
  // Drawn in the GUI event: the room pass draws the room's instances over anything drawn earlier.
  std::string game = Game();
  const std::string step = R"({"type": "step", "subtype": 0, "code": "step"})";
  game.replace(game.find(step), step.size(), R"({"type": "draw", "subtype": 64, "code": "step"})");
  ASSERT_TRUE(h.Build(game, &error)) << error;
  int32_t font = -1;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    if (font < 0) font = static_cast<int32_t>(CallNumber("font_add_sprite_ext", {Num(2), Str("ABCDE"), Num(1), Num(1)}));
    g_RenderStateManager.SetSamplerState(0, SS_MAGFILTER, 0);
    g_RenderStateManager.SetSamplerState(0, SS_MINFILTER, 0);
    Call("draw_clear", {Num(0x000000)});
    Call("draw_set_font", {Num(font)});
    Call("draw_set_colour", {Num(0xFFFFFF)});
    Call("draw_text", {Num(10), Num(20), Str("AC B")});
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
  ASSERT_GE(font, 0);
  ASSERT_EQ(w, 64);
  ASSERT_EQ(hgt, 32);
  // The reference: black, with each glyph's frame pixels at the pen; the space advances by the
  // widest glyph (6 + 1) and draws frame 5, which the sprite does not have.
  std::vector<uint8_t> expected(static_cast<size_t>(w) * hgt * 4, 0);
  for (size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
  int32_t pen = 10;
  for (char c : std::string("AC B")) {
    if (c == ' ') {
      pen += 7;
      continue;
    }
    const int32_t frame = c - 'A';
    const uint32_t colour = kGlyphColours[frame];
    for (int32_t y = 20; y < 26; ++y)
      for (int32_t x = pen; x < pen + kGlyphWidth[frame]; ++x)
        for (int k = 0; k < 4; ++k) expected[(static_cast<size_t>(y) * w + x) * 4 + k] = (colour >> (8 * k)) & 0xFF;
    pen += kGlyphWidth[frame] + 1;
  }
  int32_t wrong = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (std::abs(static_cast<int>(screen[i]) - static_cast<int>(expected[i])) <= 1) continue;
    if (++wrong <= 5) {
      const size_t p = i / 4;
      ADD_FAILURE() << "pixel (" << p % w << ", " << p / w << ") channel " << i % 4 << ": "
                    << static_cast<int>(screen[i]) << " expected " << static_cast<int>(expected[i]);
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(h.error.lines.empty());
}

}  // namespace

namespace {

std::vector<double> Numbers(RValue v) {
  std::vector<double> out;
  if (RValueKindOf(&v) == RVK_ARRAY)
    for (int32_t i = 0; i < v.pArray->length; ++i) out.push_back(v.pArray->items[i].val);
  else if (RValueKindOf(&v) == RVK_NUMBER)
    out.push_back(v.val);
  RValueDestroy(&v);
  return out;
}

TEST(GlEffectResource, EffectsTheirParametersAndLayers) {
  Harness h;
  h.gl = true;
  RunOnce(h, [] {
    EXPECT_EQ(CallNumber("fx_create", {Str("_filter_unknown")}), -1);
    RValue fx = Call("fx_create", {Str("_filter_tint")});
    ASSERT_EQ(RValueKindOf(&fx), RVK_STRUCT);
    EXPECT_EQ(Text(Call("fx_get_name", {Copy(fx)})), "_filter_tint");
    RValue names = Call("fx_get_parameter_names", {Copy(fx)});
    ASSERT_EQ(RValueKindOf(&names), RVK_ARRAY);
    EXPECT_EQ(names.pArray->length, 4);  // the malformed entry is skipped
    RValueDestroy(&names);

    struct Case {
      const char* param;
      std::vector<double> value;
    };
    const std::vector<Case> defaults = {
        {"g_Colour", {1, 0, 0, 1}}, {"g_Amount", {0.5}}, {"g_Tex", {2}}, {"g_Grid", {3, 4, 5, 0, 0, 0, 0, 0}},
        {"nope", {-1}}};
    for (const Case& c : defaults)
      EXPECT_EQ(Numbers(Call("fx_get_parameter", {Copy(fx), Str(c.param)})), c.value) << c.param;

    Call("fx_set_parameter", {Copy(fx), Str("g_Amount"), Num(2)});
    Call("fx_set_parameter", {Copy(fx), Str("g_Colour"), Num(1), Num(2), Num(3), Num(4)});
    Call("fx_set_parameter", {Copy(fx), Str("nope"), Num(9)});
    EXPECT_EQ(Numbers(Call("fx_get_parameter", {Copy(fx), Str("g_Amount")})), (std::vector<double>{2}));
    EXPECT_EQ(Numbers(Call("fx_get_parameter", {Copy(fx), Str("g_Colour")})), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(Numbers(Call("fx_get_parameter", {Copy(fx), Str("nope")})), (std::vector<double>{-1}));

    RValue params = Call("fx_get_parameters", {Copy(fx)});
    ASSERT_EQ(RValueKindOf(&params), RVK_STRUCT);
    EXPECT_TRUE(params.pObj->HasMember("g_Amount"));
    EXPECT_FALSE(params.pObj->HasMember("nope"));
    RValue seven{};
    RValueFromReal(&seven, 7);
    params.pObj->AddRValue("g_Amount", &seven, 0);
    params.pObj->AddRValue("nope", &seven, 0);
    Call("fx_set_parameters", {Copy(fx), Copy(params)});
    RValueDestroy(&params);
    EXPECT_EQ(Numbers(Call("fx_get_parameter", {Copy(fx), Str("g_Amount")})), (std::vector<double>{7}));

    EXPECT_EQ(CallNumber("fx_get_single_layer", {Copy(fx)}), 0);
    Call("fx_set_single_layer", {Copy(fx), Num(1)});
    EXPECT_EQ(CallNumber("fx_get_single_layer", {Copy(fx)}), 1);

    EXPECT_EQ(Raised("fx_get_name", {Num(5)}), "fx_get_name() - parameter should be an FX object");
    EXPECT_EQ(Raised("fx_set_parameter", {Copy(fx), Str("g_Amount")}), "fx_set_parameter() - wrong number of arguments");
    EXPECT_EQ(Raised("fx_get_parameter", {Num(1), Str("g_Amount")}),
              "fx_get_parameter() - first parameter should be an FX object");
    EXPECT_EQ(Raised("layer_set_fx", {Str("fx_layer"), Num(3)}), "layer_set_fx() - second parameter should be an FX object");

    // Layers: by name or id; a missing layer reads as enabled and takes nothing.
    CRoom* room = Room_Current();
    CLayer* layer = Layer_Create(room, 100, "fx_layer");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(CallNumber("layer_fx_is_enabled", {Str("missing")}), 1);
    EXPECT_EQ(CallNumber("layer_get_fx", {Str("missing")}), -1);
    Call("layer_set_fx", {Str("FX_LAYER"), Copy(fx)});
    Call("layer_set_fx", {Num(layer->id), Copy(fx)});
    EXPECT_EQ(std::count(room->effectLayerIds.begin(), room->effectLayerIds.end(), layer->id), 1);
    RValue got = Call("layer_get_fx", {Num(layer->id)});
    EXPECT_EQ(RValueKindOf(&got) == RVK_STRUCT ? got.pObj : nullptr, fx.pObj);
    RValueDestroy(&got);
    Call("layer_enable_fx", {Str("fx_layer"), Num(0)});
    EXPECT_EQ(CallNumber("layer_fx_is_enabled", {Str("fx_layer")}), 0);
    Call("layer_clear_fx", {Str("fx_layer")});
    EXPECT_EQ(CallNumber("layer_get_fx", {Str("fx_layer")}), -1);
    EXPECT_EQ(std::count(room->effectLayerIds.begin(), room->effectLayerIds.end(), layer->id), 0);
    RValueDestroy(&fx);

    // A description in the global named after the effect with "_info" appended.
    const char* info = R"({"name": "_filter_glow", "type": "filter",
                          "parameters": [{"name": "g_Radius", "type": "int", "elements": 1, "default": 3}]})";
    Call("variable_global_set", {Str("_filter_glow_info"), Str(info)});
    RValue glow = Call("fx_create", {Str("_filter_glow")});
    ASSERT_EQ(RValueKindOf(&glow), RVK_STRUCT);
    EXPECT_EQ(Numbers(Call("fx_get_parameter", {Copy(glow), Str("g_Radius")})), (std::vector<double>{3}));
    RValueDestroy(&glow);
    Call("variable_global_set", {Str("_filter_bad_info"), Str("{not json")});
    EXPECT_EQ(Raised("fx_create", {Str("_filter_bad")}), "JSON parse error");
  });
  EXPECT_TRUE(h.debug.Has("Malformed parameter in filter/effect _filter_tint\n"));
  EXPECT_EQ(h.debug.StartingWith("Info string found for filter/effect \"_filter_glow\":").size(), 1u);
  EXPECT_TRUE(h.error.lines.empty());
}

}  // namespace
