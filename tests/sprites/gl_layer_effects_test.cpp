// Filter effects on the OpenGL back end: layers composited through a filter shader, read back
// from the screen target, and the temporary surfaces' pool keeping a released surface for the
// frames the manager's step allows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/draw/surface.h"
#include "engine/gpu/device.h"
#include "engine/sprites/layers/effects_manager.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using drawtest::Call;
using drawtest::Num;
using vnharness::Harness;

char At(const std::vector<uint8_t>& s, int32_t w, int x, int y) {
  const uint8_t* p = &s[(static_cast<size_t>(y) * w + x) * 4];
  if (p[0] == 255 && p[1] == 0 && p[2] == 0) return 'R';
  if (p[0] == 0 && p[1] == 255 && p[2] == 0) return 'G';
  if (p[0] == 0 && p[1] == 0 && p[2] == 255) return 'B';
  return '?';
}

// A filter that swaps red and green, so a red layer seen through it is green.
std::string SwapGame(const char* layers) {
  return std::string(R"({
  "header": {"bytecode_version": 17, "name": "swap", "room_order": ["room0"], "window_width": 16, "window_height": 16},
  "code": [{"name": "c0"}, {"name": "c1"}, {"name": "c2"}],
  "variables": {"list": []}, "functions": [],
  "shaders": [{"name": "_filter_swap_shader", "attributes": ["in_Position", "in_Colour", "in_TextureCoord"],
     "vertex": {"source": "#version 330 core\nlayout(std140, row_major) uniform tw_VS { mat4 tw_Matrices[5]; };\nlayout(location = 0) in vec3 in_Position;\nlayout(location = 1) in vec4 in_Colour;\nlayout(location = 2) in vec2 in_TextureCoord;\nout vec2 v_uv;\nout vec4 v_col;\nvoid main() { gl_Position = vec4(in_Position, 1.0) * tw_Matrices[4]; v_uv = in_TextureCoord; v_col = in_Colour; }\n",
                "buffers": [{"name": "tw_VS", "uniforms": [{"name": "tw_Matrices", "columns": 4, "rows": 4, "elements": 5}]}],
                "inputs": [{"semantic": "POSITION"}, {"semantic": "COLOR"}, {"semantic": "TEXCOORD"}]},
     "pixel": {"source": "#version 330 core\nuniform sampler2D tw_BaseTexture;\nin vec2 v_uv;\nin vec4 v_col;\nout vec4 out_Colour;\nvoid main() { vec4 t = texture(tw_BaseTexture, v_uv); out_Colour = vec4(t.g, t.r, t.b, t.a) * v_col; }\n",
               "samplers": [{"name": "tw_BaseTexture", "register": 0}]}}],
  "objects": [{"name": "obj_back", "events": [{"type": "draw", "subtype": 0, "code": "c0"}]},
              {"name": "obj_middle", "events": [{"type": "draw", "subtype": 0, "code": "c1"}]},
              {"name": "obj_front", "events": [{"type": "draw", "subtype": 0, "code": "c2"}]}],
  "rooms": [{"name": "room0", "width": 16, "height": 16,
     "instances": [{"object": "obj_back", "x": 0, "y": 0, "id": 100001}, {"object": "obj_middle", "x": 0, "y": 0, "id": 100002},
                   {"object": "obj_front", "x": 0, "y": 0, "id": 100003}],
     "layers": [)") + layers + R"(]}]
})";
}

void Rectangle(double colour, double x1, double y1, double x2, double y2) {
  Call("draw_set_colour", {Num(colour)});
  Call("draw_rectangle", {Num(x1), Num(y1), Num(x2), Num(y2), Num(0)});
}

// Back: all blue with a red square at the top left. Middle: a red square at the bottom right.
// Front: a red square at the top right. Each layer draws one object.
std::vector<uint8_t> DrawThroughFilter(const char* layers, int32_t* width) {
  Harness h;
  h.gl = true;
  g_GpuDisplay = GpuDisplayState{};
  std::string error;
  EXPECT_TRUE(h.Build(SwapGame(layers), &error)) << error;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    constexpr double kRed = 0x0000FF, kBlue = 0xFF0000;
    if (code == 0) {
      Rectangle(kBlue, 0, 0, 15, 15);
      Rectangle(kRed, 0, 0, 5, 5);
    }
    if (code == 1) Rectangle(kRed, 10, 10, 15, 15);
    if (code == 2) Rectangle(kRed, 10, 0, 15, 5);
  };
  std::vector<uint8_t> screen;
  int32_t height = 0;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 2) {
      EXPECT_TRUE(Harness::CaptureScreenTarget(&screen, width, &height));
    }
  };
  EXPECT_EQ(h.RunGame(2), 0);
  return screen;
}

