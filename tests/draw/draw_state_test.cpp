// The draw state and colour helpers through their built-ins: colours, alpha, circle precision,
// corner colours, HSV and merges, the switches, and the start and reset rules.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/builtins.h"
#include "engine/draw/colour.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/graphics_builtins.h"
#include "engine/gpu/texture_draw.h"
#include "engine/runner/rooms/run_state.h"
#include "tests/draw/draw_calls.h"

namespace {

using drawtest::Call;
using drawtest::CallNumber;
using drawtest::Num;

class DrawState_ : public ::testing::Test {
 protected:
  void SetUp() override {
    DrawState_ResetAll();
    if (Function_FindBuiltIn("draw_set_colour") < 0) RegisterGraphicsFunctions();
  }
  void TearDown() override {
    DrawState_ResetAll();
    DrawState_UninstallTextureSeam();
  }
};

TEST_F(DrawState_, CirclePrecisionIsAMultipleOfFourFromFourToSixtyFour) {
  const int32_t cases[][2] = {{0, 4}, {5, 4}, {7, 4}, {8, 8}, {63, 60}, {64, 64}, {100, 64}, {-9, 4}};
  for (const auto& c : cases) {
    Call("draw_set_circle_precision", {Num(c[0])});
    EXPECT_EQ(CallNumber("draw_get_circle_precision"), c[1]) << c[0];
  }
  // The table closes the circle: its last entry is its first, and a quarter turn is (0, 1).
  GR_Draw_SetCirclePrecision(24);
  EXPECT_FLOAT_EQ(g_DrawState.circleCos[0], 1.0f);
  EXPECT_NEAR(g_DrawState.circleCos[24], 1.0f, 1e-6);
  EXPECT_NEAR(g_DrawState.circleSin[24], 0.0f, 1e-6);
  EXPECT_NEAR(g_DrawState.circleCos[6], 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(g_DrawState.circleSin[6], 1.0f);
}

TEST_F(DrawState_, AlphaIsTruncatedAndClampedAndKeepsTheColour) {
  Call("draw_set_colour", {Num(0x123456)});
  const struct { double in; int32_t byte; } cases[] = {{0.5, 127}, {1.5, 255}, {-1, 0}, {1.0, 255}, {0.999, 254}};
  for (const auto& c : cases) {
    Call("draw_set_alpha", {Num(c.in)});
    EXPECT_EQ(g_DrawState.alpha, c.byte) << c.in;
    EXPECT_EQ(g_DrawState.colour, (static_cast<uint32_t>(c.byte) << 24) | 0x123456u) << c.in;
    EXPECT_EQ(CallNumber("draw_get_colour"), 0x123456) << c.in;  // never the alpha byte
    EXPECT_FLOAT_EQ(static_cast<float>(CallNumber("draw_get_alpha")), c.byte / 255.0f);
  }
  // A colour set later takes the current alpha.
  Call("draw_set_alpha", {Num(0.5)});
  Call("draw_set_colour", {Num(0xFFFFFF)});
  EXPECT_EQ(g_DrawState.colour, 0x7FFFFFFFu);
}

TEST_F(DrawState_, QuadColoursCarryTheAlphaAndTheCornerIds) {
  const uint32_t* c = GR_GetQuadColours(0xFFFFFF, 0.5f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i], 0x7FFFFFFFu) << i;
  Call("shader_enable_corner_id", {Num(1)});
  c = GR_GetQuadColours(0xFFFFFF, 0.5f);
  const uint32_t tagged[4] = {0x7FFEFFFEu, 0x7FFEFFFFu, 0x7FFFFFFEu, 0x7FFFFFFFu};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i], tagged[i]) << i;
  c = GR_GetQuadColours(0x123456, 1.0f);
  const uint32_t other[4] = {0xFF123456u, 0xFF123457u, 0xFF133456u, 0xFF133457u};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i], other[i]) << i;
  Call("shader_enable_corner_id", {Num(0)});
  // Out-of-range alphas clamp; white at a new alpha rebuilds its set.
  EXPECT_EQ(GR_GetQuadColours(0xFFFFFF, 2.0f)[0], 0xFFFFFFFFu);
  EXPECT_EQ(GR_GetQuadColours(0x00FF00, -1.0f)[2], 0x0000FF00u);
  EXPECT_EQ(GR_GetQuadColours(0xFFFFFF, 0.25f)[3], 0x3FFFFFFFu);
}

