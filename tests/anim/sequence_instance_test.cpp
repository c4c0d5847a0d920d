// Sequence instances: the head advance and loop modes, finishing, pausing with its voices, the
// forced update of a changed element, and the paths that key the instance's maps.
#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/sequence_instance.h"
#include "tests/anim/anim_test_world.h"

namespace {

struct Calls {
  std::vector<float> evaluatedAt;
  std::vector<int32_t> paused, resumed, stopped;
  std::vector<int32_t> voicePaused;  // voices the audio side reports paused
};
Calls* g_Calls = nullptr;

class InstanceWorld : public animtest::AnimWorld {
 protected:
  void SetUp() override {
    AnimWorld::SetUp();
    g_Calls = &calls_;
    g_SequenceServices = SequenceServices{};
    g_SequenceServices.evaluateTracks = [](CSequenceInstance*, CSequenceBaseTrack*, const float*, float head, float,
                                           float, bool) { g_Calls->evaluatedAt.push_back(head); };
    g_SequenceServices.voiceIsPaused = [](int32_t v) {
      for (int32_t p : g_Calls->voicePaused)
        if (p == v) return true;
      return false;
    };
    g_SequenceServices.pauseVoice = [](int32_t v) {
      g_Calls->paused.push_back(v);
      g_Calls->voicePaused.push_back(v);
    };
    g_SequenceServices.resumeVoice = [](int32_t v) { g_Calls->resumed.push_back(v); };
    g_SequenceServices.stopVoice = [](int32_t v) { g_Calls->stopped.push_back(v); };
  }
  void TearDown() override {
    SequenceManager_ClearInstances();
    g_SequenceServices = SequenceServices{};
    g_Calls = nullptr;
    AnimWorld::TearDown();
  }
  CSequenceInstance* Play(int32_t loopmode, float length, float speed, int32_t speedType = 0) {
    CSequence* seq = SequenceManager_CreateSequence();
    seq->loopmode = loopmode;
    seq->length = length;
    seq->playbackSpeed = speed;
    seq->playbackSpeedType = speedType;
    CSequenceInstance* si = SequenceManager_CreateInstance();
    si->sequenceIndex = seq->index;
    return si;
  }
  void Update(CSequenceInstance* si, int times = 1, bool noAdvance = false) {
    for (int i = 0; i < times; ++i) SequenceInstance_Update(si, element_, noAdvance, 60.0);
  }
  Calls calls_;
  int32_t changed_ = 0;
  SequenceElementView element_{1, -1, 0, 0, 0, 0, 1, 1, 0, &changed_};
};

TEST_F(InstanceWorld, TheLoopModesWrapTheHead) {
  struct Row {
    const char* what;
    int32_t mode;
    float length, head, direction, step;
    float head2, direction2;
    bool finished, wrapped;
  } rows[] = {
      {"loop past the end", PLAYBACK_LOOP, 10, 9.5f, 1, 1, 0.5f, 1, false, true},
      {"loop of length 0", PLAYBACK_LOOP, 0, 3, 1, 1, 4, 1, false, true},
      {"ping-pong off the end", PLAYBACK_PINGPONG, 10, 9, 1, 2, 9, -1, false, true},
      {"ping-pong off the start", PLAYBACK_PINGPONG, 10, 1, -1, 2, 1, 1, false, true},
      {"ping-pong three bounces", PLAYBACK_PINGPONG, 10, 9, 1, 25, 6, -1, false, true},
      {"once backwards from 0", PLAYBACK_ONCE, 60, 0, -1, 0, 0, -1, true, true},
      {"once forwards from 0", PLAYBACK_ONCE, 60, 0, 1, 0, 0, 1, false, false},
      {"once past the end", PLAYBACK_ONCE, 60, 59, 1, 5, 60, 1, true, true},
      {"once at the end moving back", PLAYBACK_ONCE, 60, 61, -1, 0, 60, -1, false, false},
      {"unknown mode", 7, 10, 30, 1, 0, 30, 1, false, false},
  };
  for (const Row& r : rows) {
    CSequence seq;
    seq.loopmode = r.mode;
    seq.length = r.length;
    float head = r.head + r.direction * r.step, direction = r.direction;
    bool finished = true, wrapped = true;
    SequenceInstance_WrapHead(&seq, &head, &direction, &finished, &wrapped);
    EXPECT_FLOAT_EQ(head, r.head2) << r.what;
    EXPECT_EQ(direction, r.direction2) << r.what;
    EXPECT_EQ(finished, r.finished) << r.what;
    EXPECT_EQ(wrapped, r.wrapped) << r.what;
  }
}

TEST_F(InstanceWorld, TheHeadAdvancesBeforeTheFirstEvaluation) {
  CSequenceInstance* per_second = Play(PLAYBACK_LOOP, 100, 30);
  Update(per_second);
  CSequenceInstance* per_frame = Play(PLAYBACK_LOOP, 100, 2, 1);
  per_frame->speedScale = 1.5f;
  Update(per_frame);
  EXPECT_EQ(calls_.evaluatedAt, (std::vector<float>{0.5f, 3.0f}));
  EXPECT_TRUE(per_second->started);
}

TEST_F(InstanceWorld, PlayOnceFinishesAtTheEndStopsItsVoicesAndRestsThere) {
  CSequenceInstance* si = Play(PLAYBACK_ONCE, 60, 60);
  si->audioMap[SequencePath{{si}}] = SequenceAudioEntry{7, 1, -1};
  Update(si, 59);
  EXPECT_FALSE(si->finished);
  EXPECT_TRUE(calls_.stopped.empty());
  Update(si);
  EXPECT_FLOAT_EQ(si->headPosition, 60);
  EXPECT_TRUE(si->finished);
  EXPECT_TRUE(si->wrapped);
  EXPECT_EQ(calls_.stopped, (std::vector<int32_t>{7}));
  EXPECT_EQ(si->audioMap.begin()->second.voice, -1);
  Update(si, 5);  // finished: not updated again
  EXPECT_EQ(calls_.evaluatedAt.size(), 60u);

  // A changed element is evaluated once; at the end it finishes again, away from it it does not.
  changed_ = 0x4000;
  Update(si, 3);
  EXPECT_EQ(calls_.evaluatedAt.size(), 61u);
  EXPECT_EQ(changed_, 0);
  EXPECT_TRUE(si->finished);
  si->headPosition = 30;
  changed_ = 0x100;
  Update(si);
  EXPECT_EQ(calls_.evaluatedAt.size(), 62u);
  EXPECT_FALSE(si->finished);
  EXPECT_FLOAT_EQ(si->headPosition, 30);  // the forced update did not advance
  Update(si);
  EXPECT_FLOAT_EQ(si->headPosition, 31);  // and playing goes on from there

  CSequenceInstance* back = Play(PLAYBACK_ONCE, 60, 60);
  back->headDirection = -1;
  Update(back);
  EXPECT_TRUE(back->finished);
  EXPECT_FLOAT_EQ(back->headPosition, 0);
}

TEST_F(InstanceWorld, APausedInstanceStartsButOnlyAChangedElementEvaluatesIt) {
  CSequenceInstance* si = Play(PLAYBACK_LOOP, 100, 60);
  si->audioMap[SequencePath{{si}}] = SequenceAudioEntry{3, 1, -1};
  si->audioMap[SequencePath{{si, si}}] = SequenceAudioEntry{-1, 1, -1};
  SequenceInstance_Pause(si);
  SequenceInstance_Pause(si);
  EXPECT_EQ(calls_.paused, (std::vector<int32_t>{3}));  // once, and only voices that exist
  Update(si, 3);
  EXPECT_TRUE(si->started);
  EXPECT_TRUE(calls_.evaluatedAt.empty());
  changed_ = 0x8000;
  Update(si, 2);
  EXPECT_EQ(calls_.evaluatedAt, (std::vector<float>{0}));
  SequenceInstance_Resume(si);
  SequenceInstance_Resume(si);
  EXPECT_EQ(calls_.resumed, (std::vector<int32_t>{3}));
  CSequenceInstance* playing = Play(PLAYBACK_LOOP, 100, 60);
  SequenceInstance_Resume(playing);
  EXPECT_FALSE(playing->paused);
  EXPECT_EQ(calls_.resumed.size(), 1u);
}

TEST_F(InstanceWorld, MissingSequencesAndInstancesAreSkipped) {
  CSequenceInstance* si = SequenceManager_CreateInstance();
  si->sequenceIndex = 42;
  changed_ = 1;
  Update(si);
  EXPECT_TRUE(si->started);
  EXPECT_EQ(changed_, 1);  // the word stays when there is no sequence
  SequenceInstance_Update(nullptr, element_, false, 60);
  SequenceInstance_Pause(nullptr);
  SequenceManager_DestroyInstance(nullptr);
  EXPECT_EQ(SequenceManager_GetInstance(-1), nullptr);
  EXPECT_EQ(SequenceManager_GetInstance(7), nullptr);
  EXPECT_TRUE(calls_.evaluatedAt.empty());
}

TEST_F(InstanceWorld, InstancesTakeTheFirstFreeSlotAndLeaveItWhenDestroyed) {
  CSequenceInstance* a = SequenceManager_CreateInstance();
  CSequenceInstance* b = SequenceManager_CreateInstance();
  EXPECT_EQ(b->instanceIndex, 1);
  a->particleMap[5] = 9;
  std::vector<int32_t> destroyed;
  static std::vector<int32_t>* sink;
  sink = &destroyed;
  g_SequenceServices.destroyParticleSystem = [](int32_t s) { sink->push_back(s); };
  SequenceManager_DestroyInstance(a);
  EXPECT_EQ(destroyed, (std::vector<int32_t>{9}));
  EXPECT_EQ(SequenceManager_GetInstance(0), nullptr);
  EXPECT_EQ(SequenceManager_InstanceCount(), 1);
  EXPECT_EQ(SequenceManager_CreateInstance()->instanceIndex, 0);
}

TEST_F(InstanceWorld, PathsDifferingInANestedPositionAreDifferentKeys) {
  CSequence* outer = SequenceManager_CreateSequence();
  CSequence* inner = SequenceManager_CreateSequence();
  auto* track = new CSequenceInstanceTrack();
  SequencePath p1{{outer, track, inner, track}};
  SequencePath p2{{outer, inner, track, track}};
  SequencePath p3{{outer, track, inner, track}};
  EXPECT_FALSE(p1 == p2);
  EXPECT_TRUE(p1 == p3);
  EXPECT_EQ(SequencePath_Hash(p1), SequencePath_Hash(p3));
  EXPECT_NE(SequencePath_Hash(p1), SequencePath_Hash(p2));
  EXPECT_EQ(SequencePath_Hash(p1) & 0x80000000u, 0u);
  CSequenceInstance* si = SequenceManager_CreateInstance();
  si->instanceMap[p1] = SequenceInstanceEntry{};
  si->instanceMap[p2] = SequenceInstanceEntry{};
  si->instanceMap[p3] = SequenceInstanceEntry{};
  EXPECT_EQ(si->instanceMap.size(), 2u);
}

TEST_F(InstanceWorld, TransformComposeAppliesOriginScaleAngleAndPosition) {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Transform_Compose(m, 100, 50, 2, 3, 90, 1, 1);
  // The point (2, 1) relative to the origin (1, 1) is (1, 0); scaled (2, 0); turned 90 degrees
  // with rows (cos, -sin), (sin, cos): (0, -2); moved: (100, 48).
  const float x = 2 * m[0] + 1 * m[4] + m[12];
  const float y = 2 * m[1] + 1 * m[5] + m[13];
  EXPECT_NEAR(x, 100, 1e-4);
  EXPECT_NEAR(y, 48, 1e-4);
}

}  // namespace
