// The sequence data model: change stamps, sub-types from names, links between tracks, track
// lists, the sequence table and the object stack.
#include "engine/anim/sequence.h"

#include <gtest/gtest.h>

#include "tests/anim/anim_test_world.h"

namespace {

using animtest::AnimWorld;
using Sequences = AnimWorld;

TEST_F(Sequences, ChangeStampsOfANewAndAChangedObject) {
  auto* p = new CCurvePoint();
  const int32_t own = p->changeStamp;
  const int32_t counter = SequenceChange_Counter();
  EXPECT_LT(own, counter);
  EXPECT_FALSE(p->IsChangedSince(own));
  const int32_t after = p->MarkChanged();
  EXPECT_EQ(after, SequenceChange_Counter());
  EXPECT_GT(SequenceChange_Counter(), counter);
  EXPECT_TRUE(p->IsChangedSince(own));
  EXPECT_FALSE(p->IsChangedSince(p->changeStamp));
}

TEST_F(Sequences, SubTypeFromName) {
  auto* t = new CSequenceRealTrack();
  struct {
    const char* name;
    int32_t code;
  } rows[] = {{"IMAGE_ANGLE", 8}, {"Frame_size", 20}, {"colour", 0}, {"Position", 14}, {"frameSize", 20},
              {"", 0},          {"image_blend", 10}, {"paragraph_spacing", 23}, {"positionx", 0}};
  for (auto r : rows) {
    t->name = r.name;
    SequenceTrack_SetSubTypeFromName(t);
    EXPECT_EQ(t->subType, r.code) << r.name;
  }
}

TEST_F(Sequences, LinksResolveToTheEndOfTheChain) {
  auto* a = new CSequenceGraphicTrack();
  auto* b = new CSequenceGraphicTrack();
  auto* lonely = new CSequenceGraphicTrack();
  a->AddTag(std::make_unique<TagLink>(b->trackIndex));
  EXPECT_EQ(SequenceTrack_GetLinkedTrack(a), b);
  EXPECT_EQ(SequenceTrack_GetKeyframeStore(a), b->keyframeStore);
  EXPECT_EQ(SequenceTrack_GetLinkedTrack(b), nullptr);

  // A link to an index no track has: the track's own store.
  lonely->AddTag(std::make_unique<TagLink>(1 << 30));
  EXPECT_EQ(SequenceTrack_GetLinkedTrack(lonely), nullptr);
  EXPECT_EQ(SequenceTrack_GetKeyframeStore(lonely), lonely->keyframeStore);

  // A cycle A -> B -> A ends instead of walking for ever.
  b->AddTag(std::make_unique<TagLink>(a->trackIndex));
  IKeyframeStore* s = SequenceTrack_GetKeyframeStore(a);
  EXPECT_TRUE(s == a->keyframeStore || s == b->keyframeStore);
  auto* self = new CSequenceRealTrack();
  self->AddTag(std::make_unique<TagLink>(self->trackIndex));
  double v;
  EXPECT_FALSE(SequenceTrack_EvaluateThroughLinks(self, 0, 0, 10, &v));  // no keys, and no hang
}

TEST_F(Sequences, TagsGiveVisibilityAndEnabling) {
  auto* t = new CSequenceGroupTrack();
  EXPECT_TRUE(SequenceTrack_IsVisible(t));
  EXPECT_TRUE(SequenceTrack_IsEnabled(t));
  t->AddTag(std::make_unique<TrackTag>(TAG_INVISIBLE));
  t->AddTag(std::make_unique<TrackTag>(TAG_DISABLE));
  EXPECT_FALSE(SequenceTrack_IsVisible(t));
  EXPECT_FALSE(SequenceTrack_IsEnabled(t));
  EXPECT_EQ(t->GetKeyframeStore(), nullptr);
}

TEST_F(Sequences, TracksReadInOrderWalkBackwards) {
  CSequence* s = SequenceManager_CreateSequence();
  CSequenceBaseTrack* read[3];
  for (auto*& t : read) {
    t = SequenceTrack_Create(TRACK_INSTANCE);
    s->AddTrack(t);
  }
  std::vector<CSequenceBaseTrack*> walked;
  for (CSequenceBaseTrack* t = s->tracks.front; t; t = t->next) walked.push_back(t);
  EXPECT_EQ(walked, (std::vector<CSequenceBaseTrack*>{read[2], read[1], read[0]}));
  EXPECT_EQ(s->tracks.back, read[0]);
  EXPECT_EQ(read[0]->previous, read[1]);
}

TEST_F(Sequences, TrackClassesByTypeCode) {
  for (int32_t code = 0; code <= 19; ++code) {
    CSequenceBaseTrack* t = SequenceTrack_Create(code);
    const bool named = code != 0 && code != 12 && code != 15 && code != 16 && code <= 18;
    ASSERT_EQ(t != nullptr, named) << code;
    if (!t) continue;
    EXPECT_EQ(t->type, code);
    EXPECT_EQ(SequenceTrack_FromIndex(t->trackIndex), t);
    const bool hasStore = code <= 7 || code == 13 || code == 14 || code == 17 || code == 18;
    EXPECT_EQ(t->GetKeyframeStore() != nullptr, hasStore) << code;
  }
}

TEST_F(Sequences, TableLookups) {
  CSequence* a = SequenceManager_CreateSequence();
  CSequence* b = SequenceManager_CreateSequence();
  CSequence* c = SequenceManager_CreateSequence();
  a->name = "walk";
  b->name = "Walk";
  c->name = "walk";
  EXPECT_EQ(SequenceManager_FindSequenceIndex("walk"), a->index);
  EXPECT_EQ(SequenceManager_FindSequenceIndex("Walk"), b->index);
  EXPECT_EQ(SequenceManager_FindSequenceIndex("WALK"), -1);
  EXPECT_EQ(SequenceManager_FindSequence("Walk"), b);
  EXPECT_STREQ(SequenceManager_GetSequenceName(c->index), "walk");
  EXPECT_TRUE(SequenceManager_ContainsSequence(b));
  SequenceManager_DestroySequence(a);
  EXPECT_FALSE(SequenceManager_SequenceExists(0));
  EXPECT_EQ(SequenceManager_FindSequenceIndex("walk"), c->index);
  EXPECT_EQ(SequenceManager_GetSequence(-1), nullptr);
  EXPECT_EQ(SequenceManager_GetSequence(99), nullptr);
  EXPECT_EQ(SequenceManager_GetSequenceName(99), nullptr);
  EXPECT_EQ(SequenceManager_CreateSequence()->index, 0);
}

TEST_F(Sequences, ObjectsSurviveACollectionThroughTheirSequence) {
  CSequence* s = SequenceManager_CreateSequence();
  auto* track = new CSequenceRealTrack();
  s->AddTrack(track);
  auto* key = new CRealTrackKey();
  key->value = 42;
  track->keyframeStore->AddKeyframe(0, 1, false, false, {{0, key}});
  GC_CollectAll();
  ASSERT_EQ(SequenceManager_GetSequence(s->index), s);
  double v = 0;
  ASSERT_TRUE(SequenceTrack_EvaluateThroughLinks(s->tracks.front, 0, 0, 10, &v));
  EXPECT_EQ(v, 42);
  const int32_t trackIndex = track->trackIndex;
  SequenceManager_DestroySequence(s);
  GC_CollectAll();
  EXPECT_EQ(SequenceTrack_FromIndex(trackIndex), nullptr);  // freed tracks leave the table
}

TEST_F(Sequences, ObjectStack) {
  auto* a = new CCurvePoint();
  SequenceStack_Pop();  // nothing on it: nothing happens
  SequenceStack_Push(a);
  SequenceStack_Push(a);
  EXPECT_EQ(SequenceStack_Get().size(), 2u);
  SequenceStack_Pop();
  SequenceStack_Pop();
  EXPECT_TRUE(SequenceStack_Get().empty());
}

}  // namespace

