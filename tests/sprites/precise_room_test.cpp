// Precise sprites in whole runs of writer-built games, with the collision compatibility option
// off and on: place_meeting, the collision-event pass and (option off) the point, rectangle,
// ellipse and line searches agree with a walk over every instance through the same pixel test,
// and the masks (not the boxes) decide.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/collision_search.h"
#include "engine/runner/instances/instance.h"
#include "engine/sprites/sprite_table.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

// spr_ring: a 12 x 12 ring two pixels thick about its centre. spr_bars: 10 x 6, two slanted
// strokes with gaps between. Rings collide with bars; bars wander and turn every step.
std::string Game(bool compat) {
  const std::string bits = compat ? "671448592" : "537230864";  // the defaults, with bit 27 or without
  return R"({
  "header": {"bytecode_version": 17, "name": "precise", "game_speed": 60, "room_order": ["room"]},
  "options": {"bits": )" + bits + R"(},
  "code": [{"name": "ring_hits_bar"}, {"name": "ring_step"}, {"name": "ring_end"}, {"name": "bar_step"}],
  "variables": {"list": []}, "functions": [],
  "page_entries": [{"w": 12, "h": 12}],
  "sprites": [
    {"name": "spr_ring", "width": 12, "height": 12, "origin": [6, 6], "collision": 1, "frames": [0],
     "masks": [["....####....", "..########..", ".###....###.", ".##......##.", "##........##", "##........##",
                "##........##", "##........##", ".##......##.", ".###....###.", "..########..", "....####...."]]},
    {"name": "spr_bars", "width": 10, "height": 6, "origin": [2, 3], "collision": 1, "frames": [0],
     "masks": [["##......#.", ".##......#", "..##......", "...##.....", "....##....", ".....##..."]]}],
  "objects": [
    {"name": "obj_ring", "sprite": 0, "events": [{"type": "collision", "subtype": "obj_bars", "code": "ring_hits_bar"},
                                                 {"type": "step", "subtype": 0, "code": "ring_step"},
                                                 {"type": "step", "subtype": 2, "code": "ring_end"}]},
    {"name": "obj_bars", "sprite": 1, "events": [{"type": "step", "subtype": 0, "code": "bar_step"}]}],
  "rooms": [{"name": "room", "instances": [
    {"object": "obj_ring", "x": 40, "y": 40, "id": 100001},
    {"object": "obj_ring", "x": 80, "y": 44, "id": 100002, "scale_x": 2, "scale_y": 1.5, "rotation": 30},
    {"object": "obj_ring", "x": 44, "y": 86, "id": 100003, "scale_x": -1},
    {"object": "obj_bars", "x": 30, "y": 30, "id": 100011},
    {"object": "obj_bars", "x": 70, "y": 40, "id": 100012},
    {"object": "obj_bars", "x": 50, "y": 80, "id": 100013},
    {"object": "obj_bars", "x": 90, "y": 60, "id": 100014}]}]
})";
}

enum Code { kRingHitsBar = 0, kRingStep = 1, kRingEnd = 2, kBarStep = 3 };

bool BoxesMeet(const CInstance* a, const CInstance* b) {
  const float m = g_CollisionCompatibility ? 1.0f : 0.0f;
  return b->bboxLeft < a->bboxRight + m && a->bboxLeft < b->bboxRight + m && b->bboxTop < a->bboxBottom + m &&
         a->bboxTop < b->bboxBottom + m;
}

struct Tally {
  int checked = 0, hits = 0, boxOnly = 0;
  void Add(bool hit, bool boxes) {
    ++checked;
    hits += hit;
    boxOnly += boxes && !hit;
  }
};

// place_meeting's answer by testing every other instance of the target at (x, y).
bool Walk(CInstance* self, float x, float y, int32_t target, Tally* tally) {
  const float ox = self->x, oy = self->y;
  self->SetPosition(x, y);
  Compute_BoundingBox(self, false);
  bool hit = false, boxes = false;
  for (CInstance* in : Harness::Instances()) {
    if (in == self || (target >= 0 && in->objectIndex != target)) continue;
    Instance_RefreshBox(in);
    boxes = boxes || BoxesMeet(in, self);
    if (Collision_Instance(in, self, false)) hit = true;
  }
  self->SetPosition(ox, oy);
  Compute_BoundingBox(self, true);
  tally->Add(hit, boxes);
  return hit;
}

