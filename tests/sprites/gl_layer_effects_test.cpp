// Filter effects on the OpenGL back end: the temporary surfaces' pool keeps a released surface
// for the frames the manager's step allows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/draw/surface.h"
#include "engine/sprites/layers/effects_manager.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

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
