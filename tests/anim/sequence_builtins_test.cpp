// The sequence and curve built-ins on the sequence and curve tables.
#include "engine/anim/sequence_builtins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/sequence_instance.h"
#include "engine/lib/ds_map.h"
#include "tests/anim/sequence_script_test.h"

namespace {

using animtest::Num;
using animtest::Obj;
using animtest::Str;

struct Outcome {
  RValue result;
  std::string raised;
};

class SequenceBuiltins : public animtest::ScriptWorld {
 protected:
  void TearDown() override {
    g_ErrorsSuppressed = false;
    g_ErrorOccurred = false;
    ScriptWorld::TearDown();
  }
  // The body as the built-in table calls it: the result after a raise is read with errors
  // collected (the report returns) after the same call has been made raising.
  static Outcome Call(const char* name, std::vector<RValue> args) {
    TSLBuiltinFn fn = SequenceBuiltins_Find(name);
    EXPECT_NE(fn, nullptr) << name;
    Outcome out{};
    if (!fn) return out;
    out.result.kind = RVK_UNDEFINED;
    try {
      fn(out.result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    } catch (const KXTSLException& e) {
      out.raised = e.Message() ? e.Message() : "?";
      RValueDestroy(&out.result);
      out.result.kind = RVK_UNDEFINED;
      g_ErrorsSuppressed = true;
      fn(out.result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
      g_ErrorsSuppressed = false;
      g_ErrorOccurred = false;
    }
    return out;
  }
  static double NumberOf(const char* name, std::vector<RValue> args) {
    Outcome o = Call(name, std::move(args));
    EXPECT_EQ(o.raised, "") << name;
    EXPECT_EQ(RValueKindOf(&o.result), RVK_NUMBER) << name;
    return o.result.val;
  }
  static KXObjectBase* ObjectOf(const char* name, std::vector<RValue> args) {
    Outcome o = Call(name, std::move(args));
    EXPECT_EQ(o.raised, "") << name;
    return RValueKindOf(&o.result) == RVK_STRUCT ? o.result.pObj : nullptr;
  }
  static std::vector<double> ArrayOf(const char* name, std::vector<RValue> args) {
    Outcome o = Call(name, std::move(args));
    EXPECT_EQ(o.raised, "") << name;
    std::vector<double> out;
    if (RValueKindOf(&o.result) == RVK_ARRAY)
      for (int32_t i = 0; i < o.result.pArray->length; ++i) out.push_back(o.result.pArray->items[i].val);
    else
      ADD_FAILURE() << name << " gave no array";
    RValueDestroy(&o.result);
    return out;
  }
};

TEST_F(SequenceBuiltins, AllThirtyThreeAreThere) { EXPECT_EQ(SequenceBuiltins_Count(), 33); }

TEST_F(SequenceBuiltins, SettersStoreWhatTheirConversionsGive) {
  CSequence* s = SequenceManager_CreateSequence();
  struct Row {
    const char* setter;
    const char* getter;
    double written, stored;
  } rows[] = {
      {"sequence_length", "sequence_get_length", -5, 0},    {"sequence_length", "sequence_get_length", 2.7, 2},
      {"sequence_fps", "sequence_get_fps", -1, 0},          {"sequence_fps", "sequence_get_fps", 12.5, 12.5},
      {"sequence_loopmode", "sequence_get_loopmode", 7, 7},  // no range check here
  };
  for (const Row& r : rows) {
    EXPECT_EQ(NumberOf(r.setter, {Obj(s), Num(r.written)}), -1) << r.setter;
    EXPECT_EQ(NumberOf(r.getter, {Num(s->index)}), r.stored) << r.setter << " " << r.written;
  }
  NumberOf("sequence_name", {Num(s->index), Str("walk")});
  Outcome name = Call("sequence_get_name", {Str("walk")});  // found by its name
  ASSERT_EQ(RValueKindOf(&name.result), RVK_STRING);
  EXPECT_STREQ(name.result.pRefString->text, "walk");
  RValueDestroy(&name.result);
  // An argument naming no sequence is no report: the start value stays.
  EXPECT_EQ(NumberOf("sequence_get_length", {Num(40)}), -1);
  EXPECT_EQ(Call("sequence_length", {Num(s->index)}).raised, "sequence_length() - wrong number of arguments");
}

TEST_F(SequenceBuiltins, CreationExistenceAndDestruction) {
  CSequence* made = static_cast<CSequence*>(ObjectOf("sequence_create", {}));
  ASSERT_NE(made, nullptr);
  CSequence* loaded = SequenceManager_CreateSequence();
  loaded->fromDataFile = true;
  auto* track = new CSequenceGraphicTrack();
  struct Exists {
    RValue v;
    double answer;
  } before[] = {{Obj(made), 1}, {Num(made->index), 1}, {Obj(track), 0}, {Num(99), 0}};
  for (const Exists& e : before) EXPECT_EQ(NumberOf("sequence_exists", {e.v}), e.answer);

  EXPECT_EQ(NumberOf("sequence_destroy", {Obj(made)}), -1);
  EXPECT_EQ(NumberOf("sequence_exists", {Obj(made)}), 0);
  EXPECT_EQ(Call("sequence_destroy", {Obj(made)}).raised, "sequence_destroy() - specified sequence not valid");
  Outcome refused = Call("sequence_destroy", {Num(loaded->index)});
  EXPECT_EQ(refused.raised, "sequence_destroy() - can't delete a sequence created in the IDE");
  EXPECT_EQ(refused.result.val, -1);
  EXPECT_TRUE(SequenceManager_ContainsSequence(loaded));
  // The count report goes on with the arguments there are, and never reads past them.
  EXPECT_EQ(Call("sequence_destroy", {}).raised, "sequence_destroy() - requires a sequence ID or object");
  EXPECT_EQ(Call("sequence_get", {Num(loaded->index), Num(0)}).raised, "sequence_get() - requires a sequence ID");
  EXPECT_EQ(Call("sequence_get", {Num(loaded->index), Num(0)}).result.pObj, loaded);
  EXPECT_EQ(Call("sequence_get", {Num(55)}).raised, "sequence_get() - specified sequence not valid");
}

TEST_F(SequenceBuiltins, ListsOfTracksAndCurves) {
  CSequence* s = SequenceManager_CreateSequence();
  EXPECT_EQ(ArrayOf("sequence_get_tracks", {Obj(s)}), (std::vector<double>{}));
  auto* a = new CSequenceGraphicTrack();
  auto* b = new CSequenceGroupTrack();
  s->AddTrack(a);
  s->AddTrack(b);
  EXPECT_EQ(ArrayOf("sequence_get_tracks", {Obj(s)}), (std::vector<double>{double(b->trackIndex), double(a->trackIndex)}));
  auto* child = new CSequenceGroupTrack();
  b->AddChild(child);
  EXPECT_EQ(ArrayOf("sequence_track_get_tracks", {Num(b->trackIndex)}), (std::vector<double>{double(child->trackIndex)}));
  EXPECT_EQ(NumberOf("sequence_track_get_tracks", {Num(-7)}), 0);
  std::vector<double> ids;
  for (int i = 0; i < 3; ++i) {
    CAnimCurve* c = AnimCurveTable_Create();
    a->ownedCurves.push_back(c);
    ids.push_back(c->index);
  }
  EXPECT_EQ(ArrayOf("sequence_track_get_animcurves", {Obj(a)}), ids);
  EXPECT_EQ(NumberOf("sequence_track_get_type", {Obj(a)}), TRACK_GRAPHIC);
  a->name = "body";
  Outcome name = Call("sequence_track_get_name", {Num(a->trackIndex)});
  EXPECT_STREQ(name.result.pRefString->text, "body");
  RValueDestroy(&name.result);
  EXPECT_EQ(NumberOf("sequence_track_get_numkeyframes", {Obj(b)}), 0);
}

TEST_F(SequenceBuiltins, ConstructorsByTypeCode) {
  struct Row {
    const char* name;
    int32_t type;
    const char* className;  // null: refused
  } rows[] = {
      {"sequence_track_new", 12, nullptr},
      {"sequence_track_new", 15, nullptr},
      {"sequence_track_new", 3, "SequenceRealTrack"},
      {"sequence_track_new", 11, "SequenceTrack"},
      {"sequence_keyframe_new", 15, "SequenceKeyframe"},
      {"sequence_keyframe_new", 8, nullptr},
      {"sequence_keyframe_new", 0, nullptr},
      {"sequence_keyframedata_new", 18, "SequenceParticleKeyframeData"},
      {"sequence_keyframedata_new", 16, "SequenceKeyframeData"},
      {"sequence_keyframedata_new", 19, nullptr},
  };
  for (const Row& r : rows) {
    Outcome o = Call(r.name, {Num(r.type)});
    if (!r.className) {
      EXPECT_EQ(o.raised, std::string(r.name) == "sequence_track_new" ? "Unsupported track type" : "Unsupported keyframe type")
          << r.name << " " << r.type;
      EXPECT_EQ(o.result.val, -1);
      continue;
    }
    ASSERT_EQ(RValueKindOf(&o.result), RVK_STRUCT) << r.name << " " << r.type;
    EXPECT_STREQ(o.result.pObj->className, r.className);
  }
  auto* track = static_cast<CSequenceBaseTrack*>(ObjectOf("sequence_track_new", {Num(14)}));
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->type, TRACK_INSTANCE);
  EXPECT_NE(track->GetKeyframeStore(), nullptr);
  EXPECT_EQ(SequenceTrack_FromIndex(track->trackIndex), track);
  auto* frame = ObjectOf("sequence_keyframe_new", {Num(15)});
  EXPECT_NE(dynamic_cast<Keyframe<CMessageEventKey>*>(frame), nullptr);
  EXPECT_NE(dynamic_cast<CParticleTrackKey*>(ObjectOf("sequence_keyframedata_new", {Num(18)})), nullptr);
  EXPECT_EQ(Call("sequence_track_new", {}).raised, "sequencetrack_new() - requires a type parameter");
}

std::string Entry(CDS_Map* map, const char* key) {
  RValue k{};
  RValueInitString(&k, key);
  DsMapEntry* e = map->FindEntry(&k);
  RValueDestroy(&k);
  if (!e) return "(missing)";
  if (RValueKindOf(&e->value) == RVK_STRING) return e->value.pRefString->text;
  return std::to_string(e->value.val);
}

TEST_F(SequenceBuiltins, AKeyframeAsAMap) {
  auto* strings = new CSequenceStringTrack();
  auto* text = new CStringTrackKey();
  text->value = "hello";
  strings->keyframeStore->AddKeyframe(3, 2, true, false, {{0, text}});
  const double index = NumberOf("sequence_track_get_keyframe", {Obj(strings), Num(0)});
  CDS_Map* map = DsMap_Get(static_cast<int32_t>(index));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(Entry(map, "value"), "hello");
  EXPECT_EQ(Entry(map, "key"), std::to_string(3.0));
  EXPECT_EQ(Entry(map, "stretch"), std::to_string(1.0));

  auto* sequences = new CSequenceSequenceTrack();
  auto* sub = new CSequenceTrackKey();
  sub->sequenceIndex = 4;
  sequences->keyframeStore->AddKeyframe(0, 1, false, false, {{0, sub}});
  map = DsMap_Get(static_cast<int32_t>(NumberOf("sequence_track_get_keyframe", {Obj(sequences), Num(0)})));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Count(), 5);
  EXPECT_EQ(Entry(map, "sequence_index"), std::to_string(4.0));

