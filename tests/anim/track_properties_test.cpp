// Tracks, keyframes, keyframe stores and keys read and written through their properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/track_eval.h"
#include "tests/anim/sequence_script_test.h"

namespace {

using animtest::Array;
using animtest::DebugLines;
using animtest::Num;
using animtest::Obj;
using animtest::Str;

class TrackProperties : public animtest::ScriptWorld {};

TEST_F(TrackProperties, ClassesByTrackTypeAndKeyKind) {
  struct Row {
    KXObjectBase* object;
    const char* className;
    const char* prototypeName;
    const char* lastProperty;
  } rows[] = {
      {new CSequenceGraphicTrack(), "SequenceTrack", "SequenceTrackPrototype", "keyframes"},
      {new CSequenceRealTrack(), "SequenceRealTrack", "SequenceRealTrackPrototype", "interpolation"},
      {new CSequenceColorTrack(), "SequenceColourTrack", "SequenceColourPrototype", "interpolation"},
      {new CSequenceClipMaskTrack(), "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", "subject"},
      {new Keyframe<CRealTrackKey>(), "SequenceKeyframe", "SequenceKeyframePrototype", "channels"},
      {new CRealTrackKey(), "SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", "curve"},
      {new CTextTrackKey(), "SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype", "fontIndex"},
      {new CMessageEventKey(), "SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype",
       "events"},
      {new CMomentEventKey(), "SequenceKeyframeData", "SequenceKeyframeDataPrototype", "channel"},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(r.object->className, r.className);
    ASSERT_NE(r.object->prototype, nullptr) << r.className;
    EXPECT_STREQ(r.object->prototype->className, r.prototypeName);
    EXPECT_NE(Slot(r.object, r.lastProperty), nullptr) << r.className << "." << r.lastProperty;
  }
  EXPECT_EQ(Slot(new CSequenceGraphicTrack(), "interpolation"), nullptr);
  // A store is a plain struct with its own accessor.
  auto* store = new CKeyFrameStore<CRealTrackKey>();
  EXPECT_STREQ(store->className, "SequenceKeyframeStore");
  EXPECT_NE(store->FindHashedVariable(gctest::Id("keyframes")), nullptr);
}

// A graphic track with a real sub-track keyed x 5, y 7 at frame 0, evaluated into a new node.
class ParameterTracks : public TrackProperties {
 protected:
  void SetUp() override {
    TrackProperties::SetUp();
    graphic = new CSequenceGraphicTrack();
    real = new CSequenceRealTrack();
    auto* x = new CRealTrackKey();
    x->channel = 0;
    x->value = 5;
    auto* y = new CRealTrackKey();
    y->channel = 1;
    y->value = 7;
    real->keyframeStore->AddKeyframe(0, 10, false, false, {{0, x}, {1, y}});
    graphic->AddChild(real);
  }
  TrackEvalNode* Evaluate() {
    auto* n = new TrackEvalNode();
    SequenceTrack_EvaluateParameters(graphic, 2, 30, n, ~0);
    return n;
  }
  CSequenceGraphicTrack* graphic = nullptr;
  CSequenceRealTrack* real = nullptr;
};

TEST_F(ParameterTracks, TheNameChoosesTheParameterItDrives) {
  struct Row {
    const char* name;
    int32_t subType;
    float posx, scalex;
  } rows[] = {{"position", 14, 5, 1}, {"SCALE", 15, 0, 5}, {"wobble", 0, 0, 1}, {"position", 14, 5, 1}};
  for (const Row& r : rows) {
    EXPECT_EQ(Set(real, "name", Str(r.name)), "");
    EXPECT_EQ(Number(real, "subType"), r.subType) << r.name;
    TrackEvalNode* n = Evaluate();
    EXPECT_EQ(n->posx, r.posx) << r.name;
    EXPECT_EQ(n->scalex, r.scalex) << r.name;
  }
  EXPECT_EQ(Set(real, "subType", Num(3)), "Unable to set property");
}

TEST_F(ParameterTracks, DisablingAndReEnablingATrack) {
  EXPECT_EQ(Set(real, "name", Str("position")), "");
  EXPECT_EQ(Number(real, "enabled"), 1);
  EXPECT_EQ(Set(real, "enabled", Num(0)), "");
  EXPECT_EQ(Number(real, "enabled"), 0);
  EXPECT_EQ(Evaluate()->posx, 0);
  EXPECT_EQ(Set(real, "enabled", Num(1)), "");
  EXPECT_EQ(Evaluate()->posx, 5);
  const int32_t stamp = real->changeStamp;
  EXPECT_EQ(Set(real, "enabled", Num(1)), "");  // already so: nothing changes
  EXPECT_EQ(real->changeStamp, stamp);
  EXPECT_EQ(real->tags->size(), 0u);
  EXPECT_EQ(Set(real, "visible", Num(0)), "");
  EXPECT_EQ(Number(real, "visible"), 0);
  EXPECT_NE(real->FindTag(TAG_INVISIBLE), nullptr);
  DebugLines lines;
  EXPECT_EQ(Set(real, "interpolation", Num(2)), "");
  EXPECT_EQ(lines.Text(), "Trying to set interpolation property of track to out-of-bounds value 2.000000\n");
  EXPECT_EQ(Set(real, "interpolation", Num(1)), "");
  EXPECT_EQ(real->interpolation, 1);
}

TEST_F(TrackProperties, KeyframeChannelsReadInChannelOrderAndTakeOnlyTheirOwnKind) {
  auto* k = new Keyframe<CRealTrackKey>();
  CRealTrackKey* keys[3];
  for (int32_t ch : {2, 0, 1}) {
    keys[ch] = new CRealTrackKey();
    EXPECT_EQ(Set(keys[ch], "channel", Num(ch)), "");
  }
  EXPECT_EQ(Set(k, "channels", Array({Obj(keys[2]), Obj(keys[0]), Obj(keys[1])})), "");
  EXPECT_EQ(Objects(k, "channels"), (std::vector<KXObjectBase*>{keys[0], keys[1], keys[2]}));
  RValue one{};
  EXPECT_EQ(Read(k, "channels", &one, 2), "");
  EXPECT_EQ(one.pObj, keys[2]);
  // A later key of the same channel wins.
  auto* again = new CRealTrackKey();
  again->channel = 0;
  EXPECT_EQ(Set(k, "channels", Array({Obj(keys[0]), Obj(again)})), "");
  EXPECT_EQ(Objects(k, "channels"), (std::vector<KXObjectBase*>{again}));
  // A graphic key would be read as a real one by the evaluation.
  EXPECT_EQ(Set(k, "channels", Array({Obj(keys[1]), Obj(new CGraphicTrackKey())})),
            "Entry 1 in array passed to channels property is not an keyframe channel");
  EXPECT_EQ(Set(k, "channels", Array({Num(1)})), "Entry 0 in array passed to channels property is not an keyframe channel");
  EXPECT_EQ(Set(k, "channels", Obj(keys[1]), 0), "Can't currently set an individual element of the channels property");
  EXPECT_EQ(Objects(k, "channels"), (std::vector<KXObjectBase*>{again}));
  EXPECT_EQ(Set(k, "frame", Num(4.5)), "");
  EXPECT_EQ(Set(k, "stretch", Num(1)), "");
  EXPECT_EQ(k->frame, 4.5f);
  EXPECT_TRUE(k->stretch);
}

TEST_F(TrackProperties, KeyframeListsOfTracksAndStores) {
  auto* track = new CSequenceRealTrack();
  auto* a = new Keyframe<CRealTrackKey>();
  auto* b = new Keyframe<CRealTrackKey>();
  EXPECT_EQ(Set(track, "keyframes", Array({Obj(b), Obj(a)})), "");
  EXPECT_EQ(Objects(track, "keyframes"), (std::vector<KXObjectBase*>{b, a}));
  EXPECT_EQ(Objects(track->keyframeStore, "keyframes"), (std::vector<KXObjectBase*>{b, a}));
  EXPECT_EQ(Set(track->keyframeStore, "keyframes", Array({Obj(a)})), "");
  EXPECT_EQ(track->keyframeStore->keyframes.size(), 1u);
  struct Row {
    KXObjectBase* owner;
    RValue written;
    int64_t index;
    const char* raised;
  } rows[] = {
      {track, Array({Obj(new Keyframe<CColorTrackKey>())}), ARRAY_INDEX_WHOLE,
       "Invalid value found in keyframe array passed to keyframes property"},
      {track, Array({Obj(new CRealTrackKey())}), ARRAY_INDEX_WHOLE,
       "Invalid value found in keyframe array passed to keyframes property"},
      {track, Obj(a), 0, "Can't currently set an individual element of the keyframes property"},
      {new CSequenceGroupTrack(), Array({Obj(a)}), ARRAY_INDEX_WHOLE, "Track data is corrupted"},
  };
  for (const Row& r : rows) EXPECT_EQ(Set(r.owner, "keyframes", r.written, r.index), r.raised);
  EXPECT_EQ(Objects(track, "keyframes"), (std::vector<KXObjectBase*>{a}));
  EXPECT_EQ(Number(new CSequenceGroupTrack(), "keyframes"), -1);
}

TEST_F(TrackProperties, ColourKeysPackTheirBytesAndDropTheirCurve) {
  auto* key = new CColorTrackKey();
  key->curveIndex = 0;
  key->embedded = 1;
  EXPECT_EQ(Set(key, "colour", Array({Num(1), Num(1), Num(0), Num(0)})), "");
  EXPECT_EQ(static_cast<uint32_t>(key->colour), 0xFF0000FFu);  // opaque red
  EXPECT_EQ(key->curveIndex, -1);
  EXPECT_EQ(key->embedded, 0);
  EXPECT_EQ(Numbers(key, "color"), (std::vector<double>{1, 1, 0, 0}));
  EXPECT_EQ(Set(key, "color", Num(static_cast<double>(0x8000FF00u))), "");  // the packed form as it is
  EXPECT_EQ(Number(key, "colour", 0), 128.0 / 255.0);
  EXPECT_EQ(Number(key, "colour", 2), 1);
  EXPECT_EQ(Set(key, "color", Array({Num(1)})), "Invalid array passed to color property");
  RValue v{};
  EXPECT_EQ(Read(key, "color", &v, 4), "trying to access index 4 from an array with 4 elements");
  EXPECT_EQ(Number(key, "curve"), -1);
}

TEST_F(TrackProperties, CurvesOfKeysMustNameACurve) {
  for (int i = 0; i < 3; ++i) AnimCurveTable_Create();
  auto* key = new CRealTrackKey();
  EXPECT_EQ(Set(key, "curve", Num(5)), "Invalid curve passed to curve property of keyframe channel");
  EXPECT_EQ(Set(key, "curve", Num(-1)), "Invalid curve passed to curve property of keyframe channel");
  EXPECT_EQ(Set(key, "curve", Str("1")), "Invalid curve passed to curve property of keyframe channel");
  EXPECT_EQ(Set(key, "curve", Obj(new CRealTrackKey())), "Invalid curve passed to curve property of keyframe channel");
  EXPECT_EQ(key->curveIndex, -1);
  EXPECT_EQ(Set(key, "curve", Num(1)), "");
  EXPECT_EQ(key->curveIndex, 1);
  EXPECT_EQ(key->embedded, 0);
  RValue v{};
  EXPECT_EQ(Read(key, "curve", &v), "");
  EXPECT_EQ(v.pObj, AnimCurveTable_Get(1));
  // A curve outside the table is kept by the key itself.
  auto* own = new CAnimCurve();
  EXPECT_EQ(Set(key, "curve", Obj(own)), "");
  EXPECT_EQ(key->embedded, 1);
  EXPECT_EQ(key->Curve(), own);
  EXPECT_EQ(Set(key, "value", Num(2.5)), "");  // a plain value drops the curve
  EXPECT_EQ(key->Curve(), nullptr);
  EXPECT_EQ(Number(key, "value"), 2.5);
}

TEST_F(TrackProperties, TextKeyAlignmentBytes) {
  auto* key = new CTextTrackKey();
  key->alignment = 1;
  EXPECT_EQ(Set(key, "alignmentV", Num(2)), "");
  EXPECT_EQ(Number(key, "alignmentH"), 1);
  EXPECT_EQ(Number(key, "alignmentV"), 2);
  EXPECT_EQ(Set(key, "alignmentH", Num(0x1FF)), "");  // only the low 8 bits
  EXPECT_EQ(key->alignment, 0x2FF);
  EXPECT_EQ(Set(key, "text", Str("hi")), "");
  EXPECT_EQ(key->text, "hi");
}

TEST_F(TrackProperties, MessageKeysHoldCopiesOfTheirTexts) {
  auto* key = new CMessageEventKey();
  EXPECT_EQ(Set(key, "events", Array({Str("a"), Str("b")})), "");
  EXPECT_EQ(key->messages, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Set(key, "events", Array({Str("c"), Num(1)})), "Entry 1 in array passed to events property is not a string");
  EXPECT_EQ(Set(key, "events", Str("c"), 0), "Can't currently set an individual element of the events property");
  EXPECT_EQ(key->messages.size(), 2u);
  RValue v{};
  EXPECT_EQ(Read(key, "events", &v, 5), "Trying to access entry 5 in an array with 2 elements");
  EXPECT_EQ(Read(key, "events", &v, 1), "");
  EXPECT_STREQ(v.pRefString->text, "b");
  RValueDestroy(&v);
}

TEST_F(TrackProperties, SequenceKeysAndClipMasksTakeOnlyWhatFits) {
  CSequence* s = SequenceManager_CreateSequence();
  auto* key = new CSequenceTrackKey();
  EXPECT_EQ(Number(key, "sequence"), -1);
  EXPECT_EQ(Set(key, "sequence", Num(s->index + 1)), "Invalid sequence passed to sequence property of keyframe channel");
  EXPECT_EQ(Set(key, "sequence", Obj(s)), "");
  EXPECT_EQ(key->sequenceIndex, s->index);

  auto* clip = new CSequenceClipMaskTrack();
  auto* mask = new CSequenceClipMask_MaskTrack();
  EXPECT_EQ(Set(clip, "mask", Obj(new CSequenceGroupTrack())), "Attempting to set mask track to an invalid value");
  EXPECT_EQ(Set(clip, "subject", Obj(mask)), "Attempting to set subject track to an invalid value");
  EXPECT_EQ(Set(clip, "mask", Obj(mask)), "");
  EXPECT_EQ(clip->mask, mask);
  // A mask that holds the clip mask would make the walks over masks come back.
  auto* holder = new CSequenceClipMask_MaskTrack();
  holder->AddChild(clip);
  EXPECT_EQ(Set(clip, "mask", Obj(holder)), "Attempting to set mask track to an invalid value");
  EXPECT_EQ(clip->mask, mask);
}

}  // namespace
