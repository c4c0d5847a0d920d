// Sequence elements in a running writer-built game: the sequence chunk read at start-up, the
// instances an instance track creates at the first update, play-once finishing, destruction
// with the element, and the sequence-element built-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/sequence_instance.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "engine/anim/sequence.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/layers/layer.h"
#include "tests/sprites/builtin_calls.h"
#include "tools/harness/harness.h"

namespace {

using spritetest::Call;
using spritetest::Num;
using spritetest::Number;
using spritetest::Raised;
using spritetest::Str;

using vnharness::Harness;

// Sequence 0 "dance": play once, 5 frames at 1 a game frame, an instance track making obj_a.
// Sequence 1 "spin": a loop of 10 at 60 a second; 2 "hop" the same with step and create
// methods (and one for slot 12, which has no member). Room element 0 plays "dance".
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "sequences", "room_order": ["room_a"], "game_speed": 60},
  "code": [{"name": "c0"}, {"name": "a_destroy"}, {"name": "a_cleanup"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_a", "events": [{"type": "destroy", "subtype": 0, "code": "a_destroy"},
                                           {"type": "cleanup", "subtype": 0, "code": "a_cleanup"}]},
              {"name": "obj_b"}],
  "scripts": [{"name": "seq_step", "code": 64}, {"name": "seq_create", "code": 65}, {"name": "seq_async", "code": 66}],
  "sequences": [
    {"name": "dance", "loop_mode": 0, "speed": 1, "speed_type": 1, "length": 5, "tracks": [
       {"type": "InstanceTrack", "name": "dancer", "keyframes": [
          {"frame": 0, "length": 5, "channels": [{"channel": 0, "object": "obj_a"}]}]}]},
    {"name": "spin", "loop_mode": 1, "speed": 60, "length": 10},
    {"name": "hop", "loop_mode": 1, "speed": 60, "length": 10,
     "event_scripts": [{"event": 3, "function": "seq_step"}, {"event": 0, "function": "seq_create"},
                       {"event": 6, "function": "seq_async"},
                       {"event": 12, "function": "seq_step"}]}],
  "rooms": [
    {"name": "room_a",
     "instances": [{"object": "obj_b", "x": 0, "y": 0, "id": 100001}],
     "layers": [
       {"name": "Things", "id": 4, "type": "instances", "depth": 10, "instances": [100001]},
       {"name": "Stage", "id": 3, "type": "assets", "depth": 0,
        "assets": {"sequences": [{"name": "e0", "sequence": 0, "x": 4, "y": 5}]}}]}]
})";

std::vector<CInstance*> Dancers() {
  std::vector<CInstance*> out;
  for (CInstance* in : Harness::Instances())
    if (in->objectIndex == 0) out.push_back(in);
  return out;
}

class LayerSequences : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
  }
  Harness h;
};

TEST_F(LayerSequences, AnInstanceTrackMakesItsInstanceAtTheFirstUpdateAndLetsGoAtTheEnd) {
  std::vector<size_t> counts;
  std::vector<bool> bound;
  std::vector<float> heads;
  int32_t element = -1;
  h.afterFrame = [&](int64_t frame) {
    CRoom* room = Room_Current();
    ASSERT_NE(room, nullptr);
    if (frame == 1) {
      ASSERT_EQ(room->sequenceElementIds.size(), 1u);
      element = room->sequenceElementIds[0];
    }
    std::vector<CInstance*> dancers = Dancers();
    counts.push_back(dancers.size());
    bound.push_back(!dancers.empty() && (dancers[0]->flags & INSTANCE_FLAG_IN_SEQUENCE) &&
                    dancers[0]->sequenceInstance != nullptr);
    heads.push_back(static_cast<float>(Number("layer_sequence_get_headpos", {Num(element)})));
    if (frame == 8) {
      EXPECT_EQ(Number("layer_sequence_is_finished", {Num(element)}), 1);
      Number("layer_sequence_destroy", {Num(element)});
      EXPECT_EQ(Number("layer_sequence_get_headpos", {Num(element)}), -1);
    }
  };
  h.RunGame(9);
  ASSERT_EQ(counts.size(), 9u);
  EXPECT_EQ(counts[0], 1u);  // made at the first update
  EXPECT_TRUE(bound[0]);
  EXPECT_EQ(heads[0], 1.0f);  // the head moved before the first evaluation
  EXPECT_EQ(heads[3], 4.0f);
  EXPECT_EQ(heads[4], 5.0f);  // finished at the end: the instance stays, released
  EXPECT_EQ(counts[5], 1u);
  EXPECT_FALSE(bound[5]);
  EXPECT_EQ(heads[6], 5.0f);
  EXPECT_EQ(counts[8], 0u);  // destroyed with the element that made it
}

