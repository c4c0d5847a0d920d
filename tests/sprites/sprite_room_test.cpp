// Sprites in whole runs of writer-built games: instances take their sprites' boxes, so
// place_meeting agrees with a walk over every instance; images advance at their sprites' own
// playback speeds; sprite_width and its kin read the sprite.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/convert.h"
#include "engine/core/rvalue.h"
#include "engine/runner/builtins/builtins_resource.h"
#include "engine/runner/builtins/game_cores.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/collision_search.h"
#include "engine/runner/instances/instance.h"
#include "engine/sprites/sprite_table.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

// spr_box: 16 x 16, box (2, 3)-(13, 12), origin (8, 8), four frames at 15 per second.
// spr_fast: eight frames at 2 per game frame. Game speed 60.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "sprites", "game_speed": 60, "room_order": ["room"]},
  "code": [{"name": "box_step"}, {"name": "fast_step"}],
  "variables": {"list": []}, "functions": [],
  "page_entries": [{"w": 16, "h": 16}],
  "sprites": [
    {"name": "spr_box", "width": 16, "height": 16, "bbox": [2, 3, 13, 12], "origin": [8, 8], "collision": 0,
     "speed": 15, "speed_type": 0, "frames": [0, 0, 0, 0]},
    {"name": "spr_fast", "width": 8, "height": 8, "collision": 0, "speed": 2, "speed_type": 1,
     "frames": [0, 0, 0, 0, 0, 0, 0, 0]}],
  "objects": [
    {"name": "obj_box", "sprite": 0, "events": [{"type": "step", "subtype": 0, "code": "box_step"}]},
    {"name": "obj_fast", "sprite": 1, "events": [{"type": "step", "subtype": 0, "code": "fast_step"}]}],
  "rooms": [{"name": "room", "instances": [
    {"object": "obj_box", "x": 40, "y": 40, "id": 100001},
    {"object": "obj_box", "x": 60, "y": 44, "id": 100002},
    {"object": "obj_box", "x": 51, "y": 70, "id": 100003},
    {"object": "obj_box", "x": 90, "y": 20, "id": 100004},
    {"object": "obj_fast", "x": 120, "y": 120, "id": 100005}]}]
})";

CInstance* Find(int32_t id) {
  for (CInstance* in : Harness::Instances())
    if (in->id == id) return in;
  return nullptr;
}

// What place_meeting should answer: every other live instance of the target tested directly.
bool Brute(CInstance* self, float x, float y, int32_t target) {
  const float ox = self->x, oy = self->y;
  self->SetPosition(x, y);
  Compute_BoundingBox(self, false);
  bool hit = false;
  for (CInstance* in : Harness::Instances()) {
    if (in == self || (target >= 0 && in->objectIndex != target)) continue;
    Instance_RefreshBox(in);
    if (Collision_Instance(in, self, false)) hit = true;
  }
  self->SetPosition(ox, oy);
  Compute_BoundingBox(self, true);
  return hit;
}

double Variable(const char* name, CInstance* in) {
  const VariableServiceCores* s = g_VariableServices[VARIABLE_SERVICE_SPRITES];
  RValue v;
  RValueFromReal(&v, -1);
  if (!s || !s->read || !s->read(name, in, 0, &v)) return -999;
  return RValueToReal(&v);
}

TEST(SpriteRooms, InstancesMeetThroughTheirSpritesBoxes) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  int checked = 0, hits = 0, misses = 0;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (h.frame != 1 || code != 0 || Harness::IdOf(self) != 100001) return;
    ASSERT_EQ(Sprite_FindByName("spr_box"), 0);
    int32_t kind = -1;
    EXPECT_EQ(Asset_FindByName("spr_fast", &kind), 1);  // asset_get_index finds sprites by name
    EXPECT_EQ(kind, ASSET_SPRITE);
    EXPECT_STREQ(Asset_GetNameByType(0, ASSET_SPRITE), "spr_box");
    EXPECT_EQ(Asset_GetNameByType(2, ASSET_SPRITE), nullptr);
    CInstance* a = Find(100001);
    ASSERT_NE(a, nullptr);
    Instance_RefreshBox(a);
    EXPECT_EQ(a->bboxLeft, 34.0f);  // x + (2 - 8)
    EXPECT_EQ(a->bboxTop, 35.0f);   // y + (3 - 8)
    EXPECT_EQ(a->bboxRight, 46.0f);
    EXPECT_EQ(a->bboxBottom, 45.0f);
    EXPECT_EQ(Variable("sprite_width", a), 16.0);
    EXPECT_EQ(Variable("sprite_yoffset", a), 8.0);
    a->SetImageXScale(-2.0f);
    EXPECT_EQ(Variable("sprite_width", a), -32.0);
    EXPECT_EQ(Variable("sprite_xoffset", a), -16.0);
    a->SetImageXScale(1.0f);
    for (float y = 10.0f; y <= 90.0f; y += 2.5f) {
      for (float x = 20.0f; x <= 110.0f; x += 2.5f) {
        for (int32_t target : {0, 1, -3}) {
          const bool expected = Brute(a, x, y, target);
          ASSERT_EQ(Instance_PlaceMeeting(a, target, x, y), expected) << x << "," << y << " target " << target;
          ++checked;
          (expected ? hits : misses) += 1;
        }
      }
    }
  };
  h.RunGame(2);
  EXPECT_GT(checked, 3000);
  EXPECT_GT(hits, 100);  // the walk met both answers often
  EXPECT_GT(misses, 100);
}

TEST(SpriteRooms, ImagesAdvanceAtTheirSpritesPlaybackSpeeds) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  std::vector<float> box, fast;
  h.afterFrame = [&](int64_t) {
    box.push_back(Find(100001)->imageIndex);
    fast.push_back(Find(100005)->imageIndex);
  };
  h.RunGame(6);
  // 15 frames a second at 60 game frames a second: a quarter frame each step, wrapping at 4.
  EXPECT_EQ(box, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f}));
  // 2 frames each game frame, wrapping at 8.
  EXPECT_EQ(fast, (std::vector<float>{2, 4, 6, 0, 2, 4}));
}

}  // namespace
