// Keyframe stores: insertion order, lengths, the keyframe at a head, crossed ranges by playback
// mode and direction, and sampling parameter tracks.
#include "engine/anim/keyframe_store.h"

#include <gtest/gtest.h>

#include "tests/anim/anim_test_world.h"

namespace {

using animtest::AnimWorld;

class KeyframeStore : public AnimWorld {
 protected:
  // A store of moment keys; each keyframe {frame, length, stretch}.
  struct K {
    float frame, length;
    bool stretch;
  };
  CKeyFrameStore<CMomentEventKey>* Store(std::initializer_list<K> ks) {
    auto* s = new CKeyFrameStore<CMomentEventKey>();
    for (K k : ks) EXPECT_TRUE(s->AddKeyframe(k.frame, k.length, k.stretch, false, {}));
    return s;
  }
};

TEST_F(KeyframeStore, AddsInFrameOrderAndRefusesADuplicateFrame) {
  auto* s = new CKeyFrameStore<CGraphicTrackKey>();
  for (float f : {10.0f, 0.0f, 5.0f}) EXPECT_TRUE(s->AddKeyframe(f, 1, false, false, {}));
  auto* key = new CGraphicTrackKey();
  KeyChannelMap<CGraphicTrackKey> map{{0, key}};
  const int32_t stamp = s->changeStamp;
  EXPECT_FALSE(s->AddKeyframe(5, 2, false, false, std::move(map)));
  EXPECT_EQ(s->changeStamp, stamp);
  ASSERT_EQ(s->GetKeyframeCount(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(s->Get(i)->frame, 5.0f * static_cast<float>(i));
  EXPECT_FLOAT_EQ(s->Get(1)->length, 1);  // the first keyframe at 5 stays
}

TEST_F(KeyframeStore, FindsTheKeyframeAtAHead) {
  auto* plain = Store({{0, 10, false}, {20, 5, false}});
  auto* stretched = Store({{0, 0, true}, {10, 0, true}, {20, 0, true}});
  auto* empty = Store({});
  struct {
    IKeyframeStore* store;
    float p, end;
    int32_t want;
  } rows[] = {
      {plain, 9.5f, 25, 0}, {plain, 15, 25, -1}, {plain, 25, 25, 1}, {plain, 24.9f, 25, 1},
      {plain, 25, 30, -1},  {plain, -1, 25, -1}, {stretched, 15, 30, 1}, {stretched, 25, 30, 2},
      {stretched, 5, 30, 0}, {stretched, 1e9f, 30, 2}, {empty, 0, 0, -1},
  };
  for (auto r : rows) EXPECT_EQ(r.store->FindKeyframeAt(r.p, r.end), r.want) << r.p << " end " << r.end;
}

TEST_F(KeyframeStore, KeyframeLengths) {
  auto* s = Store({{0, 0, true}, {10, 4, false}, {20, 0, true}});
  EXPECT_FLOAT_EQ(s->KeyframeLength(0, 30), 9);
  EXPECT_FLOAT_EQ(s->KeyframeLength(1, 30), 4);
  EXPECT_FLOAT_EQ(s->KeyframeLength(2, 30), 9);
  EXPECT_FLOAT_EQ(s->KeyframeLength(3, 30), 0);
  EXPECT_FLOAT_EQ(s->KeyframeLength(-1, 30), 0);
}

struct Crossed {
  const char* what;
  int32_t mode;
  float rate, from, to, direction;
  bool includeEnd, wrapped;
  bool found;
  int32_t first0, last0, first1, last1;
};

TEST_F(KeyframeStore, CrossedRangesByModeAndDirection) {
  // Zero-length event keyframes at 0, 1, 30, 58 and 59 of a 60-frame sequence.
  auto* s = Store({{0, 0, false}, {1, 0, false}, {30, 0, false}, {58, 0, false}, {59, 0, false}});
  const Crossed rows[] = {
      {"once forward 0..1", 0, 1, 0, 1, 1, false, false, true, 0, 0, -1, -1},
      {"once forward to the end", 0, 1, 58, 60, 1, true, false, true, 3, 4, -1, -1},
      {"once forward nothing crossed", 0, 1, 2, 29, 1, false, false, false, -1, -1, -1, -1},
      {"once backward 31..1 crosses 30, not 1", 0, 1, 31, 1, -1, false, false, true, 2, 2, -1, -1},
      {"once backward to 0 with includeEnd", 0, 1, 1, 0, -1, true, false, true, 1, 0, -1, -1},
      {"loop forward plain", 1, 1, 29, 31, 1, false, false, true, 2, 2, -1, -1},
      {"loop forward wrapped", 1, 1, 58, 2, 1, false, true, true, 3, 4, 0, 1},
      {"loop backward wrapped", 1, 1, 1, 58, -1, false, true, true, 1, 1, 4, 4},
      {"loop backward plain", 1, 1, 31, 29, -1, false, false, true, 2, 2, -1, -1},
      {"ping-pong forward step", 2, 1, 29, 31, 1, false, false, true, 2, 2, -1, -1},
      {"ping-pong forward bounced at 0", 2, 1, 1, 2, 1, false, true, true, 1, 1, 0, 1},
      {"ping-pong backward bounced at end", 2, 1, 58, 57, -1, false, true, true, 3, 4, 4, 3},
      {"ping-pong short step counts as a bounce", 2, 1, 29, 29.5f, 1, false, false, true, 1, 1, 0, 1},
      {"unknown mode", 5, 1, 0, 60, 1, true, false, false, -1, -1, -1, -1},
  };
  for (const Crossed& r : rows) {
    int32_t firsts[2] = {7, 7}, lasts[2] = {7, 7};
    EXPECT_EQ(s->FindCrossedKeyframes(r.mode, r.rate, 60, r.from, r.to, r.direction, firsts, lasts, r.includeEnd,
                                      r.wrapped),
              r.found)
        << r.what;
    EXPECT_EQ(firsts[0], r.first0) << r.what;
    EXPECT_EQ(lasts[0], r.last0) << r.what;
    EXPECT_EQ(firsts[1], r.first1) << r.what;
    EXPECT_EQ(lasts[1], r.last1) << r.what;
  }
}

TEST_F(KeyframeStore, ForwardOnceIncludesTheEndOnlyWhenAsked) {
  auto* s = Store({{0, 0, false}, {1, 0, false}});
  int32_t f[2], l[2];
  ASSERT_TRUE(s->FindCrossedKeyframes(0, 1, 1, 0, 1, 1, f, l, false, false));
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(l[0], 0);
  ASSERT_TRUE(s->FindCrossedKeyframes(0, 1, 1, 0, 1, 1, f, l, true, false));
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(l[0], 1);
}

TEST_F(KeyframeStore, AnEditedKeyChangesItsStore) {
  auto* s = new CKeyFrameStore<CRealTrackKey>();
  auto* key = new CRealTrackKey();
  ASSERT_TRUE(s->AddKeyframe(0, 1, false, false, {{0, key}}));
  const int32_t seen = s->changeStamp;
  EXPECT_FALSE(s->IsChangedSince(seen));
  key->value = 3;
  key->MarkChanged();
  EXPECT_TRUE(s->IsChangedSince(seen));
  EXPECT_EQ(s->changeStamp, key->changeStamp);
}

// Parameter tracks.
using ParameterTrack = AnimWorld;

CSequenceRealTrack* RealTrack(std::initializer_list<std::pair<float, float>> frameValue, float length) {
  auto* t = new CSequenceRealTrack();
  for (auto [f, v] : frameValue) {
    auto* k = new CRealTrackKey();
    k->channel = 0;
    k->value = v;
    t->keyframeStore->AddKeyframe(f, length, false, false, {{0, k}});
  }
  return t;
}

TEST_F(ParameterTrack, HoldsOrInterpolatesSamples) {
  CSequenceRealTrack* t = RealTrack({{0, 10}, {10, 20}}, 1);
  struct {
    int32_t interpolation;
    float p, want;
  } rows[] = {{0, -5, 10}, {0, 0, 10}, {0, 9.9f, 10}, {0, 10, 20}, {0, 50, 20},
              {1, 5, 15},  {1, 2.5f, 12.5f}, {1, 10, 20}};
  for (auto r : rows) {
    t->interpolation = r.interpolation;
    double v = -1;
    ASSERT_TRUE(t->EvaluateCurve(0, r.p, 20, &v));
    EXPECT_FLOAT_EQ(static_cast<float>(v), r.want) << r.interpolation << " at " << r.p;
  }
}

TEST_F(ParameterTrack, AnEditedKeyRebuildsTheCache) {
  CSequenceRealTrack* t = RealTrack({{0, 10}}, 1);
  double v;
  ASSERT_TRUE(t->EvaluateCurve(0, 0, 20, &v));
  EXPECT_EQ(v, 10);
  auto* key = t->keyframeStore->Get(0)->Key(0);
  key->value = 4;
  key->MarkChanged();
  ASSERT_TRUE(t->EvaluateCurve(0, 0, 20, &v));
  EXPECT_EQ(v, 4);
}

TEST_F(ParameterTrack, DisabledOrEmptyGivesNothing) {
  double v;
  EXPECT_FALSE((new CSequenceRealTrack())->EvaluateCurve(0, 0, 10, &v));
  CSequenceRealTrack* t = RealTrack({{0, 1}}, 1);
  t->AddTag(std::make_unique<TrackTag>(TAG_DISABLE));
  EXPECT_FALSE(t->EvaluateCurve(0, 0, 10, &v));
}

TEST_F(ParameterTrack, UnfilledChannelSlotIsBuiltWhenAsked) {
  CSequenceRealTrack* t = RealTrack({{0, 6}}, 1);
  t->ChannelCache(3);  // slots 0..3 made, none filled
  float v = 0;
  EXPECT_FALSE(SampleChannel(t, 1, 0, 10, &v));  // channel 1 has no key; the first key has no curve
  EXPECT_EQ(t->cachedSampleCounts[1], 0);      // built (empty), not read as never built
  ASSERT_TRUE(SampleChannel(t, 0, 0, 10, &v));
  EXPECT_FLOAT_EQ(v, 6);
}

TEST_F(ParameterTrack, ColourChannelsSaturate) {
  auto* t = new CSequenceColorTrack();
  auto* k = new CColorTrackKey();
  k->colour = static_cast<int32_t>(0xff00ff00u);  // alpha and green full, blue and red none
  t->keyframeStore->AddKeyframe(0, 1, false, false, {{0, k}});
  uint32_t colour = 0;
  ASSERT_TRUE(t->EvaluateColour(0, 10, &colour));
  EXPECT_EQ(colour, 0xff00ff00u);
  // An alpha sample below zero saturates to 255 rather than wrapping.
  t->cachedSamples[0][0].value = -0.5f;
  t->refreshStamp = SequenceChange_Counter();
  ASSERT_TRUE(t->EvaluateColour(0, 10, &colour));
  EXPECT_EQ(colour >> 24, 255u);
}

TEST_F(ParameterTrack, CurveKeysSpreadTheCurveOverTheKeyframe) {
  CAnimCurve* curve = AnimCurveTable_Create();
  curve->channels.push_back(animtest::Channel(CURVE_TYPE_LINEAR, 16, {{0, 0}, {1, 100}}));
  auto* t = new CSequenceRealTrack();
  t->interpolation = 1;
  auto* k = new CRealTrackKey();
  k->curveIndex = curve->index;
  t->keyframeStore->AddKeyframe(10, 20, false, false, {{0, k}});
  double v;
  ASSERT_TRUE(t->EvaluateCurve(0, 15, 60, &v));
  EXPECT_FLOAT_EQ(static_cast<float>(v), 25);
  // A point of the curve moves: the track's cache follows.
  curve->channels[0]->points[1]->value = 200;
  curve->channels[0]->points[1]->MarkChanged();
  ASSERT_TRUE(t->EvaluateCurve(0, 15, 60, &v));
  EXPECT_FLOAT_EQ(static_cast<float>(v), 50);
}

TEST_F(ParameterTrack, SpriteFramesImageIndex) {
  auto* t = new CSequenceSpriteFramesTrack();
  auto add = [&](float frame, float length, int32_t image) {
    auto* k = new CSpriteFramesTrackKey();
    k->imageIndex = image;
    t->keyframeStore->AddKeyframe(frame, length, false, false, {{0, k}});
  };
  add(0, 4, 0);
  add(4, 4, 2);
  add(10, 0, 5);
  struct {
    float p, want;
  } rows[] = {{0, 0}, {2, 1}, {5, 2.5f}, {9, -1}, {10.5f, -1}, {-1, -1}};
  for (auto r : rows) EXPECT_FLOAT_EQ(SpriteFramesTrack_GetFrameAt(t, r.p), r.want) << r.p;
}

}  // namespace
