// Track evaluation in a running writer-built game: an instance made by an instance track follows
// the head through its position sub-track, apply-once and colour defaults in the nodes, and a
// sequence that nests itself stops at the nesting limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/sequence.h"
#include "engine/anim/sequence_instance.h"
#include "engine/anim/track_eval.h"
#include "engine/core/builtins.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

// "walk": play once, 5 frames at one a game frame; obj_a's instance track holds a position track
// from (0, 0) at frame 0 to (40, 20) at frame 4, an apply-once rotation track of 30 and a second
// apply-once rotation of 60, and a colour-multiply track without keys. "self" nests itself.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "evaluation", "room_order": ["room_a"], "game_speed": 60},
  "code": [{"name": "c0"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_a"}],
  "sequences": [
    {"name": "walk", "loop_mode": 0, "speed": 1, "speed_type": 1, "length": 5, "tracks": [
       {"type": "InstanceTrack", "name": "walker", "tracks": [
          {"type": "RealTrack", "name": "position", "subtype": 14, "interpolation": 1, "keyframes": [
             {"frame": 0, "length": 1, "channels": [{"channel": 0, "value": 0}, {"channel": 1, "value": 0}]},
             {"frame": 4, "length": 1, "channels": [{"channel": 0, "value": 40}, {"channel": 1, "value": 20}]}]},
          {"type": "RealTrack", "name": "rotation", "subtype": 8, "apply_once": true, "keyframes": [
             {"frame": 0, "length": 5, "channels": [{"channel": 0, "value": 60}]}]},
          {"type": "RealTrack", "name": "rotation", "subtype": 8, "apply_once": true, "keyframes": [
             {"frame": 0, "length": 5, "channels": [{"channel": 0, "value": 30}]}]},
          {"type": "ColourTrack", "name": "blend_multiply", "subtype": 10}],
        "keyframes": [{"frame": 0, "length": 5, "channels": [{"channel": 0, "object": "obj_a"}]}]}]},
    {"name": "self", "loop_mode": 1, "speed": 1, "speed_type": 1, "length": 10, "tracks": [
       {"type": "SequenceTrack", "name": "me", "keyframes": [
          {"frame": 0, "length": 10, "channels": [{"channel": 0, "sequence": 1}]}]}]}],
  "rooms": [
    {"name": "room_a",
     "layers": [
       {"name": "Stage", "id": 3, "type": "assets", "depth": 0,
        "assets": {"sequences": [{"name": "e0", "sequence": 0, "x": 4, "y": 5},
                                 {"name": "e1", "sequence": 1, "x": 0, "y": 0}]}}]}]
})";

CSequenceInstance* InstanceOf(int32_t sequenceIndex) {
  for (int32_t i = 0; i < 16; ++i)
    if (CSequenceInstance* si = SequenceManager_GetInstance(i))
      if (si->sequenceIndex == sequenceIndex) return si;
  return nullptr;
}

CInstance* Walker() {
  for (CInstance* in : Harness::Instances())
    if (in->objectIndex == 0) return in;
  return nullptr;
}

TEST(SequenceEvaluation, AnInstanceMadeByTheTrackMovesWithTheHead) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  struct Seen {
    float x, y, angle;
    uint32_t blend;
    float alpha;
  };
  std::vector<Seen> seen;
  std::vector<int32_t> depths;
  h.afterFrame = [&](int64_t) {
    CInstance* in = Walker();
    ASSERT_NE(in, nullptr);
    seen.push_back({in->x, in->y, in->angle, in->blend, in->alpha});
    int32_t depth = 0;
    CSequenceInstance* self = InstanceOf(1);
    ASSERT_NE(self, nullptr);
    for (auto* n = static_cast<TrackEvalNode*>(self->rootNode); n; n = n->firstChild) ++depth;
    depths.push_back(depth);
  };
  h.RunGame(6);
  ASSERT_EQ(seen.size(), 6u);
  // Heads 1..4 then 5 (held by the last key): the element's (4, 5) plus 10 and 5 a frame.
  const float xs[] = {14, 24, 34, 44, 44};
  const float ys[] = {10, 15, 20, 25, 25};
  for (size_t f = 0; f < 5; ++f) {
    EXPECT_FLOAT_EQ(seen[f].x, xs[f]) << f;
    EXPECT_FLOAT_EQ(seen[f].y, ys[f]) << f;
  }
  // Only the first apply-once rotation (list order: the last one written) reached the node, and
  // the instance's angle is written only with a rotation: 30 degrees.
  EXPECT_NEAR(seen[0].angle, 30.0f, 1e-3);
  // A colour-multiply track with nothing to evaluate is opaque white.
  EXPECT_EQ(seen[0].blend, 0xFFFFFFu);
  EXPECT_FLOAT_EQ(seen[0].alpha, 1.0f);
  // The self-nesting sequence stopped at the nesting limit: its own node plus one per level.
  for (int32_t d : depths) EXPECT_EQ(d, kSequenceMaxNesting + 1);
}