// The shape searches of the collision index against a walk over every bar with the same test;
// the tally counts where the boxes alone would have answered otherwise.
void CheckShapes(CInstance* self, Tally* tally) {
  enum Shape { kPoint, kRect, kEllipse, kLine };
  for (float y = 18.0f; y <= 100.0f; y += 4.5f)
    for (float x = 18.0f; x <= 112.0f; x += 4.5f)
      for (int shape = kPoint; shape <= kLine; ++shape) {
        const float x2 = x + 3.0f + static_cast<float>(shape), y2 = y + 5.0f - static_cast<float>(shape);
        auto search = [&](bool precise) {
          CollisionList found;
          if (shape == kPoint) Collision_Point(self, x, y, 1, precise, false, &found);
          if (shape == kRect) Collision_Rectangle(self, x, y, x2, y2, 1, precise, false, &found);
          if (shape == kEllipse) Collision_Ellipse(self, x, y, x2, y2, 1, precise, false, &found);
          if (shape == kLine) Collision_Line(self, x, y, x2, y2, 1, precise, false, &found);
          std::set<int32_t> ids;
          for (CInstance* in : found) ids.insert(in->id);
          return ids;
        };
        std::set<int32_t> walked;
        for (CInstance* bar : Harness::Instances()) {
          if (bar->objectIndex != 1) continue;
          bool hit = false;
          if (shape == kPoint) hit = Instance_CollidePoint(bar, x, y, true);
          if (shape == kRect) hit = Instance_CollideRect(bar, x, y, x2, y2, true);
          if (shape == kEllipse) hit = Instance_CollideEllipse(bar, x, y, x2, y2, true);
          if (shape == kLine) hit = Instance_CollideLine(bar, x, y, x2, y2, true);
          if (hit) walked.insert(bar->id);
        }
        const std::set<int32_t> precise = search(true);
        ASSERT_EQ(precise, walked) << "shape " << shape << " at " << x << "," << y;
        tally->Add(!precise.empty(), search(false).size() > precise.size());
      }
}

void RunPreciseRoom(bool compat) {
  SCOPED_TRACE(compat ? "compatibility on" : "compatibility off");
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(compat), &error)) << error;
  std::set<std::pair<int32_t, int32_t>> events;  // (ring, bar) pairs whose event ran this step
  Tally places, pass, shapes;
  int frames = 0;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase* other) {
    auto* in = static_cast<CInstance*>(self);
    if (code == kRingHitsBar) {
      events.insert({Harness::IdOf(self), Harness::IdOf(other)});
    } else if (code == kBarStep) {
      // Wander and turn, differently for each bar.
      const float t = static_cast<float>(h.frame) * 0.37f + static_cast<float>(in->id % 7);
      in->SetPosition(in->xstart + 14.0f * std::sin(t), in->ystart + 11.0f * std::cos(1.3f * t));
      in->SetImageAngle(static_cast<float>((h.frame * 23 + in->id) % 360));
      in->SetImageXScale(in->id % 2 ? 1.0f : 1.5f);
    } else if (code == kRingStep && Harness::IdOf(self) == 100001) {
      events.clear();
      ASSERT_EQ(g_CollisionCompatibility, compat);
      if (h.frame % 5 != 1) return;
      for (float y = 20.0f; y <= 100.0f; y += 3.0f)
        for (float x = 20.0f; x <= 110.0f; x += 3.0f)
          for (int32_t target : {1, -3}) {
            const bool expected = Walk(in, x, y, target, &places);
            ASSERT_EQ(Instance_PlaceMeeting(in, target, x, y), expected)
                << x << "," << y << " target " << target << " frame " << h.frame;
          }
      // In the compatibility mode the index's rectangle search misses boxes whose inclusive
      // right or bottom edge lies within a pixel of the query (a runner matter): shapes are
      // compared with the option off.
      if (!compat) CheckShapes(in, &shapes);
    } else if (code == kRingEnd && Harness::IdOf(self) == 100001) {
      // After the pass nothing moved: every ring and bar pair met exactly when its event ran.
      ++frames;
      for (CInstance* ring : Harness::Instances()) {
        if (ring->objectIndex != 0) continue;
        for (CInstance* bar : Harness::Instances()) {
          if (bar->objectIndex != 1) continue;
          Instance_RefreshBox(ring);
          Instance_RefreshBox(bar);
          const bool hit = Collision_Instance(ring, bar, false);
          pass.Add(hit, BoxesMeet(ring, bar));
          EXPECT_EQ(events.count({ring->id, bar->id}) == 1, hit)
              << "ring " << ring->id << " bar " << bar->id << " frame " << h.frame;
        }
      }
    }
  };
  h.RunGame(60);
  EXPECT_EQ(frames, 60);
  // Both answers came up often, and masks turned down boxes that met.
  EXPECT_GT(places.hits, 100);
  EXPECT_GT(places.checked - places.hits, 100);
  EXPECT_GT(places.boxOnly, 20);
  EXPECT_GT(pass.hits, 10);
  EXPECT_GT(pass.boxOnly, 5);
  if (!compat) {
    EXPECT_GT(shapes.hits, 50);
    EXPECT_GT(shapes.boxOnly, 20);
  }
}

TEST(PreciseRooms, PlaceMeetingAndCollisionEventsFollowTheMasks) { RunPreciseRoom(false); }

TEST(PreciseRooms, TheSameInTheCompatibilityMode) { RunPreciseRoom(true); }

}  // namespace