namespace {

CInstanceTrackKey* InstanceKey(int32_t object) {
  auto* k = new CInstanceTrackKey();
  k->objectIndex = object;
  return k;
}

TEST_F(Sequences, ObjectsOfASequenceThroughNestingOnceEach) {
  CSequence* outer = SequenceManager_CreateSequence();
  CSequence* inner = SequenceManager_CreateSequence();
  auto* own = new CSequenceInstanceTrack();
  own->keyframeStore->AddKeyframe(0, 1, false, false, {{0, InstanceKey(4)}, {1, InstanceKey(-1)}});
  own->keyframeStore->AddKeyframe(5, 1, false, false, {{0, InstanceKey(2)}, {1, InstanceKey(4)}});
  auto* innerTrack = new CSequenceInstanceTrack();
  innerTrack->keyframeStore->AddKeyframe(0, 1, false, false, {{0, InstanceKey(9)}});
  inner->AddTrack(innerTrack);
  // The inner sequence holds itself and the outer one: each is still walked once.
  for (CSequence* s : {inner, outer}) {
    auto* nest = new CSequenceSequenceTrack();
    auto* key = new CSequenceTrackKey();
    key->sequenceIndex = s->index;
    nest->keyframeStore->AddKeyframe(0, 1, false, false, {{0, key}});
    inner->AddTrack(nest);
  }
  auto* group = new CSequenceGroupTrack();
  group->AddChild(own);
  auto* nestInner = new CSequenceSequenceTrack();
  auto* key = new CSequenceTrackKey();
  key->sequenceIndex = inner->index;
  nestInner->keyframeStore->AddKeyframe(0, 1, false, false, {{0, key}});
  outer->AddTrack(nestInner);
  outer->AddTrack(group);
  EXPECT_EQ(Sequence_GetObjects(outer), (std::vector<int32_t>{4, 2, 9}));
}

}  // namespace