// A filter given by the room data affects only its own layer: the middle layer's square comes
// out green, the layers behind and in front keep their colours.
TEST(GlLayerEffects, ASingleLayerFilterChangesOnlyItsOwnLayersPixels) {
  int32_t w = 0;
  const std::vector<uint8_t> s = DrawThroughFilter(R"(
      {"name": "front", "id": 1, "type": "instances", "depth": 10, "instances": [100003]},
      {"name": "middle", "id": 2, "type": "instances", "depth": 20, "instances": [100002],
       "effect": {"type": "_filter_swap", "properties": []}},
      {"name": "back", "id": 3, "type": "instances", "depth": 30, "instances": [100001]})", &w);
  ASSERT_EQ(w, 16);
  EXPECT_EQ(At(s, w, 12, 12), 'G');  // the filtered layer
  EXPECT_EQ(At(s, w, 2, 2), 'R');    // behind it
  EXPECT_EQ(At(s, w, 12, 2), 'R');   // in front of it
  EXPECT_EQ(At(s, w, 7, 12), 'B');   // the filtered layer left these pixels alone
}

// A filter named after its layer runs over everything drawn up to and with that layer; layers
// drawn after it are not filtered.
TEST(GlLayerEffects, AWholeTargetFilterChangesEverythingDrawnBeforeItsLayerEnds) {
  int32_t w = 0;
  const std::vector<uint8_t> s = DrawThroughFilter(R"(
      {"name": "front", "id": 1, "type": "instances", "depth": 10, "instances": [100003]},
      {"name": "filter_swap", "id": 2, "type": "instances", "depth": 20, "instances": [100002]},
      {"name": "back", "id": 3, "type": "instances", "depth": 30, "instances": [100001]})", &w);
  ASSERT_EQ(w, 16);
  EXPECT_EQ(At(s, w, 12, 12), 'G');
  EXPECT_EQ(At(s, w, 2, 2), 'G');
  EXPECT_EQ(At(s, w, 12, 2), 'R');
  EXPECT_EQ(At(s, w, 7, 12), 'B');
}

// An identity filter: the surface's texels times the vertex colour (white).
const char kGame[] = R"({
  "header": {"bytecode_version": 17, "name": "filters", "room_order": ["room0"], "window_width": 16, "window_height": 16},
  "code": [{"name": "c0"}, {"name": "c1"}],
  "variables": {"list": []}, "functions": [],
  "shaders": [{"name": "_filter_ident_shader", "attributes": ["in_Position", "in_Colour", "in_TextureCoord"],
     "vertex": {"source": "#version 330 core\nlayout(std140, row_major) uniform tw_VS { mat4 tw_Matrices[5]; };\nlayout(location = 0) in vec3 in_Position;\nlayout(location = 1) in vec4 in_Colour;\nlayout(location = 2) in vec2 in_TextureCoord;\nout vec2 v_uv;\nout vec4 v_col;\nvoid main() { gl_Position = vec4(in_Position, 1.0) * tw_Matrices[4]; v_uv = in_TextureCoord; v_col = in_Colour; }\n",
                "buffers": [{"name": "tw_VS", "uniforms": [{"name": "tw_Matrices", "columns": 4, "rows": 4, "elements": 5}]}],
                "inputs": [{"semantic": "POSITION"}, {"semantic": "COLOR"}, {"semantic": "TEXCOORD"}]},
     "pixel": {"source": "#version 330 core\nuniform sampler2D tw_BaseTexture;\nin vec2 v_uv;\nin vec4 v_col;\nout vec4 out_Colour;\nvoid main() { out_Colour = texture(tw_BaseTexture, v_uv) * v_col; }\n",
               "samplers": [{"name": "tw_BaseTexture", "register": 0}]}}],
  "objects": [{"name": "obj_back", "events": [{"type": "draw", "subtype": 0, "code": "c0"}]},
              {"name": "obj_front", "events": [{"type": "draw", "subtype": 0, "code": "c1"}]}],
  "rooms": [{"name": "room0", "width": 16, "height": 16,
     "instances": [{"object": "obj_back", "x": 0, "y": 0, "id": 100001}, {"object": "obj_front", "x": 0, "y": 0, "id": 100002}],
     "layers": [
       {"name": "front", "id": 1, "type": "instances", "depth": 10, "instances": [100002],
        "effect": {"type": "_filter_ident", "properties": []}},
       {"name": "back", "id": 2, "type": "instances", "depth": 20, "instances": [100001]}]}]
})";