TEST_F(LayerSequences, DestroyingTheElementDestroysWhatItsTrackMadeAndSparesAnOverride) {
  std::vector<std::pair<int32_t, int32_t>> events;  // code, instance id
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) { events.emplace_back(code, Harness::IdOf(self)); };
  double own = -1, overridden = -1;
  int32_t made = -1;
  h.afterFrame = [&](int64_t frame) {
    CRoom* room = Room_Current();
    if (frame == 1) {
      own = room->sequenceElementIds[0];
      ASSERT_EQ(Dancers().size(), 1u);
      made = Dancers()[0]->id;
      // A second "dance" whose instance key is taken over by the room's obj_b before it starts.
      overridden = Number("layer_sequence_create", {Str("Stage"), Num(0), Num(0), Str("dance")});
      RValue inst = Call("layer_sequence_get_instance", {Num(overridden)});
      auto* si = static_cast<CSequenceInstance*>(inst.pObj);
      CSequence* dance = SequenceManager_FindSequence("dance");
      SequenceStack_Push(dance);
      SequenceInstance_CreateInstances(si, dance->tracks.front, 0, 100001, -1);
      SequenceStack_Pop();
      SequenceInstance_BindInstances(si, true);
      RValueDestroy(&inst);
    }
    if (frame == 2) {
      EXPECT_EQ(Dancers().size(), 1u);  // the overridden key made no instance of its own
      CInstance* b = InstanceIdTable_Find(100001);
      ASSERT_NE(b, nullptr);
      EXPECT_TRUE(b->flags & INSTANCE_FLAG_IN_SEQUENCE);
      Number("layer_sequence_destroy", {Num(own)});
      Number("layer_sequence_destroy", {Num(overridden)});
      b = InstanceIdTable_Find(100001);
      ASSERT_NE(b, nullptr);
      EXPECT_FALSE(b->flags & INSTANCE_FLAG_IN_SEQUENCE);
      EXPECT_EQ(b->sequenceInstance, nullptr);
    }
    if (frame == 3) {
      EXPECT_TRUE(Dancers().empty());
      EXPECT_NE(InstanceIdTable_Find(100001), nullptr);
    }
  };
  h.RunGame(3);
  std::vector<std::pair<int32_t, int32_t>> mine;
  for (auto& e : events)
    if (e.second == made) mine.push_back(e);
  EXPECT_EQ(mine, (std::vector<std::pair<int32_t, int32_t>>{{1, made}, {2, made}}));
}

TEST(LayerSequencesRoom, ARoomsSequenceListGoesOnANewSequenceLayer) {
  std::string game = kGame;
  const std::string at = R"("name": "room_a",)";
  game.replace(game.find(at), at.size(), at + R"( "sequences": [0, 99, 1],)");
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(game, &error)) << error;
  bool ran = false;
  h.afterFrame = [&](int64_t frame) {
    if (frame != 1) return;
    ran = true;
    const double layer = Number("layer_get_id", {Str("Sequence")});
    ASSERT_GT(layer, 4);  // above the ids the room's own layers use
    EXPECT_EQ(Number("layer_get_depth", {Num(layer)}), 0);
    RValue all = Call("layer_get_all_elements", {Num(layer)});
    ASSERT_EQ(RValueKindOf(&all), RVK_ARRAY);
    std::vector<double> sequences;
    for (int32_t i = 0; i < all.pArray->length; ++i) {
      const double element = all.pArray->items[i].val;
      // The instance "dance" makes at depth 0 may join this layer too.
      if (Number("layer_get_element_type", {Num(element)}) != 8) continue;
      RValue seq = Call("layer_sequence_get_sequence", {Num(element)});
      ASSERT_EQ(RValueKindOf(&seq), RVK_STRUCT);
      sequences.push_back(static_cast<CSequence*>(seq.pObj)->index);
      RValueDestroy(&seq);
    }
    RValueDestroy(&all);
    std::sort(sequences.begin(), sequences.end());
    EXPECT_EQ(sequences, (std::vector<double>{0, 1}));  // 99 names no sequence
    EXPECT_EQ(Room_Current()->sequenceElementIds.size(), 3u);
  };
  h.RunGame(2);
  EXPECT_TRUE(ran);
}