TEST_F(DrawState_, TextureDrawingReadsTheDrawStateThroughItsSeam) {
  DrawState_InstallTextureSeam();
  GR_SetDrawDepth(20000);
  EXPECT_EQ(g_TextureDrawState.depth(), 16000.0f);
  GR_SetDrawDepth(-20000);
  EXPECT_EQ(g_TextureDrawState.depth(), -16000.0f);
  GR_SetDrawDepth(12.5f);
  EXPECT_EQ(g_TextureDrawState.depth(), 12.5f);
  GR_Draw_SetAlpha(0.5f);
  EXPECT_FLOAT_EQ(g_TextureDrawState.drawAlpha(), 127 / 255.0f);
  g_DrawState.cornerId = true;
  uint32_t out[4];
  g_TextureDrawState.quadColours(0xFFFFFF, 0.5f, out);
  EXPECT_EQ(out[0], 0x7FFEFFFEu);
  EXPECT_EQ(out[3], 0x7FFFFFFFu);
}

TEST_F(DrawState_, ColourBuiltIns) {
  EXPECT_EQ(CallNumber("make_colour_rgb", {Num(300), Num(0), Num(0)}), 300);  // red spills into green
  EXPECT_EQ(CallNumber("make_color_rgb", {Num(1), Num(2), Num(3)}), 0x030201);
  EXPECT_EQ(CallNumber("colour_get_red", {Num(0x030201)}), 1);
  EXPECT_EQ(CallNumber("color_get_green", {Num(0x030201)}), 2);
  EXPECT_EQ(CallNumber("colour_get_blue", {Num(0x030201)}), 3);
  EXPECT_EQ(CallNumber("merge_colour", {Num(0), Num(0xFFFFFF), Num(0.5)}), 0x808080);  // 127.5 to 128
  EXPECT_EQ(CallNumber("merge_color", {Num(0x0000FF), Num(0x00FF00), Num(0.25)}), 0x0040BF);
  // Halves round to even: 1 * 0.5 = 0.5 gives 0, 3 * 0.5 = 1.5 gives 2.
  EXPECT_EQ(GR_Colour_Merge(0x000301, 0, 0.5f), 0x000200u);
  // Amounts past 1 are not clamped; the channel keeps its low 8 bits.
  EXPECT_EQ(GR_Colour_Merge(0, 0x000080, 2.0f), 0u);  // 256 keeps 0
  EXPECT_EQ(GR_Colour_Merge(0, 0x000001, 300.0f), 0x00002Cu);  // 300 & 0xFF
}

