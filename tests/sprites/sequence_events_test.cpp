// Sequence events in a running writer-built game: the messages of a crossed message key
// broadcast one by one with their event-data maps, moment keys calling their functions, and
// listeners fixed before a message is delivered.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/anim/sequence_instance.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/lib/ds_map.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "engine/runner/rooms/room.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

// "talk": play once, 5 frames at one a game frame; a message key at frame 1 with three texts,
// a moment at 2 calling seq_moment and one at 3 naming a function that does not exist.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "events", "room_order": ["room_a"], "game_speed": 60},
  "code": [{"name": "c0"}, {"name": "l_broadcast"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_l", "events": [{"type": "other", "subtype": 76, "code": "l_broadcast"}]}],
  "scripts": [{"name": "seq_moment", "code": 64}],
  "sequences": [
    {"name": "talk", "loop_mode": 0, "speed": 1, "speed_type": 1, "length": 5,
     "messages": [{"frame": 1, "length": 1, "channels": [{"channel": 0, "messages": ["a", "b", "c"]}]}],
     "moments": [{"frame": 2, "length": 1, "channels": [{"channel": 0, "function": "seq_moment"}]},
                 {"frame": 3, "length": 1, "channels": [{"channel": 0, "function": "nowhere"}]}]}],
  "rooms": [
    {"name": "room_a",
     "instances": [{"object": "obj_l", "x": 0, "y": 0, "id": 100001}],
     "layers": [
       {"name": "Things", "id": 4, "type": "instances", "depth": 10, "instances": [100001]},
       {"name": "Stage", "id": 3, "type": "assets", "depth": 0,
        "assets": {"sequences": [{"name": "e0", "sequence": 0, "x": 0, "y": 0}]}}]}]
})";

std::string Text(CDS_Map* map, const char* key) {
  RValue k;
  RValueInitString(&k, key);
  DsMapEntry* e = map->FindEntry(&k);
  RValueDestroy(&k);
  if (!e) return "(missing)";
  if (RValueKindOf(&e->value) == RVK_STRING) return e->value.pRefString->text;
  return std::to_string(static_cast<int64_t>(e->value.val));
}

TEST(SequenceEvents, MessagesBroadcastInOrderAndMomentsCallTheirFunctions) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  std::vector<std::string> heard;  // id: event_type element_id message
  std::vector<int64_t> momentFrames;
  std::vector<int32_t> maps;
  int64_t frame = 0;
  bool spawned = false;
  std::vector<int32_t> momentSelfKinds;
  std::vector<float> momentHeads;
  h.script = [&](int32_t, KXObjectBase* self, RValue*, int, RValue**) {
    momentFrames.push_back(frame);
    momentSelfKinds.push_back(self ? self->objectKind : -1);
    if (self && self->objectKind == OBJECT_KIND_SEQUENCE_INSTANCE)
      momentHeads.push_back(static_cast<CSequenceInstance*>(self)->headPosition);
  };
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code != 1) return;
    CDS_Map* map = DsMap_Get(g_EventData);
    ASSERT_NE(map, nullptr);
    maps.push_back(g_EventData);
    heard.push_back(std::to_string(Harness::IdOf(self)) + ": " + Text(map, "event_type") + " " +
                    Text(map, "element_id") + " " + Text(map, "message"));
    if (!spawned) {
      spawned = true;
      ASSERT_NE(Instance_CreateDepth(0, 0, 0, 0, nullptr, nullptr), nullptr);  // must not hear "a"
    }
  };
  int32_t element = -1;
  h.afterFrame = [&](int64_t f) {
    frame = f + 1;
    if (Room_Current() && !Room_Current()->sequenceElementIds.empty()) element = Room_Current()->sequenceElementIds[0];
    EXPECT_EQ(g_EventData, -1);  // outside a broadcast
  };
  h.RunGame(6);
  ASSERT_EQ(heard.size(), 5u);
  // "a" reaches only the instance present before it; the one its handler made hears "b" and "c".
  const std::string tail = " " + std::to_string(element) + " ";
  EXPECT_EQ(heard[0], "100001: sequence event" + tail + "a");
  EXPECT_EQ(heard[1].substr(heard[1].find(':')), ": sequence event" + tail + "b");
  EXPECT_EQ(heard[2].substr(heard[2].find(':')), ": sequence event" + tail + "b");
  EXPECT_EQ(heard[3].substr(heard[3].find(':')), ": sequence event" + tail + "c");
  EXPECT_EQ(heard[4].substr(heard[4].find(':')), ": sequence event" + tail + "c");
  for (int32_t m : maps) EXPECT_EQ(DsMap_Get(m), nullptr);  // each map gone after its delivery
  // The moment at frame 2 ran once; the one naming no function did nothing.
  ASSERT_EQ(momentFrames.size(), 1u);
  EXPECT_EQ(momentSelfKinds[0], OBJECT_KIND_SEQUENCE_INSTANCE);
  ASSERT_EQ(momentHeads.size(), 1u);
  EXPECT_EQ(momentHeads[0], 3.0f);  // the update whose head moved from the key's frame 2 to 3
}

