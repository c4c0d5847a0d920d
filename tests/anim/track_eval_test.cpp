// Audio tracks under evaluation: voices started at the head's offset forwards and backwards,
// restarted on reversal, stopped by a forced evaluation of a paused instance.
#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/sequence_instance.h"
#include "engine/anim/track_eval.h"
#include "tests/anim/anim_test_world.h"

namespace {

struct Voice {
  int32_t sound;
  bool loop;
  double seconds = -1;
};
std::vector<Voice>* g_Voices = nullptr;
std::vector<int32_t>* g_Stopped = nullptr;

class AudioTracks : public animtest::AnimWorld {
 protected:
  void SetUp() override {
    AnimWorld::SetUp();
    g_Voices = &voices_;
    g_Stopped = &stopped_;
    g_SequenceServices = SequenceServices{};
    g_SequenceServices.createEmitter = [] { return 5; };
    g_SequenceServices.emitterExists = [](int32_t e) { return e == 5; };
    g_SequenceServices.stopVoice = [](int32_t v) { g_Stopped->push_back(v); };
    g_SequenceServices.playOnEmitter = [](int32_t emitter, int32_t sound, bool loop) {
      if (emitter != 5) return -1;
      g_Voices->push_back({sound, loop});
      return static_cast<int32_t>(g_Voices->size()) - 1;
    };
    g_SequenceServices.setVoicePosition = [](int32_t v, double s) { (*g_Voices)[static_cast<size_t>(v)].seconds = s; };
  }
  void TearDown() override {
    SequenceManager_ClearInstances();
    g_SequenceServices = SequenceServices{};
    AnimWorld::TearDown();
  }
  // Play once, 60 frames at one a game frame; sound 3 keyed from frame 10 for 20 frames.
  CSequenceInstance* Play(float head, float direction) {
    CSequence* seq = SequenceManager_CreateSequence();
    seq->length = 60;
    seq->playbackSpeed = 1;
    seq->playbackSpeedType = 1;
    auto* track = new CSequenceAudioTrack();
    auto* key = new CAudioTrackKey();
    key->soundIndex = 3;
    key->playbackMode = 1;
    track->keyframeStore->AddKeyframe(10, 20, false, false, {{0, key}});
    seq->AddTrack(track);
    CSequenceInstance* si = SequenceManager_CreateInstance();
    si->sequenceIndex = seq->index;
    si->headPosition = head;
    si->headDirection = direction;
    return si;
  }
  void Update(CSequenceInstance* si) { SequenceInstance_Update(si, element_, false, 60.0); }
  std::vector<Voice> voices_;
  std::vector<int32_t> stopped_;
  int32_t changed_ = 0;
  SequenceElementView element_{1, -1, 0, 0, 0, 0, 1, 1, 0, &changed_};
};

TEST_F(AudioTracks, AVoiceStartsAtTheHeadsOffsetInEitherDirectionAndRestartsOnReversal) {
  CSequenceInstance* forwards = Play(11, 1);
  Update(forwards);  // head 12
  ASSERT_EQ(voices_.size(), 1u);
  EXPECT_EQ(voices_[0].sound, 3);
  EXPECT_FALSE(voices_[0].loop);
  EXPECT_DOUBLE_EQ(voices_[0].seconds, 2.0);
  Update(forwards);  // still playing: no new voice
  EXPECT_EQ(voices_.size(), 1u);

  CSequenceInstance* backwards = Play(21, -1);
  Update(backwards);  // head 20: 10 + 20 - 1 - 20
  ASSERT_EQ(voices_.size(), 2u);
  EXPECT_DOUBLE_EQ(voices_[1].seconds, 9.0);
  backwards->headDirection = 1;
  Update(backwards);  // head 21, now forwards: stopped and restarted at 11
  EXPECT_EQ(stopped_, (std::vector<int32_t>{1}));
  ASSERT_EQ(voices_.size(), 3u);
  EXPECT_DOUBLE_EQ(voices_[2].seconds, 11.0);
}

TEST_F(AudioTracks, AForcedEvaluationOfAPausedInstanceStopsItsVoiceAndResumingRestartsIt) {
  CSequenceInstance* si = Play(14, 1);
  Update(si);  // head 15, voice 0
  ASSERT_EQ(voices_.size(), 1u);
  SequenceInstance_Pause(si);
  changed_ = 1;  // the element moved: one evaluation without advance
  Update(si);
  EXPECT_EQ(stopped_, (std::vector<int32_t>{0}));
  SequenceInstance_Resume(si);
  Update(si);  // head 16
  ASSERT_EQ(voices_.size(), 2u);
  EXPECT_DOUBLE_EQ(voices_[1].seconds, 6.0);
}

TEST_F(AudioTracks, LeavingTheKeyStopsTheVoice) {
  CSequenceInstance* si = Play(28, 1);
  Update(si);  // head 29, inside
  ASSERT_EQ(voices_.size(), 1u);
  Update(si);  // head 30, past the key's 20 frames
  Update(si);
  EXPECT_EQ(stopped_, (std::vector<int32_t>{0}));
}

}  // namespace

namespace {

class SequenceTracks : public animtest::AnimWorld {
 protected:
  void TearDown() override {
    SequenceManager_ClearInstances();
    AnimWorld::TearDown();
  }
  SequenceElementView element_{1, -1, 0, 0, 0, 0, 1, 1, 0, nullptr};
};

TEST_F(SequenceTracks, ASubSequenceKeyedAtAFractionStartsOnlyAtTheNextWholeFrame) {
  CSequence* inner = SequenceManager_CreateSequence();
  inner->length = 10;
  CSequence* outer = SequenceManager_CreateSequence();
  outer->length = 60;
  outer->playbackSpeed = 1;
  outer->playbackSpeedType = 1;
  auto* track = new CSequenceSequenceTrack();
  auto* key = new CSequenceTrackKey();
  key->sequenceIndex = inner->index;
  track->keyframeStore->AddKeyframe(10.5f, 5, false, false, {{0, key}});
  outer->AddTrack(track);
  CSequenceInstance* si = SequenceManager_CreateInstance();
  si->sequenceIndex = outer->index;
  si->headPosition = 9.7f;
  std::vector<int32_t> seen;
  for (int i = 0; i < 2; ++i) {
    SequenceInstance_Update(si, element_, false, 60.0);  // heads 10.7, 11.7
    auto* node = static_cast<TrackEvalNode*>(si->rootNode);
    ASSERT_NE(node, nullptr);
    seen.push_back(node->sequenceIndex);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{-1, inner->index}));
}

TEST_F(SequenceTracks, ASequenceThatHoldsItselfStopsAtTheNestingLimit) {
  CSequence* self = SequenceManager_CreateSequence();
  self->length = 10;
  self->loopmode = PLAYBACK_LOOP;
  self->playbackSpeed = 1;
  self->playbackSpeedType = 1;
  auto* track = new CSequenceSequenceTrack();
  auto* key = new CSequenceTrackKey();
  key->sequenceIndex = self->index;
  track->keyframeStore->AddKeyframe(0, 10, false, false, {{0, key}});
  self->AddTrack(track);
  CSequenceInstance* si = SequenceManager_CreateInstance();
  si->sequenceIndex = self->index;
  SequenceInstance_Update(si, element_, false, 60.0);
  int32_t depth = 0;
  for (auto* n = static_cast<TrackEvalNode*>(si->rootNode); n; n = n->firstChild) ++depth;
  EXPECT_EQ(depth, kSequenceMaxNesting + 1);
}

}  // namespace