TEST_F(DrawState_, HueSaturationValue) {
  const struct { uint32_t colour; float h, s, v; } cases[] = {
      {0x0000FF, 0, 255, 255}, {0x00FF00, 85, 255, 255}, {0xFF0000, 170, 255, 255},
      {0x808080, 0, 0, 128},   {0x000000, 0, 0, 0},       {0xFF00FF, 212.5f, 255, 255},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(static_cast<float>(CallNumber("colour_get_hue", {Num(c.colour)})), c.h) << std::hex << c.colour;
    EXPECT_FLOAT_EQ(static_cast<float>(CallNumber("color_get_saturation", {Num(c.colour)})), c.s);
    EXPECT_FLOAT_EQ(static_cast<float>(CallNumber("colour_get_value", {Num(c.colour)})), c.v);
    const double back = CallNumber("make_colour_hsv", {Num(c.h), Num(c.s), Num(c.v)});
    EXPECT_EQ(static_cast<uint32_t>(back), c.colour) << std::hex << c.colour;
  }
  // Parts outside 0..255 clamp; a hue of 255 is a full turn, which is red again.
  EXPECT_EQ(CallNumber("make_colour_hsv", {Num(-40), Num(999), Num(300)}), 0x0000FF);
  EXPECT_EQ(CallNumber("make_colour_hsv", {Num(255), Num(255), Num(255)}), 0x0000FF);
  uint8_t bytes[3];
  GR_Colour_ToBytes(0x11, 0x22, 0x33, bytes);
  EXPECT_EQ(bytes[0], 0x33);
  EXPECT_EQ(bytes[2], 0x11);
  EXPECT_EQ(GR_Colour_FromBytes(bytes), 0x332211u);
  EXPECT_EQ(GR_Colour_MakeRGBBytes(0x111, 0x222, 0x333), 0x332211);
}

TEST_F(DrawState_, SwitchesAndTheirResults) {
  Call("draw_set_swf_aa_level", {Num(2)});
  EXPECT_EQ(CallNumber("draw_get_swf_aa_level"), 1.0);
  Call("draw_set_swf_aa_level", {Num(-1)});
  EXPECT_EQ(CallNumber("draw_get_swf_aa_level"), 0.0);
  Call("draw_set_swf_aa_level", {Num(0.25)});
  EXPECT_EQ(CallNumber("draw_get_swf_aa_level"), 0.25);
  Call("draw_enable_swf_aa", {Num(1)});
  EXPECT_TRUE(g_DrawSwitches.swfAntialias);
  EXPECT_EQ(CallNumber("draw_enable_skeleton_blendmodes", {Num(1)}), -1);
  EXPECT_EQ(CallNumber("draw_get_enable_skeleton_blendmodes"), 1);
  Call("draw_enable_skeleton_blendmodes", {Num(0)});
  EXPECT_EQ(CallNumber("draw_get_enable_skeleton_blendmodes"), 0);
  Call("draw_enable_drawevent", {Num(0)});
  EXPECT_FALSE(g_RunValues.drawEnabled);
  Call("draw_enable_drawevent", {Num(1)});
  EXPECT_TRUE(g_RunValues.drawEnabled);
}

TEST_F(DrawState_, StartColourPreparationAndGameEnd) {
  // Format 1 without the option: opaque black until a script sets another.
  DrawState_Prepare(false, 0, false);
  EXPECT_EQ(g_DrawState.colour, 0xFF000000u);
  // Format 2: white; the option, top byte included, wins in both formats.
  DrawState_Prepare(false, 0, true);
  EXPECT_EQ(g_DrawState.colour, 0xFFFFFFFFu);
  DrawState_Prepare(true, 0x8000FF00u, false);
  EXPECT_EQ(g_DrawState.colour, 0x8000FF00u);
  EXPECT_EQ(g_DrawState.alpha, 255);  // the option leaves the alpha alone
  // The end of a game gives back the start colour and the default text state; precision and
  // the corner-id mode stay.
  GR_Draw_SetColour(0x123456);
  GR_Draw_SetAlpha(0.1f);
  GR_Draw_SetCirclePrecision(40);
  g_DrawState.cornerId = true;
  g_DrawState.font = 3;
  g_DrawState.halign = 2;
  g_DrawState.valign = 1;
  DrawState_ResetForGameEnd();
  EXPECT_EQ(g_DrawState.colour, 0x8000FF00u);
  EXPECT_EQ(g_DrawState.alpha, 255);
  EXPECT_EQ(g_DrawState.font, -1);
  EXPECT_EQ(g_DrawState.halign, 0);
  EXPECT_EQ(g_DrawState.valign, 0);
  EXPECT_EQ(g_DrawState.circlePrecision, 40);
  EXPECT_TRUE(g_DrawState.cornerId);
}

}  // namespace