TEST(SequenceEvaluation, ApplyOnceValuesStayAndColourDefaultsHoldInTheNode) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  std::vector<float> rotations;
  std::vector<int32_t> masks;
  std::vector<float> multiplyAlpha, addRed;
  h.afterFrame = [&](int64_t frame) {
    CSequenceInstance* walk = InstanceOf(0);
    ASSERT_NE(walk, nullptr);
    auto* node = static_cast<TrackEvalNode*>(walk->rootNode);
    ASSERT_NE(node, nullptr);
    if (frame == 1) node->rotation = 90;  // a script's change stays: apply-once does not write it again
    rotations.push_back(node->rotation);
    masks.push_back(node->applyOnceMask);
    multiplyAlpha.push_back(node->colourMultiply[3]);
    addRed.push_back(node->colourAdd[0]);
  };
  h.RunGame(3);
  ASSERT_EQ(rotations.size(), 3u);
  EXPECT_FLOAT_EQ(rotations[0], 90.0f);
  EXPECT_FLOAT_EQ(rotations[2], 90.0f);
  EXPECT_EQ(masks[2] & (1 << 8), 1 << 8);
  EXPECT_FLOAT_EQ(multiplyAlpha[2], 1.0f);
  EXPECT_FLOAT_EQ(addRed[2], 0.0f);
}

TEST(SequenceEvaluation, AMirroredElementTurnsTheAngleAndNegatesTheXScale) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  struct Seen {
    float x, y, angle, xscale, yscale;
  };
  std::vector<Seen> seen;
  h.afterFrame = [&](int64_t) {
    CInstance* in = Walker();
    ASSERT_NE(in, nullptr);
    seen.push_back({in->x, in->y, in->angle, in->xscale, in->yscale});
    if (seen.size() == 1) {
      CRoom* room = Room_Current();
      ASSERT_NE(room, nullptr);
      RValue args[2];
      RValueFromReal(&args[0], room->sequenceElementIds[0]);
      RValueFromReal(&args[1], -1);
      RValue result;
      RValueInitUnset(&result);
      const int32_t fn = Function_FindBuiltIn("layer_sequence_xscale");
      ASSERT_GE(fn, 0);
      Function_CallByIndex(fn, result, nullptr, nullptr, 2, args);
      RValueDestroy(&result);
    }
  };
  h.RunGame(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FLOAT_EQ(seen[0].xscale, 1.0f);
  // Head 2: position (20, 10) mirrored about the element at (4, 5); the world angle 150 differs
  // from the node's 30, so the x scale is negated. The angle is not written again: the apply-once
  // rotation did not write the node this time and the element's change was a scale.
  EXPECT_NEAR(seen[1].x, -16.0f, 1e-3);
  EXPECT_NEAR(seen[1].y, 15.0f, 1e-3);
  EXPECT_NEAR(seen[1].angle, 30.0f, 1e-3);
  EXPECT_NEAR(seen[1].xscale, -1.0f, 1e-5);
  EXPECT_NEAR(seen[1].yscale, 1.0f, 1e-5);
}

// Calls a sequence-element built-in on the room's element with the value.
void CallOnElement(const char* name, int32_t element, double value) {
  RValue args[2];
  RValueFromReal(&args[0], element);
  RValueFromReal(&args[1], value);
  RValue result;
  RValueInitUnset(&result);
  const int32_t fn = Function_FindBuiltIn(name);
  ASSERT_GE(fn, 0) << name;
  Function_CallByIndex(fn, result, nullptr, nullptr, 2, args);
  RValueDestroy(&result);
}