// A filter that shows what reached it: red is its sampler's texel width x 8 times the green of
// the sprite it samples, green the texel height x 8, blue whether its clock has started.
std::string ProbeGame() {
  std::string texels;
  for (int i = 0; i < 32 * 16; ++i) texels += i ? ", 4278255360" : "4278255360";  // opaque green
  return R"({
  "header": {"bytecode_version": 17, "name": "probe", "room_order": ["room0"], "window_width": 16, "window_height": 16},
  "code": [{"name": "c0"}],
  "variables": {"list": []}, "functions": [],
  "texture_pages": [{"raw": {"width": 32, "height": 16, "texels": [)" + texels + R"(]}}],
  "page_entries": [{"x": 0, "y": 0, "w": 32, "h": 16, "page": 0}],
  "sprites": [{"name": "spr_probe", "width": 32, "height": 16, "frames": [0]}],
  "effects": [{"name": "_filter_probe", "text": "{\"name\": \"_filter_probe\", \"type\": \"filter\", \"parameters\": [
      {\"name\": \"g_Tex\", \"type\": \"sampler\", \"elements\": 1, \"default\": \"spr_probe\", \"options\": \"repeat\"}]}"}],
  "shaders": [{"name": "_filter_probe_shader", "attributes": ["in_Position", "in_Colour", "in_TextureCoord"],
     "vertex": {"source": "#version 330 core\nlayout(std140, row_major) uniform tw_VS { mat4 tw_Matrices[5]; };\nlayout(location = 0) in vec3 in_Position;\nlayout(location = 1) in vec4 in_Colour;\nlayout(location = 2) in vec2 in_TextureCoord;\nvoid main() { gl_Position = vec4(in_Position, 1.0) * tw_Matrices[4]; }\n",
                "buffers": [{"name": "tw_VS", "uniforms": [{"name": "tw_Matrices", "columns": 4, "rows": 4, "elements": 5}]}],
                "inputs": [{"semantic": "POSITION"}, {"semantic": "COLOR"}, {"semantic": "TEXCOORD"}]},
     "pixel": {"source": "#version 330 core\nuniform sampler2D tw_BaseTexture;\nuniform sampler2D g_Tex;\nlayout(std140) uniform PS { vec2 g_TexTexelSize; float tw_pTime; };\nout vec4 out_Colour;\nvoid main() { out_Colour = vec4(g_TexTexelSize.x * 8.0 * texture(g_Tex, vec2(0.5)).g, g_TexTexelSize.y * 8.0, tw_pTime > 0.0 ? 1.0 : 0.0, 1.0); }\n",
               "buffers": [{"name": "PS", "uniforms": [{"name": "g_TexTexelSize", "columns": 2}, {"name": "tw_pTime"}]}],
               "samplers": [{"name": "tw_BaseTexture", "register": 0}, {"name": "g_Tex", "register": 1}]}}],
  "objects": [{"name": "obj", "events": [{"type": "draw", "subtype": 0, "code": "c0"}]}],
  "rooms": [{"name": "room0", "width": 16, "height": 16,
     "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}],
     "layers": [{"name": "probed", "id": 1, "type": "instances", "depth": 10, "instances": [100001],
                 "effect": {"type": "_filter_probe", "properties": []}}]}]
})";
}

// The sampler parameter binds its 32 x 16 sprite and sets its texel size (1/32, 1/16); the
// clock reads 0 in the frame of the first step and more than 0 afterwards.
TEST(GlLayerEffects, AFilterGetsItsSamplerTexelSizeAndAClockStartingAtZero) {
  Harness h;
  h.gl = true;
  g_GpuDisplay = GpuDisplayState{};
  std::string error;
  ASSERT_TRUE(h.Build(ProbeGame(), &error)) << error;
  std::vector<std::vector<int>> seen;
  h.afterFrame = [&](int64_t) {
    std::vector<uint8_t> screen;
    int32_t w = 0, height = 0;
    ASSERT_TRUE(Harness::CaptureScreenTarget(&screen, &w, &height));
    const uint8_t* p = &screen[(8 * static_cast<size_t>(w) + 8) * 4];
    seen.push_back({p[0], p[1], p[2]});
  };
  EXPECT_EQ(h.RunGame(3), 0);
  ASSERT_EQ(seen.size(), 3u);
  for (size_t f = 0; f < seen.size(); ++f) {
    SCOPED_TRACE(f + 1);
    EXPECT_NEAR(seen[f][0], 64, 1);
    EXPECT_NEAR(seen[f][1], 128, 1);
    EXPECT_EQ(seen[f][2], f == 0 ? 0 : 255);
  }
}

// A surface released in the draw of frame 2 is taken again in frame 3; released once more, it
// survives the steps of frames 4 and 5 (released no more than one manager frame before) and is
// freed by the step of frame 6.
TEST(GlLayerEffects, ReleasedTemporarySurfaceIsReusedAndFreedByTheStepAfterNext) {
  Harness h;
  h.gl = true;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  int32_t first = -1, again = -1;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    if (h.frame == 2) {
      first = g_EffectsManager.AcquireTempSurface(8, 8);
      g_EffectsManager.ReleaseTempSurface(first);
    }
    if (h.frame == 3) {
      again = g_EffectsManager.AcquireTempSurface(8, 8);
      g_EffectsManager.ReleaseTempSurface(again);
      g_EffectsManager.ReleaseTempSurface(again);  // not in use any more: only logged
    }
  };
  std::vector<bool> exists;
  h.afterFrame = [&](int64_t) { exists.push_back(first >= 0 && GR_Surface_Exists(first)); };
  EXPECT_EQ(h.RunGame(7), 0);
  ASSERT_GE(first, 0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(exists, (std::vector<bool>{false, true, true, true, true, false, false}));
  const std::string message = "Trying to release temp surface " + std::to_string(first) + " which isn't in use\n";
  EXPECT_TRUE(h.debug.Has(message.c_str()));
}

}  // namespace
