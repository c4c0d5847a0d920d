// Animation curves: the sample cache of each interpolation, evaluation and its edges, and the
// rebuild on change.
#include "engine/anim/anim_curve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/anim/anim_test_world.h"

namespace {

using animtest::AnimWorld;
using animtest::Channel;

using AnimCurve = AnimWorld;

TEST_F(AnimCurve, LinearEvaluatesAndClampsThePosition) {
  CAnimCurveChannel* c = Channel(CURVE_TYPE_LINEAR, 16, {{0, 0}, {1, 10}});
  struct {
    float x, want;
  } rows[] = {{0.25f, 2.5f}, {-3, 0}, {7, 10}, {0, 0}, {1, 10}};
  for (auto r : rows) EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(c, r.x), r.want) << r.x;
}

TEST_F(AnimCurve, SampleCountsOfEachType) {
  struct {
    int32_t type;
    size_t samples;
  } rows[] = {{CURVE_TYPE_LINEAR, 3}, {CURVE_TYPE_BEZIER, 65}, {CURVE_TYPE_CATMULL_ROM, 33}, {7, 3}};
  for (auto r : rows) {
    CAnimCurveChannel* c = Channel(r.type, 16, {{0, 0}, {0.5f, 4}, {1, 1}});
    AnimCurveChannel_Evaluate(c, 0.5f);
    ASSERT_EQ(c->cache.size(), r.samples) << "type " << r.type;
    EXPECT_FLOAT_EQ(c->cache.front().x, 0);
    EXPECT_FLOAT_EQ(c->cache.front().y, 0);
    EXPECT_FLOAT_EQ(c->cache.back().x, 1);
    EXPECT_FLOAT_EQ(c->cache.back().y, 1);
  }
}

TEST_F(AnimCurve, CatmullRomStaysWithinEachSegmentAndPassesThePoints) {
  CAnimCurveChannel* c = Channel(CURVE_TYPE_CATMULL_ROM, 16, {{0, 0}, {0.3f, 50}, {1, -20}});
  AnimCurveChannel_Evaluate(c, 0);
  for (size_t i = 1; i < c->cache.size(); ++i) EXPECT_LE(c->cache[i - 1].x, c->cache[i].x) << i;
  // The segments start on their points (with normalised values mapped back).
  EXPECT_NEAR(c->cache[0].y, 0, 1e-3);
  EXPECT_NEAR(c->cache[16].x, 0.3f, 1e-6);
  EXPECT_NEAR(c->cache[16].y, 50, 1e-3);
}

TEST_F(AnimCurve, CoincidentPointsGiveFiniteSamples) {
  CAnimCurveChannel* c = Channel(CURVE_TYPE_CATMULL_ROM, 8, {{0.5f, 3}, {0.5f, 3}, {1, 5}});
  EXPECT_TRUE(std::isfinite(AnimCurveChannel_Evaluate(c, 0.7f)));
  for (const CurveSample& s : c->cache) EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
}

TEST_F(AnimCurve, FewPointsEvaluateWithoutAPair) {
  struct {
    int32_t type;
    std::vector<std::pair<float, float>> points;
    float want;
  } rows[] = {{CURVE_TYPE_LINEAR, {}, 0}, {CURVE_TYPE_LINEAR, {{0.5f, 7}}, 7},
              {CURVE_TYPE_BEZIER, {{0.5f, 7}}, 0}, {CURVE_TYPE_CATMULL_ROM, {{0.5f, 7}}, 0}};
  for (auto& r : rows) {
    CAnimCurveChannel* c = Channel(r.type, 16, r.points);
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(c, 0.3f), r.want) << r.type << " " << r.points.size();
  }
}

TEST_F(AnimCurve, HugeIterationsAreClamped) {
  for (int32_t type : {CURVE_TYPE_BEZIER, CURVE_TYPE_CATMULL_ROM}) {
    CAnimCurveChannel* c = Channel(type, 2000000000, {{0, 0}, {0.5f, 1}, {1, 0}});
    AnimCurveChannel_Evaluate(c, 0.5f);
    EXPECT_LE(c->cache.size(), static_cast<size_t>(kCurveMaxSamples)) << type;
    EXPECT_GT(c->cache.size(), 1000u) << type;
  }
}

TEST_F(AnimCurve, SettingsAndPointChangesRebuildTheCache) {
  CAnimCurveChannel* c = Channel(CURVE_TYPE_LINEAR, 4, {{0, 0}, {1, 10}});
  EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(c, 0.5f), 5);
  c->SetType(CURVE_TYPE_BEZIER);
  EXPECT_TRUE(c->cache.empty());
  AnimCurveChannel_Evaluate(c, 0.5f);
  EXPECT_EQ(c->cache.size(), 9u);
  EXPECT_FALSE(AnimCurveChannel_NeedsRebuild(c));

  c->SetType(CURVE_TYPE_LINEAR);
  AnimCurveChannel_Evaluate(c, 0.5f);
  c->points[1]->value = 20;  // a moved point announces itself by its stamp
  c->points[1]->MarkChanged();
  EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(c, 0.5f), 10);
}

TEST_F(AnimCurve, UnsortedPointsKeepTheirOrder) {
  CAnimCurveChannel* c = Channel(CURVE_TYPE_LINEAR, 16, {{0.8f, 1}, {0.2f, 2}, {0.5f, 3}});
  AnimCurveChannel_Evaluate(c, 0.5f);
  ASSERT_EQ(c->cache.size(), 3u);
  EXPECT_FLOAT_EQ(c->cache[0].x, 0.8f);
  EXPECT_FLOAT_EQ(c->cache[1].x, 0.2f);
  EXPECT_FLOAT_EQ(c->cache[2].x, 0.5f);
}

TEST_F(AnimCurve, CurveStampFollowsItsChannels) {
  CAnimCurve* curve = AnimCurveTable_Create();
  CAnimCurveChannel* c = Channel(CURVE_TYPE_LINEAR, 16, {{0, 0}, {1, 1}});
  curve->channels.push_back(c);
  const int32_t before = curve->changeStamp;
  curve->MarkChanged();
  const int32_t seen = curve->changeStamp;
  EXPECT_FALSE(curve->IsChangedSince(seen));
  c->points[0]->MarkChanged();
  EXPECT_TRUE(curve->IsChangedSince(seen));
  EXPECT_GT(curve->changeStamp, before);
}

TEST_F(AnimCurve, TableSlotsAndNames) {
  CAnimCurve* a = AnimCurveTable_Create();
  CAnimCurve* b = AnimCurveTable_Create();
  CAnimCurve* c = AnimCurveTable_Create();
  a->name = "wave";
  b->name = "Wave";
  c->name = "wave";
  EXPECT_EQ(AnimCurveTable_FindIndex("wave"), a->index);
  EXPECT_EQ(AnimCurveTable_FindIndex("Wave"), b->index);
  EXPECT_EQ(AnimCurveTable_FindIndex("WAVE"), -1);
  AnimCurveTable_Destroy(a);
  EXPECT_FALSE(AnimCurveTable_Exists(0));
  EXPECT_EQ(AnimCurveTable_FindIndex("wave"), c->index);
  EXPECT_EQ(AnimCurveTable_Count(), 2);
  EXPECT_EQ(AnimCurveTable_Create()->index, 0);  // the first empty slot
  EXPECT_EQ(AnimCurveTable_Get(-1), nullptr);
  EXPECT_EQ(AnimCurveTable_Get(1000), nullptr);
}

}  // namespace