TEST(LayerSequencesRoom, TheAsyncSystemMethodRunsOnTheRoomsPlayingSequences) {
  std::string game = kGame;
  const std::string at = R"("sequence": 0, "x": 4, "y": 5)";
  game.replace(game.find(at), at.size(), R"("sequence": 2, "x": 4, "y": 5)");  // the room plays "hop"
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(game, &error)) << error;
  std::vector<int32_t> slots;
  h.script = [&](int32_t slot, KXObjectBase*, RValue*, int, RValue**) { slots.push_back(slot); };
  h.RunGame(3);
  // The audio system's status event after the first room started reaches the sequence.
  EXPECT_EQ(std::count(slots.begin(), slots.end(), 2), 1);
  EXPECT_EQ(std::count(slots.begin(), slots.end(), 1), 1);  // created once, with the room
}

TEST_F(LayerSequences, TheElementBuiltInsReadAndChangeTheElementAndItsInstance) {
  bool ran = false;
  h.afterFrame = [&](int64_t frame) {
    if (frame != 1) return;
    ran = true;
    EXPECT_EQ(Raised("layer_sequence_create", {Str("Stage"), Num(0), Num(0), Str("nope")}),
              "layer_sequence_create() - couldn't find specified sequence\n");
    EXPECT_EQ(Raised("layer_sequence_create", {Str("Missing"), Num(0), Num(0), Num(1)}),
              "layer_sequence_create() - could not find specified layer in current room");
    EXPECT_EQ(Room_Current()->sequenceElementIds.size(), 1u);  // nothing made by either
    EXPECT_EQ(Raised("layer_sequence_x", {Num(1)}), "layer_sequence_x() - wrong number of arguments");

    const double id = Number("layer_sequence_create", {Str("Stage"), Num(10.5), Num(-2), Str("spin")});
    ASSERT_GE(id, 0);
    RValue inst = Call("layer_sequence_get_instance", {Num(id)});
    ASSERT_EQ(RValueKindOf(&inst), RVK_STRUCT);  // made at once in the running room
    auto* si = static_cast<CSequenceInstance*>(inst.pObj);
    RValue seq = Call("layer_sequence_get_sequence", {Num(id)});
    ASSERT_EQ(RValueKindOf(&seq), RVK_STRUCT);
    EXPECT_EQ(static_cast<CSequence*>(seq.pObj)->name, "spin");
    EXPECT_EQ(Number("layer_sequence_get_x", {Num(id)}), 10.5);
    EXPECT_EQ(Number("layer_sequence_exists", {Str("Stage"), Num(id)}), 1);
    EXPECT_EQ(Number("sequence_instance_exists", {Num(si->instanceIndex)}), 1);
    EXPECT_EQ(Number("layer_sequence_get_length", {Num(id)}), 10);

    // The head is held to 0 .. length; the same place twice sets no flag.
    auto* e = static_cast<CLayerSequenceElement*>(Layer_FindElement(Room_Current(), static_cast<int32_t>(id)));
    ASSERT_NE(e, nullptr);
    struct Head {
      double to, head;
    } heads[] = {{-5, 0}, {25, 10}, {3.5, 3.5}};
    for (const Head& row : heads) {
      Number("layer_sequence_headpos", {Num(id), Num(row.to)});
      EXPECT_EQ(Number("layer_sequence_get_headpos", {Num(id)}), row.head) << row.to;
    }
    e->changedFlags = 0;
    Number("layer_sequence_headpos", {Num(id), Num(3.5)});
    EXPECT_EQ(e->changedFlags, 0);
    Number("layer_sequence_angle", {Num(id), Num(30)});
    Number("layer_sequence_yscale", {Num(id), Num(2)});
    EXPECT_EQ(e->changedFlags, 0x100 | 0x8000);

    Number("layer_sequence_headdir", {Num(id), Num(0)});
    EXPECT_EQ(Number("layer_sequence_get_headdir", {Num(id)}), 1);
    Number("layer_sequence_headdir", {Num(id), Num(-0.1)});
    EXPECT_EQ(Number("layer_sequence_get_headdir", {Num(id)}), -1);

    // Readers of an id that names no element: -1, the direction 1.
    for (const char* reader : {"layer_sequence_get_x", "layer_sequence_get_headpos", "layer_sequence_is_paused",
                               "layer_sequence_get_length", "layer_sequence_get_instance"})
      EXPECT_EQ(Number(reader, {Num(99999)}), -1) << reader;
    EXPECT_EQ(Number("layer_sequence_get_headdir", {Num(99999)}), 1);

    // Play from finished backwards goes to length - 1; play while playing changes nothing.
    si->finished = true;
    Number("layer_sequence_play", {Num(id)});
    EXPECT_EQ(si->headPosition, 9.0f);
    EXPECT_FALSE(si->finished);
    Number("layer_sequence_play", {Num(id)});
    EXPECT_EQ(si->headPosition, 9.0f);

    Number("layer_sequence_speedscale", {Num(id), Num(0)});
    EXPECT_EQ(Number("layer_sequence_is_paused", {Num(id)}), 0);
    Number("layer_sequence_pause", {Num(id)});
    EXPECT_EQ(Number("layer_sequence_is_paused", {Num(id)}), 1);

    const int32_t index = si->instanceIndex;
    RValueDestroy(&inst);
    RValueDestroy(&seq);
    Number("layer_sequence_destroy", {Num(id)});
    EXPECT_EQ(Number("layer_sequence_exists", {Str("Stage"), Num(id)}), 0);
    EXPECT_EQ(Number("sequence_instance_exists", {Num(index)}), 0);
  };
  h.RunGame(2);
  EXPECT_TRUE(ran);
}

