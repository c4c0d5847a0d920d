// A writer-built game with one skeleton sprite, for the harness tests of skeleton instances.
//
// spr_lift: a 16 x 16 green "body" on the root bone and an 8 x 8 white "dot" tinted red on the
// "arm" bone, with an 8 x 8 bounding box on the arm. Its one animation "lift" raises the arm by
// 24 pixels over 1 s (60 frames) and fires "lifted" at 0.5 s. spr_block: a plain 8 x 8 sprite.
// Codes: 0 the skeleton's step, 1 its "Animation Update", 2 its animation event, 3 its draw
// begin, 4 the plain object's step.
#pragma once
#include <string>

namespace skeletongame {

inline std::string Quoted(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') q += '\\';
    if (c == '\n') q += "\\n";
    else q += c;
  }
  return q + "\"";
}

inline const char* kJson = R"({
  "skeleton": {"spine": "3.8.99", "width": 16, "height": 16},
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root"}],
  "slots": [
    {"name": "body", "bone": "root", "attachment": "body"},
    {"name": "hand", "bone": "arm", "attachment": "dot", "color": "ff0000ff"},
    {"name": "hit", "bone": "arm", "attachment": "hitbox"}
  ],
  "skins": [
    {"name": "default", "attachments": {
      "body": {"body": {"width": 16, "height": 16}},
      "hand": {"dot": {"width": 8, "height": 8}},
      "hit": {"hitbox": {"type": "boundingbox", "vertexCount": 4, "vertices": [-4, -4, 4, -4, 4, 4, -4, 4]}}
    }},
    {"name": "bare", "attachments": {}}
  ],
  "events": {"lifted": {"int": 7, "string": "up"}},
  "animations": {
    "lift": {
      "bones": {"arm": {"translate": [{"time": 0}, {"time": 1, "y": 24}]}},
      "events": [{"time": 0.5, "name": "lifted", "float": 2.5}]
    },
    "rest": {"bones": {"arm": {"translate": [{"time": 0}, {"time": 0.5}]}}}
  }
})";

inline const char* kAtlas =
    "page.png\nsize: 32,32\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
    "body\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n"
    "dot\n  rotate: false\n  xy: 16, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n";

// The 32 x 32 page: green at (0, 0)-(16, 16), white at (16, 0)-(24, 8), clear elsewhere.
inline std::string PageTexels() {
  std::string t;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const char* texel = x < 16 && y < 16 ? "4278255360" : x >= 16 && x < 24 && y < 8 ? "4294967295" : "0";
      if (!t.empty()) t += ", ";
      t += texel;
    }
  return t;
}

// The skeleton instance (id 100001) stands at (32, 40); the block (100002) at (32, 20) covers
// (32, 20)-(39, 27), where the arm's box reaches only once the arm is lifted 9 pixels or more.
// The skeleton sprite's own box (the editor's bounds of the whole animation) is what the
// collision index files the instance under.
inline std::string Game() {
  return std::string(R"({
  "header": {"bytecode_version": 17, "name": "skeletons", "game_speed": 60, "room_order": ["room0"],
             "window_width": 64, "window_height": 64},
  "code": [{"name": "skel_step"}, {"name": "skel_update"}, {"name": "skel_event"}, {"name": "skel_begin"},
           {"name": "block_step"}],
  "variables": {"list": []}, "functions": [],
  "texture_pages": [{"raw": {"width": 32, "height": 32, "texels": [)") +
         PageTexels() + R"(]}}],
  "page_entries": [{"x": 0, "y": 0, "w": 32, "h": 32, "page": 0}, {"x": 0, "y": 0, "w": 8, "h": 8, "page": 0}],
  "sprites": [
    {"name": "spr_lift", "kind": 2, "width": 32, "height": 64, "origin": [16, 48], "bbox": [0, 0, 31, 63],
     "speed": 60, "pages": [0],
     "skeleton": {"version": 2, "json": )" +
         Quoted(kJson) + R"(, "atlas": )" + Quoted(kAtlas) + R"(, "pages": [[32, 32]]}},
    {"name": "spr_block", "width": 8, "height": 8, "bbox": [0, 0, 7, 7], "frames": [1]}],
  "objects": [
    {"name": "obj_skel", "sprite": 0, "events": [
      {"type": "step", "subtype": 0, "code": "skel_step"},
      {"type": "other", "subtype": 58, "code": "skel_update"},
      {"type": "other", "subtype": 59, "code": "skel_event"},
      {"type": "draw", "subtype": 72, "code": "skel_begin"}]},
    {"name": "obj_block", "sprite": 1, "events": [{"type": "step", "subtype": 0, "code": "block_step"}]}],
  "rooms": [{"name": "room0", "width": 64, "height": 64, "speed": 60, "colour": 16711680,
             "instances": [{"object": "obj_skel", "x": 32, "y": 40, "id": 100001},
                           {"object": "obj_block", "x": 32, "y": 20, "id": 100002}]}]
})";
}

}  // namespace skeletongame