  struct Quiet {
    RValue track;
    double index;
  } quiet[] = {{Obj(strings), 1}, {Obj(strings), -1}, {Num(-9), 0}, {Obj(new CSequenceGroupTrack()), 0}};
  for (const Quiet& q : quiet) EXPECT_EQ(NumberOf("sequence_track_get_keyframe", {q.track, Num(q.index)}), -1);
}

TEST_F(SequenceBuiltins, CurvesTheirChannelsAndEvaluation) {
  CAnimCurve* loaded = AnimCurveTable_Create();
  loaded->fromDataFile = true;
  auto* curve = static_cast<CAnimCurve*>(ObjectOf("animcurve_create", {}));
  ASSERT_NE(curve, nullptr);
  CAnimCurveChannel* ramp = animtest::Channel(CURVE_TYPE_LINEAR, 16, {{0, 2}, {1, 6}});
  ramp->name = "ramp";
  curve->channels = {nullptr, ramp};
  EXPECT_EQ(ObjectOf("animcurve_get_channel", {Obj(curve), Str("ramp")}), ramp);
  EXPECT_EQ(ObjectOf("animcurve_get_channel", {Num(curve->index), Num(1)}), ramp);
  struct Row {
    RValue curve, channel;
    const char* raised;
  } rows[] = {
      {Obj(curve), Str("missing"), ""},
      {Num(77), Num(0), ""},
      {Obj(curve), Num(99), "animcurve_get_channel() - specified channel index out of range"},
      {Obj(curve), Num(0), "animcurve_get_channel() - specified channel is invalid"},
      {Obj(ramp), Num(0), "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)"},
  };
  for (const Row& r : rows) {
    Outcome o = Call("animcurve_get_channel", {r.curve, r.channel});
    EXPECT_EQ(o.raised, r.raised);
    EXPECT_EQ(o.result.val, -1);
  }
  EXPECT_EQ(NumberOf("animcurve_get_channel_index", {Obj(curve), Str("ramp")}), 1);
  EXPECT_EQ(NumberOf("animcurve_get_channel_index", {Obj(curve), Str("none")}), -1);
  EXPECT_EQ(Call("animcurve_get_channel_index", {Obj(curve), Num(1)}).raised,
            "animcurve_get_channel_index() - second parameter must be channel name");

  // Positions outside 0..1 read the ends.
  const double start = NumberOf("animcurve_channel_evaluate", {Obj(ramp), Num(0)});
  const double end = NumberOf("animcurve_channel_evaluate", {Obj(ramp), Num(1)});
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 6);
  EXPECT_EQ(NumberOf("animcurve_channel_evaluate", {Obj(ramp), Num(-3)}), start);
  EXPECT_EQ(NumberOf("animcurve_channel_evaluate", {Obj(ramp), Num(7)}), end);
  Outcome wrong = Call("animcurve_channel_evaluate", {Obj(curve), Num(0.5)});
  EXPECT_EQ(wrong.raised, "animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
  EXPECT_EQ(wrong.result.val, 0);
  EXPECT_EQ(Call("animcurve_channel_evaluate", {Obj(ramp)}).raised, "animcurvechannel_evaluate() - wrong number of arguments");

  EXPECT_EQ(Call("animcurve_destroy", {Obj(loaded)}).raised, "animcurve_destroy() - can't delete a curve created in the IDE");
  EXPECT_EQ(NumberOf("animcurve_exists", {Num(loaded->index)}), 1);
  EXPECT_EQ(NumberOf("animcurve_destroy", {Num(curve->index)}), -1);
  EXPECT_EQ(NumberOf("animcurve_exists", {Obj(curve)}), 0);
  EXPECT_EQ(Call("animcurve_destroy", {Obj(curve)}).raised, "animcurve_destroy() - specified curve not valid");
  EXPECT_EQ(Call("animcurve_get", {Num(curve->index + 5)}).raised, "animcurve_get() - specified curve not valid");
  EXPECT_STREQ(ObjectOf("animcurve_channel_new", {})->className, "AnimationCurveChannel");
  EXPECT_STREQ(ObjectOf("animcurve_point_new", {})->className, "CurvePoint");
}

TEST_F(SequenceBuiltins, OverrideNeedsAnInstanceOfAnExistingSequence) {
  CSequenceInstance* si = SequenceManager_CreateInstance();
  si->sequenceIndex = 12;
  EXPECT_EQ(Call("sequence_instance_override_object", {Obj(si), Num(0), Num(1)}).raised,
            "sequence_instance_override_object() - specified sequence instance is not valid");
  EXPECT_EQ(Call("sequence_instance_override_object", {Num(0), Num(0), Num(1)}).raised,
            "sequence_instance_override_object() - specified sequence instance is not valid");
  CSequence* s = SequenceManager_CreateSequence();
  si->sequenceIndex = s->index;
  EXPECT_EQ(NumberOf("sequence_instance_override_object", {Obj(si), Num(0), Num(1)}), -1);
  EXPECT_TRUE(SequenceStack_Get().empty());
}

}  // namespace