// "loop": three frames a game frame over a length of 5, message keys at 1 and 4; "show" (one
// unit a game frame) shows spr_seq, whose own frame sequence (one frame a game frame, looping
// over 4) has a message key at 2.
const char* kLoopGame = R"({
  "header": {"bytecode_version": 17, "name": "events2", "room_order": ["room_a"], "game_speed": 60},
  "code": [{"name": "c0"}, {"name": "l_broadcast"}, {"name": "l_step"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_l", "events": [{"type": "other", "subtype": 76, "code": "l_broadcast"},
                                           {"type": "step", "subtype": 0, "code": "l_step"}]}],
  "texture_pages": [{"raw": {"width": 1, "height": 1, "texels": [4294967295]}}],
  "page_entries": [{"x": 0, "y": 0, "w": 1, "h": 1, "page": 0}],
  "sprites": [{"name": "spr_seq", "width": 1, "height": 1, "frames": [0, 0, 0, 0],
               "sequence": {"name": "spr_seq", "loop_mode": 1, "speed": 1, "speed_type": 1, "length": 4,
                            "messages": [{"frame": 2, "length": 1, "channels": [{"channel": 0, "messages": ["two"]}]}],
                            "tracks": [{"type": "SpriteFramesTrack", "name": "frames", "keyframes": [
                               {"frame": 0, "length": 1, "channels": [{"channel": 0, "image": 0}]},
                               {"frame": 1, "length": 1, "channels": [{"channel": 0, "image": 1}]},
                               {"frame": 2, "length": 1, "channels": [{"channel": 0, "image": 2}]},
                               {"frame": 3, "length": 1, "channels": [{"channel": 0, "image": 3}]}]}]}}],
  "sequences": [
    {"name": "loop", "loop_mode": 1, "speed": 3, "speed_type": 1, "length": 5,
     "messages": [{"frame": 1, "length": 1, "channels": [{"channel": 0, "messages": ["one"]}]},
                  {"frame": 4, "length": 1, "channels": [{"channel": 0, "messages": ["four"]}]}]},
    {"name": "show", "loop_mode": 1, "speed": 60, "speed_type": 0, "length": 8, "tracks": [
       {"type": "GraphicTrack", "name": "g", "keyframes": [
          {"frame": 0, "length": 8, "channels": [{"channel": 0, "sprite": 0}]}]}]}],
  "rooms": [
    {"name": "room_a",
     "instances": [{"object": "obj_l", "x": 0, "y": 0, "id": 100001}],
     "layers": [
       {"name": "Things", "id": 4, "type": "instances", "depth": 10, "instances": [100001]},
       {"name": "Stage", "id": 3, "type": "assets", "depth": 0,
        "assets": {"sequences": [{"name": "e0", "sequence": 0, "x": 0, "y": 0},
                                 {"name": "e1", "sequence": 1, "x": 0, "y": 0}]}}]}]
})";

// Per frame, what obj_l saw in order: "step", or the event type and message of a broadcast.
std::vector<std::vector<std::string>> RunLoopGame(int64_t frames, const std::function<void(int64_t)>& after = {}) {
  Harness h;
  std::string error;
  EXPECT_TRUE(h.Build(kLoopGame, &error)) << error;
  std::vector<std::vector<std::string>> log(1);
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == 2) {
      log.back().push_back("step");
      return;
    }
    if (code != 1) return;
    CDS_Map* map = DsMap_Get(g_EventData);
    ASSERT_NE(map, nullptr);
    log.back().push_back(Text(map, "event_type") + " " + Text(map, "message"));
  };
  h.afterFrame = [&](int64_t f) {
    if (after) after(f);
    log.emplace_back();
  };
  h.RunGame(frames);
  log.pop_back();
  return log;
}

TEST(SequenceEvents, AWrapWithinOneFrameDeliversTheRangeBeforeTheWrapFirst) {
  const auto log = RunLoopGame(4);
  ASSERT_EQ(log.size(), 4u);
  auto sequenceEvents = [](const std::vector<std::string>& frame) {
    std::vector<std::string> out;
    for (const std::string& e : frame)
      if (e.rfind("sequence event", 0) == 0) out.push_back(e.substr(15));
    return out;
  };
  // Heads 3, 6 -> 1, 4, 7 -> 2; a key is crossed once the head has left its frame. The last
  // update wraps over both keys: the one at 4, before the wrap, first.
  EXPECT_EQ(sequenceEvents(log[0]), (std::vector<std::string>{"one"}));
  EXPECT_EQ(sequenceEvents(log[1]), (std::vector<std::string>{"four"}));
  EXPECT_EQ(sequenceEvents(log[3]), (std::vector<std::string>{"four", "one"}));
}

TEST(SequenceEvents, APausedSequenceQueuesNothing) {
  const auto log = RunLoopGame(5, [](int64_t f) {
    if (f != 1) return;
    for (int32_t id : Room_Current()->sequenceElementIds) drawtest::Call("layer_sequence_pause", {drawtest::Num(id)});
  });
  ASSERT_EQ(log.size(), 5u);
  for (size_t f = 1; f < log.size(); ++f)
    for (const std::string& e : log[f]) EXPECT_EQ(e, "step") << f;
}

TEST(SequenceEvents, SpriteMessagesOfAGraphicTrackArriveAfterTheNormalStep) {
  const auto log = RunLoopGame(8);
  ASSERT_EQ(log.size(), 8u);
  std::vector<size_t> framesHeard;
  for (size_t f = 0; f < log.size(); ++f)
    for (size_t i = 0; i < log[f].size(); ++i) {
      if (log[f][i].rfind("sprite event", 0) != 0) continue;
      EXPECT_EQ(log[f][i], "sprite event two");
      ASSERT_GT(i, 0u);
      EXPECT_EQ(log[f][i - 1], "step") << f;  // delivered after the step events
      framesHeard.push_back(f);
    }
  // The sprite's key at 2 is crossed once per turn of its four-frame loop.
  ASSERT_EQ(framesHeard.size(), 2u);
  EXPECT_EQ(framesHeard[1] - framesHeard[0], 4u);
}

}  // namespace