TEST(SequenceEvaluation, APausedElementMovedByScriptMovesItsInstanceWithoutReevaluating) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  float before = 0, after = 0, nodeHeadBefore = 0, nodeHeadAfter = 0;
  int32_t flagsAfter = 0;
  h.afterFrame = [&](int64_t frame) {
    CSequenceInstance* walk = InstanceOf(0);
    ASSERT_NE(walk, nullptr);
    auto* node = static_cast<TrackEvalNode*>(walk->rootNode);
    ASSERT_NE(node, nullptr);
    const int32_t element = Room_Current()->sequenceElementIds[0];
    if (frame == 2) {
      RValue arg;
      RValueFromReal(&arg, element);
      RValue result;
      RValueInitUnset(&result);
      Function_CallByIndex(Function_FindBuiltIn("layer_sequence_pause"), result, nullptr, nullptr, 1, &arg);
      before = Walker()->x;
      nodeHeadBefore = node->lastHead;
      CallOnElement("layer_sequence_x", element, 54);  // 50 to the right
    }
    if (frame == 3) {
      after = Walker()->x;
      nodeHeadAfter = node->lastHead;
      flagsAfter = node->valueFlags;
    }
  };
  h.RunGame(3);
  EXPECT_FLOAT_EQ(after - before, 50.0f);
  EXPECT_EQ(nodeHeadAfter, nodeHeadBefore);  // not evaluated again: the head did not move
  EXPECT_NE(flagsAfter & (1 << kParamPosition), 0);
}

// "mirror": an instance track whose node scales by (1, -1) and turns by 30; "still": an instance
// track without parameters on an element at (100, 100); "late": a sequence key at 10.5.
const char* kMoreGame = R"({
  "header": {"bytecode_version": 17, "name": "evaluation2", "room_order": ["room_a"], "game_speed": 60},
  "code": [{"name": "c0"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_a"}, {"name": "obj_b"}],
  "sequences": [
    {"name": "mirror", "loop_mode": 1, "speed": 1, "speed_type": 1, "length": 5, "tracks": [
       {"type": "InstanceTrack", "name": "m", "tracks": [
          {"type": "RealTrack", "name": "scale", "subtype": 15, "keyframes": [
             {"frame": 0, "length": 5, "channels": [{"channel": 0, "value": 1}, {"channel": 1, "value": -1}]}]},
          {"type": "RealTrack", "name": "rotation", "subtype": 8, "keyframes": [
             {"frame": 0, "length": 5, "channels": [{"channel": 0, "value": 30}]}]}],
        "keyframes": [{"frame": 0, "length": 5, "channels": [{"channel": 0, "object": "obj_a"}]}]}]},
    {"name": "still", "loop_mode": 1, "speed": 1, "speed_type": 1, "length": 5, "tracks": [
       {"type": "InstanceTrack", "name": "s",
        "keyframes": [{"frame": 0, "length": 5, "channels": [{"channel": 0, "object": "obj_b"}]}]}]},
    {"name": "late", "loop_mode": 1, "speed": 1, "speed_type": 1, "length": 20, "tracks": [
       {"type": "SequenceTrack", "name": "l", "keyframes": [
          {"frame": 10.5, "length": 5, "channels": [{"channel": 0, "sequence": 3}]}]}]},
    {"name": "inner", "loop_mode": 1, "speed": 1, "speed_type": 1, "length": 5}],
  "rooms": [
    {"name": "room_a",
     "layers": [
       {"name": "Stage", "id": 3, "type": "assets", "depth": 0,
        "assets": {"sequences": [{"name": "e0", "sequence": 0, "x": 0, "y": 0},
                                 {"name": "e1", "sequence": 1, "x": 100, "y": 100},
                                 {"name": "e2", "sequence": 2, "x": 0, "y": 0}]}}]}]
})";

CInstance* OfObject(int32_t object) {
  for (CInstance* in : Harness::Instances())
    if (in->objectIndex == object) return in;
  return nullptr;
}

TEST(SequenceEvaluation, AMirroredNodeAtItsOwnAngleNegatesTheYScale) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kMoreGame, &error)) << error;
  float angle = 0, xscale = 0, yscale = 0;
  h.afterFrame = [&](int64_t) {
    CInstance* in = OfObject(0);
    ASSERT_NE(in, nullptr);
    angle = in->angle;
    xscale = in->xscale;
    yscale = in->yscale;
  };
  h.RunGame(2);
  EXPECT_NEAR(angle, 30.0f, 1e-3);
  EXPECT_NEAR(xscale, 1.0f, 1e-5);
  EXPECT_NEAR(yscale, -1.0f, 1e-5);
}

