// The writer-built game the resource built-in tests run, and the calls they make on it.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/texture_table.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace restest {

using vnharness::Harness;

using drawtest::Num;

inline RValue Str(const char* text) {
  RValue v;
  RValueInitString(&v, text);  // fresh storage: nothing to release first
  return v;
}

// The calls release their arguments and results, so a run leaves nothing behind.
inline void Release(std::vector<RValue>& args) {
  for (RValue& a : args) RValueDestroy(&a);
}

inline RValue Call(const char* name, std::vector<RValue> args = {}) {
  RValue r = drawtest::Call(name, args);
  Release(args);
  return r;
}

inline double CallNumber(const char* name, std::vector<RValue> args = {}) {
  RValue r = Call(name, std::move(args));
  EXPECT_EQ(RValueKindOf(&r), RVK_NUMBER) << name;
  const double v = RValueKindOf(&r) == RVK_NUMBER ? r.val : -12345;
  RValueDestroy(&r);
  return v;
}

inline std::string Raised(const char* name, std::vector<RValue> args = {}) {
  std::string message = drawtest::Raised(name, args);
  Release(args);
  return message;
}

inline RValue Array(const std::vector<double>& values) {
  RValue v{};
  v.kind = RVK_ARRAY;
  v.pArray = Array_CreateEmpty();
  Array_SetLength(v.pArray, static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) RValueFromReal(&v.pArray->items[i], values[i]);
  return v;
}

inline RValue Copy(const RValue& v) {
  RValue c{};
  RValueAssign(&c, &v);
  return c;
}

inline std::string Text(RValue v) {
  std::string s = RValueKindOf(&v) == RVK_STRING && v.pRefString && v.pRefString->text ? v.pRefString->text : "(not text)";
  RValueDestroy(&v);
  return s;
}

// The font sprite's frames: each frame's colour (RGBA words) and the span of its trimmed image
// inside the 6-pixel frame (target x and width).
constexpr uint32_t kGlyphColours[6] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFFFFu};
constexpr int32_t kGlyphLeft[5] = {1, 0, 2, 0, 1};
constexpr int32_t kGlyphWidth[5] = {2, 3, 4, 6, 5};

