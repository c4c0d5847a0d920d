// A sequence built entirely by a game's script at run time (tracks, keys, a curve and a message
// key through the sequence built-ins and properties), placed on a layer and played.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/sequence_instance.h"
#include "engine/anim/track_eval.h"
#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/ref_string.h"
#include "engine/core/variables.h"
#include "engine/core/var_names.h"
#include "engine/lib/ds_map.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room.h"
#include "tests/sprites/builtin_calls.h"
#include "tools/harness/harness.h"

namespace {

using spritetest::Call;
using spritetest::Num;
using spritetest::Number;
using spritetest::Raised;
using spritetest::Str;
using vnharness::Harness;

// obj_walker is what the sequence's instance track makes; obj_ear listens for broadcasts;
// obj_maker builds the sequence in its create event.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "scripted", "room_order": ["room_a"], "game_speed": 60},
  "code": [{"name": "c0"}, {"name": "maker_create"}, {"name": "ear_broadcast"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_walker"},
              {"name": "obj_ear", "events": [{"type": "other", "subtype": 76, "code": "ear_broadcast"}]},
              {"name": "obj_maker", "events": [{"type": "create", "subtype": 0, "code": "maker_create"}]}],
  "rooms": [
    {"name": "room_a",
     "instances": [{"object": "obj_ear", "x": 0, "y": 0, "id": 100001},
                   {"object": "obj_maker", "x": 0, "y": 0, "id": 100002}],
     "layers": [
       {"name": "Things", "id": 4, "type": "instances", "depth": 10, "instances": [100001, 100002]},
       {"name": "Stage", "id": 3, "type": "assets", "depth": 0, "assets": {}}]}]
})";

// `object.name = value` and `value = object.name` through the variable layer, which finds the
// accessors a struct inherits.
void Put(KXObjectBase* o, const char* name, RValue v) {
  struct Release {
    RValue& v;
    ~Release() { RValueDestroy(&v); }
  } release{v};
  Variable_SetSelf(o, VarName_FindOrAdd(name), ARRAY_INDEX_WHOLE, &v);
}
RValue Get(KXObjectBase* o, const char* name) {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = RVK_UNDEFINED;
  Variable_GetSelf(o, VarName_FindOrAdd(name), ARRAY_INDEX_WHOLE, &v, false, false);
  return v;
}

RValue ObjValue(KXObjectBase* o) {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.pObj = o;
  v.kind = RVK_STRUCT;
  return v;
}

RValue ArrayOf(std::vector<RValue> items) {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.pArray = Array_CreateEmpty();
  v.kind = RVK_ARRAY;
  Array_SetLength(v.pArray, static_cast<int32_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    RValueAssign(&v.pArray->items[i], &items[i]);
    RValueDestroy(&items[i]);
  }
  return v;
}

// A new object from a built-in, kept in a variable of self as a script's would be.
KXObjectBase* Make(KXObjectBase* self, const char* keep, const char* builtin, std::vector<RValue> args = {}) {
  RValue made = Call(builtin, std::move(args));
  EXPECT_EQ(RValueKindOf(&made), RVK_STRUCT) << builtin;
  KXObjectBase* o = RValueKindOf(&made) == RVK_STRUCT ? made.pObj : nullptr;
  Put(self, keep, made);
  return o;
}