TEST(SequenceEvaluation, WithoutAPositionTrackOnlyAnElementMoveWritesThePosition) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kMoreGame, &error)) << error;
  std::vector<float> xs;
  h.afterFrame = [&](int64_t frame) {
    CInstance* in = OfObject(1);
    ASSERT_NE(in, nullptr);
    xs.push_back(in->x);
    if (frame == 1) in->SetPosition(5, 5);
    if (frame == 3) CallOnElement("layer_sequence_x", Room_Current()->sequenceElementIds[1], 100);  // same x
  };
  h.RunGame(4);
  ASSERT_EQ(xs.size(), 4u);
  EXPECT_FLOAT_EQ(xs[1], 5.0f);  // updates without the position bit leave it where the script put it
  EXPECT_FLOAT_EQ(xs[2], 5.0f);
  EXPECT_FLOAT_EQ(xs[3], 100.0f);
}

TEST(SequenceEvaluation, ASequenceKeyAtAFractionalFrameWaitsForTheWholeHead) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kMoreGame, &error)) << error;
  std::vector<int32_t> seen;
  h.afterFrame = [&](int64_t frame) {
    const int32_t element = Room_Current()->sequenceElementIds[2];
    CSequenceInstance* late = InstanceOf(2);
    ASSERT_NE(late, nullptr);
    if (frame == 1) {
      RValue arg;
      RValueFromReal(&arg, element);
      RValue result;
      RValueInitUnset(&result);
      Function_CallByIndex(Function_FindBuiltIn("layer_sequence_pause"), result, nullptr, nullptr, 1, &arg);
    }
    if (frame > 1) seen.push_back(static_cast<TrackEvalNode*>(late->rootNode)->sequenceIndex);
    if (frame == 1) CallOnElement("layer_sequence_headpos", element, 10.7);
    if (frame == 2) CallOnElement("layer_sequence_headpos", element, 11.2);
  };
  h.RunGame(3);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], -1);  // trunc(10.7) = 10 < 10.5
  EXPECT_EQ(seen[1], 3);
}

// "frames": an instance of obj_f driven by an image-speed track of 1; spr_rev's own frame
// sequence (one frame a game frame, looping over 4) shows its frames in reverse.
const char* kFramesGame = R"({
  "header": {"bytecode_version": 17, "name": "evaluation3", "room_order": ["room_a"], "game_speed": 60},
  "code": [{"name": "c0"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_f", "sprite": 0}],
  "texture_pages": [{"raw": {"width": 1, "height": 1, "texels": [4294967295]}}],
  "page_entries": [{"x": 0, "y": 0, "w": 1, "h": 1, "page": 0}],
  "sprites": [{"name": "spr_rev", "width": 1, "height": 1, "frames": [0, 0, 0, 0],
               "sequence": {"name": "spr_rev", "loop_mode": 1, "speed": 1, "speed_type": 1, "length": 4,
                            "tracks": [{"type": "SpriteFramesTrack", "name": "frames", "keyframes": [
                               {"frame": 0, "length": 1, "channels": [{"channel": 0, "image": 3}]},
                               {"frame": 1, "length": 1, "channels": [{"channel": 0, "image": 2}]},
                               {"frame": 2, "length": 1, "channels": [{"channel": 0, "image": 1}]},
                               {"frame": 3, "length": 1, "channels": [{"channel": 0, "image": 0}]}]}]}}],
  "sequences": [
    {"name": "frames", "loop_mode": 1, "speed": 60, "speed_type": 0, "length": 20, "tracks": [
       {"type": "InstanceTrack", "name": "f", "tracks": [
          {"type": "RealTrack", "name": "image_speed", "subtype": 17, "keyframes": [
             {"frame": 0, "length": 20, "channels": [{"channel": 0, "value": 1}]}]}],
        "keyframes": [{"frame": 0, "length": 20, "channels": [{"channel": 0, "object": "obj_f"}]}]}]}],
  "rooms": [
    {"name": "room_a",
     "layers": [
       {"name": "Stage", "id": 3, "type": "assets", "depth": 0,
        "assets": {"sequences": [{"name": "e0", "sequence": 0, "x": 0, "y": 0}]}}]}]
})";

TEST(SequenceEvaluation, AnInstanceTakesItsImageFromItsSpritesFrameSequence) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kFramesGame, &error)) << error;
  std::vector<float> images;
  h.afterFrame = [&](int64_t) {
    CInstance* in = OfObject(0);
    ASSERT_NE(in, nullptr);
    images.push_back(in->imageIndex);
  };
  h.RunGame(6);
  ASSERT_EQ(images.size(), 6u);
  // Heads 1..6; the image position integrated at speed 1 is the head, wrapped into the sprite's
  // four frames, where its frames run backwards.
  const float want[] = {2, 1, 0, 3, 2, 1};
  for (size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(images[i], want[i]) << i;
}

}  // namespace