// Page 0: 48 x 8, three 16 x 8 frames of spr_a (red, green, blue). Page 1: 32 x 8 for the
// font sprite, five frames whose trimmed spans are 2 to 6 pixels wide.
// Sprites: 0 spr_a, 1 spr_vec (vector), 2 spr_font (5 frames), 3 spr_two (2 frames).
// Objects: 0 obj_show (spr_a), 1 obj_mask (no sprite, spr_a as mask), 2 obj_run.
inline std::string Game() {
  std::string page0, page1;
  const uint32_t colours[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 48; ++x) page0 += (page0.empty() ? "" : ", ") + std::to_string(colours[x / 16]);
  // Page 1: frame i's columns [6i, 6i + 6) in a colour of their own.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x) page1 += (page1.empty() ? "" : ", ") + std::to_string(kGlyphColours[x / 6]);
  return R"({
  "header": {"bytecode_version": 17, "name": "resources", "room_order": ["room"],
             "window_width": 64, "window_height": 32},
  "code": [{"name": "step"}],
  "scripts": [{"name": "effect_ripple", "code": 64, "constructor": true}],
  "variables": {"list": []}, "functions": [],
  "texture_pages": [{"group": 0, "raw": {"width": 48, "height": 8, "texels": [)" + page0 + R"(]}},
                    {"group": 1, "raw": {"width": 32, "height": 8, "texels": [)" + page1 + R"(]}}],
  "page_entries": [{"x": 0, "w": 16, "h": 8, "page": 0}, {"x": 16, "w": 16, "h": 8, "page": 0},
                   {"x": 32, "w": 16, "h": 8, "page": 0},
                   {"x": 0, "w": 2, "h": 6, "target_x": 1, "frame_w": 6, "frame_h": 6, "page": 1},
                   {"x": 6, "w": 3, "h": 6, "target_x": 0, "frame_w": 6, "frame_h": 6, "page": 1},
                   {"x": 12, "w": 4, "h": 6, "target_x": 2, "frame_w": 6, "frame_h": 6, "page": 1},
                   {"x": 18, "w": 6, "h": 6, "target_x": 0, "frame_w": 6, "frame_h": 6, "page": 1},
                   {"x": 24, "w": 5, "h": 6, "target_x": 1, "frame_w": 6, "frame_h": 6, "page": 1}],
  "sprites": [
    {"name": "spr_a", "width": 16, "height": 8, "bbox": [0, 0, 15, 7], "bbox_mode": 1, "origin": [0, 0],
     "frames": [0, 1, 2]},
    {"name": "spr_vec", "kind": 1, "pages": [0], "vector": {"version": 8}},
    {"name": "spr_font", "width": 6, "height": 6, "frames": [3, 4, 5, 6, 7]},
    {"name": "spr_two", "width": 6, "height": 6, "frames": [3, 4]}],
  "texture_groups": [
    {"name": "tg_a", "load_type": 0, "pages": [0], "sprites": [0, 1]},
    {"name": "tg_b", "load_type": 0, "pages": [1], "sprites": [2, 3], "fonts": [0]},
    {"name": "tg_ext", "directory": "tex", "extension": ".png", "load_type": 1, "pages": [], "tilesets": [4]}],
  "shaders": [{"name": "_filter_tint_shader", "attributes": ["in_Position", "in_Colour", "in_TextureCoord"],
     "vertex": {"source": "#version 330 core\nlayout(std140, row_major) uniform tw_VS { mat4 tw_Matrices[5]; };\nlayout(location = 0) in vec3 in_Position;\nlayout(location = 1) in vec4 in_Colour;\nlayout(location = 2) in vec2 in_TextureCoord;\nout vec2 v_uv;\nout vec4 v_col;\nvoid main() { gl_Position = vec4(in_Position, 1.0) * tw_Matrices[4]; v_uv = in_TextureCoord; v_col = in_Colour; }\n",
                "buffers": [{"name": "tw_VS", "uniforms": [{"name": "tw_Matrices", "columns": 4, "rows": 4, "elements": 5}]}],
                "inputs": [{"semantic": "POSITION"}, {"semantic": "COLOR"}, {"semantic": "TEXCOORD"}]},
     "pixel": {"source": "#version 330 core\nuniform sampler2D tw_BaseTexture;\nin vec2 v_uv;\nin vec4 v_col;\nout vec4 out_Colour;\nvoid main() { out_Colour = texture(tw_BaseTexture, v_uv) * v_col; }\n",
               "samplers": [{"name": "tw_BaseTexture", "register": 0}]}},
    {"name": "_filter_glow_shader", "attributes": ["in_Position", "in_Colour", "in_TextureCoord"],
     "vertex": {"source": "#version 330 core\nlayout(std140, row_major) uniform tw_VS { mat4 tw_Matrices[5]; };\nlayout(location = 0) in vec3 in_Position;\nlayout(location = 1) in vec4 in_Colour;\nlayout(location = 2) in vec2 in_TextureCoord;\nout vec2 v_uv;\nout vec4 v_col;\nvoid main() { gl_Position = vec4(in_Position, 1.0) * tw_Matrices[4]; v_uv = in_TextureCoord; v_col = in_Colour; }\n",
                "buffers": [{"name": "tw_VS", "uniforms": [{"name": "tw_Matrices", "columns": 4, "rows": 4, "elements": 5}]}],
                "inputs": [{"semantic": "POSITION"}, {"semantic": "COLOR"}, {"semantic": "TEXCOORD"}]},
     "pixel": {"source": "#version 330 core\nuniform sampler2D tw_BaseTexture;\nin vec2 v_uv;\nin vec4 v_col;\nout vec4 out_Colour;\nvoid main() { out_Colour = texture(tw_BaseTexture, v_uv) * v_col; }\n",
               "samplers": [{"name": "tw_BaseTexture", "register": 0}]}}],
  "effects": [{"name": "_filter_tint", "text": "{\"name\": \"_filter_tint\", \"type\": \"filter\", \"parameters\": [
      {\"name\": \"g_Colour\", \"type\": \"float\", \"elements\": 4, \"defaults\": [1, 0, 0, 1]},
      {\"name\": \"g_Amount\", \"type\": \"float\", \"elements\": 1, \"default\": 0.5},
      {\"name\": \"g_Tex\", \"type\": \"sampler\", \"elements\": 1, \"default\": \"spr_font\"},
      {\"name\": \"g_Grid\", \"type\": \"float\", \"elements\": 4, \"arraysize\": 2, \"defaults\": [3, 4, 5]},
      7]}"}],
  "objects": [
    {"name": "obj_show", "sprite": 0},
    {"name": "obj_mask", "mask": 0},
    {"name": "obj_run", "events": [{"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room", "width": 64, "height": 32, "instances": [
    {"object": "obj_show", "x": 10, "y": 10, "id": 100001},
    {"object": "obj_show", "x": 30, "y": 10, "id": 100002},
    {"object": "obj_show", "x": 50, "y": 10, "id": 100003},
    {"object": "obj_mask", "x": 70, "y": 10, "id": 100004},
    {"object": "obj_run", "x": 0, "y": 0, "id": 100005}]}]
})";
}

// Runs setup in the first step of the game and body in the second, with the running instance.
inline void RunOnce(Harness& h, const std::function<void()>& body,
                    const std::function<void(KXObjectBase*)>& setup = nullptr) {
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != 0 || ran) return;
    if (h.frame == 1) {
      if (setup) setup(self);
      return;
    }
    ran = true;
    body();
  };
  h.RunGame(2);
  EXPECT_TRUE(ran);
  // Without graphics nothing empties the texture table that sprites made at run time use.
  if (!h.gl) GR_Texture_FreeAll();
}

inline CInstance* FindInstance(int32_t id) {
  CRoom* room = Room_Current();
  if (!room) return nullptr;
  for (RoomInstances* list : {&room->active, &room->inactive})
    for (CInstance* in = list->first; in; in = in->roomNext)
      if (in->id == id) return in;
  return nullptr;
}

}  // namespace restest