// The sequence of the create event, written as the script would write it.
double BuildAndPlace(KXObjectBase* self) {
  KXObjectBase* seq = Make(self, "seq", "sequence_create");
  Put(seq, "length", Num(30));
  Put(seq, "playbackSpeed", Num(1));
  Put(seq, "playbackSpeedType", Num(1));
  Number("sequence_name", {ObjValue(seq), Str("scripted")});

  // A curve rising from 0 to 100.
  KXObjectBase* curve = Make(self, "curve", "animcurve_create");
  KXObjectBase* channel = Make(self, "channel", "animcurve_channel_new");
  KXObjectBase* p0 = Make(self, "p0", "animcurve_point_new");
  KXObjectBase* p1 = Make(self, "p1", "animcurve_point_new");
  Put(p1, "posx", Num(1));
  Put(p1, "value", Num(100));
  Put(channel, "points", ArrayOf({ObjValue(p0), ObjValue(p1)}));
  Put(curve, "channels", ArrayOf({ObjValue(channel)}));

  // An instance track making obj_walker for the whole sequence...
  KXObjectBase* walker = Make(self, "walker", "sequence_track_new", {Num(14)});
  Put(walker, "name", Str("walker"));
  KXObjectBase* who = Make(self, "who", "sequence_keyframedata_new", {Num(14)});
  Put(who, "channel", Num(0));
  Put(who, "objectIndex", Num(Number("asset_get_index", {Str("obj_walker")})));
  KXObjectBase* whoFrame = Make(self, "whoFrame", "sequence_keyframe_new", {Num(14)});
  Put(whoFrame, "length", Num(30));
  Put(whoFrame, "channels", ArrayOf({ObjValue(who)}));
  Put(walker, "keyframes", ArrayOf({ObjValue(whoFrame)}));

  // ...moved by a position track: x along the curve over frames 0-10, y held at 7.
  KXObjectBase* position = Make(self, "position", "sequence_track_new", {Num(3)});
  Put(position, "name", Str("position"));
  Put(position, "interpolation", Num(1));
  KXObjectBase* x = Make(self, "x", "sequence_keyframedata_new", {Num(3)});
  Put(x, "channel", Num(0));
  Put(x, "curve", ObjValue(curve));
  KXObjectBase* y = Make(self, "y", "sequence_keyframedata_new", {Num(3)});
  Put(y, "channel", Num(1));
  Put(y, "value", Num(7));
  KXObjectBase* moveFrame = Make(self, "moveFrame", "sequence_keyframe_new", {Num(3)});
  Put(moveFrame, "length", Num(10));
  Put(moveFrame, "channels", ArrayOf({ObjValue(x), ObjValue(y)}));
  Put(position, "keyframes", ArrayOf({ObjValue(moveFrame)}));
  Put(walker, "tracks", ArrayOf({ObjValue(position)}));
  Put(seq, "tracks", ArrayOf({ObjValue(walker)}));

  // A message at frame 5.
  KXObjectBase* message = Make(self, "message", "sequence_keyframedata_new", {Num(15)});
  Put(message, "channel", Num(0));
  Put(message, "events", ArrayOf({Str("hello")}));
  KXObjectBase* messageFrame = Make(self, "messageFrame", "sequence_keyframe_new", {Num(15)});
  Put(messageFrame, "frame", Num(5));
  Put(messageFrame, "length", Num(1));
  Put(messageFrame, "channels", ArrayOf({ObjValue(message)}));
  Put(seq, "messageEventKeyframes", ArrayOf({ObjValue(messageFrame)}));

  // The looping write is refused and leaves the sequence playable.
  EXPECT_EQ(Raised("sequence_get_tracks", {}), "sequence_get_tracks() - wrong number of arguments");
  try {
    Put(position, "tracks", ArrayOf({ObjValue(walker)}));
    ADD_FAILURE() << "a track took its parent as a sub-track";
  } catch (const KXTSLException&) {
  }
  return Number("layer_sequence_create", {Str("Stage"), Num(10), Num(20), ObjValue(seq)});
}

std::string MapText(int32_t map, const char* key) {
  CDS_Map* m = DsMap_Get(map);
  if (!m) return "(no map)";
  RValue k;
  RValueInitString(&k, key);
  DsMapEntry* e = m->FindEntry(&k);
  RValueDestroy(&k);
  return e && RValueKindOf(&e->value) == RVK_STRING ? e->value.pRefString->text : "(missing)";
}

TEST(SequenceScriptGame, AScriptBuiltSequencePlaysOnALayer) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  double element = -1;
  std::vector<std::string> heard;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    if (code == 1) element = BuildAndPlace(self);
    if (code == 2) heard.push_back(std::to_string(h.frame) + " " + MapText(g_EventData, "message"));
  };
  struct Seen {
    double head, x, y;
  };
  std::vector<Seen> seen;
  double asset = -2, elementId = -2, nodeInstance = -2, walkerId = -1;
  h.afterFrame = [&](int64_t frame) {
    ASSERT_GE(element, 0);
    CInstance* walker = nullptr;
    for (CInstance* in : Harness::Instances())
      if (in->objectIndex == 0) walker = in;
    ASSERT_NE(walker, nullptr) << "frame " << frame;
    seen.push_back({Number("layer_sequence_get_headpos", {Num(element)}), walker->x, walker->y});
    if (frame != 3) return;
    walkerId = walker->id;
    asset = Number("asset_get_index", {Str("scripted")});
    RValue instance = Call("layer_sequence_get_instance", {Num(element)});
    ASSERT_EQ(RValueKindOf(&instance), RVK_STRUCT);
    RValue id = Get(instance.pObj, "elementID");
    elementId = id.val;
    RValue nodes = Get(instance.pObj, "activeTracks");
    ASSERT_EQ(RValueKindOf(&nodes), RVK_ARRAY);
    ASSERT_EQ(nodes.pArray->length, 1);
    RValue inst = Get(nodes.pArray->items[0].pObj, "instanceID");
    nodeInstance = inst.val;
    RValueDestroy(&nodes);
    RValueDestroy(&instance);
  };
  h.RunGame(14);
  ASSERT_EQ(seen.size(), 14u);
  for (const Seen& s : seen) {
    const double along = std::min(s.head, 10.0);
    EXPECT_NEAR(s.x, 10 + 10 * along, 1e-3) << "head " << s.head;
    EXPECT_NEAR(s.y, 27, 1e-3) << "head " << s.head;
  }
  EXPECT_EQ(seen[2].head, 3);
  EXPECT_NEAR(seen[2].x, 40, 1e-3);
  EXPECT_EQ(seen[13].head, 14);
  EXPECT_NEAR(seen[13].x, 110, 1e-3);
  // Heard first on the update whose head leaves the key's frame (the key's one-frame span also
  // counts as crossed by the next move, as the crossing rules have it).
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard[0], "6 hello");
  for (const std::string& h : heard) EXPECT_NE(h.find(" hello"), std::string::npos);
  EXPECT_GE(asset, 0);  // the runtime sequence is found by its name
  EXPECT_EQ(elementId, element);
  EXPECT_EQ(nodeInstance, walkerId);
}

}  // namespace