TEST_F(LayerSequences, ASpeedScaleOfZeroHoldsTheHeadWithoutPausing) {
  double id = -1;
  std::vector<double> heads;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 1) {
      id = Number("layer_sequence_create", {Num(3), Num(0), Num(0), Num(1)});
      Number("layer_sequence_speedscale", {Num(id), Num(0)});
    }
    heads.push_back(Number("layer_sequence_get_headpos", {Num(id)}));
    EXPECT_EQ(Number("layer_sequence_is_paused", {Num(id)}), 0);
  };
  h.RunGame(4);
  EXPECT_EQ(heads, (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(LayerSequences, EventMethodsRunOnPlayingInstancesWithTheInstanceAsSelf) {
  std::vector<std::pair<int32_t, KXObjectBase*>> calls;
  h.script = [&](int32_t slot, KXObjectBase* self, RValue*, int, RValue**) { calls.emplace_back(slot, self); };
  double id = -1;
  KXObjectBase* instance = nullptr;
  std::vector<size_t> seen;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 1) {
      id = Number("layer_sequence_create", {Str("Stage"), Num(0), Num(0), Str("hop")});
      RValue inst = Call("layer_sequence_get_instance", {Num(id)});
      instance = inst.pObj;
      RValueDestroy(&inst);
    }
    if (frame == 3) Number("layer_sequence_pause", {Num(id)});
    seen.push_back(calls.size());
  };
  h.RunGame(5);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].first, 1);  // the create method, as the element was made
  EXPECT_EQ(calls[0].second, instance);
  // Then the step method once a frame (slot 0 only: the sequence "dance" has none), until paused.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], 1u);
  EXPECT_EQ(seen[1], 2u);
  EXPECT_EQ(seen[2], 3u);
  EXPECT_EQ(seen[3], 3u);
  EXPECT_EQ(seen[4], 3u);
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i].first, 0) << i;
}

}  // namespace
