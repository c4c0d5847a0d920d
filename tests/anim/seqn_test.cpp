// Sequences written by the data-file writer read back through the SEQN reader, the layout
// rules of the record (snapping, alignment, what each record consumes), and damaged chunks
// that are refused without reading outside the file or leaving half a sequence behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/anim/seqn_load.h"
#include "engine/core/builtins.h"
#include "tests/anim/anim_test_world.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

void PutWord(std::vector<uint8_t>* b, size_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }

bool FindChunk(const std::vector<uint8_t>& b, const char* tag, uint32_t* offset, uint32_t* size) {
  for (size_t at = 8; at + 8 <= b.size(); at += 8 + Word(b, at + 4)) {
    if (std::memcmp(b.data() + at, tag, 4) == 0) {
      *offset = static_cast<uint32_t>(at + 8);
      *size = Word(b, at + 4);
      return true;
    }
  }
  return false;
}

void NoBuiltin(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) {}

std::vector<std::string> TrackNames(const TrackList& list) {
  std::vector<std::string> names;
  for (CSequenceBaseTrack* t = list.front; t; t = t->next) names.push_back(t->name);
  return names;
}

template <class T>
T* FirstKey(CSequenceBaseTrack* track, int32_t keyframe = 0) {
  auto* store = dynamic_cast<CKeyFrameStore<T>*>(track->GetKeyframeStore());
  if (!store || keyframe >= store->GetKeyframeCount()) return nullptr;
  return store->Get(keyframe)->FirstKey();
}

class SeqnRead : public animtest::AnimWorld {
 protected:
  void Build(const std::string& description) {
    std::string error;
    ASSERT_TRUE(DataFileWriter_Build(description, &file_, &error)) << error;
    ASSERT_TRUE(FindChunk(file_, "SEQN", &offset_, &size_));
  }
  bool Load(const std::vector<uint8_t>& file) {
    return SEQN_Load(file.data() + offset_, size_, file.data(), file.size());
  }
  std::vector<uint8_t> file_;
  uint32_t offset_ = 0, size_ = 0;
};

const char* kRich = R"({"sequences": [
  {"name": "walk", "loop_mode": 2, "speed": 30, "speed_type": 1, "length": 60, "xorigin": 7, "yorigin": -3,
   "volume": 0.5,
   "messages": [{"frame": 59.9999, "length": 5, "channels": [{"channel": 0, "messages": ["end", "done"]}]},
                {"frame": 59.99, "channels": [{"channel": 2, "messages": ["near"]}]}],
   "tracks": [
     {"type": "GraphicTrack", "name": "A", "tags": [5, [0, 7], 1],
      "curves": ["TWSomethingElse", {"channels": [{"name": "x", "points": [[0, 0], [1, 1]]}]}, null],
      "keyframes": [{"frame": 0, "length": 10, "stretch": true, "channels": [{"channel": 0, "sprite": 4}]}]},
     {"type": "TextTrack", "name": "B", "keyframes": [
        {"frame": 0, "channels": [{"channel": 0, "text": "hi", "wrap": 2, "alignment": 513, "font": 3}]},
        {"frame": 5, "channels": [{"channel": 0, "text": "yo", "wrap": 1}]}]},
     {"type": "GroupTrack", "name": "C", "tracks": [
        {"type": "RealTrack", "name": "C1", "interpolation": 0, "keyframes": [{"frame": 1, "channels": [
           {"channel": 0, "value": 2.5, "curve_index": -1, "curve": {"channels": [{"name": "c", "points": [[0, 1]]}]}},
           {"channel": 1, "value": 9}]}]},
        {"type": "AudioTrack", "name": "C2", "keyframes": [{"frame": 0, "channels": [
           {"channel": 0, "sound": 2, "emitter": 5, "mode": 1}]}]}]}],
   "event_scripts": [{"event": 3, "function": "seq_step"}, {"event": 9, "function": "seq_step"},
                     {"event": 1, "function": "no_such_function"}, {"event": 0, "function": ""}],
   "moments": [{"frame": 3, "channels": [{"channel": 0, "count": 0}, {"channel": 1, "count": 3, "function": "m"}]},
               {"frame": 8, "channels": [{"channel": 4, "function": "later"}]}]},
  null,
  {"name": "keys", "tracks": [
     {"type": "ColourTrack", "keyframes": [{"frame": 0, "channels": [{"channel": 0, "colour": 4278190335, "curve_index": 0}]}]},
     {"type": "BoolTrack", "keyframes": [{"frame": 0, "channels": [{"channel": 0, "value": 1}]}]},
     {"type": "StringTrack", "keyframes": [{"frame": 0, "channels": [{"channel": 0, "value": "s"}]}]},
     {"type": "SequenceTrack", "keyframes": [{"frame": 0, "channels": [{"channel": 0, "sequence": 0}]}]},
     {"type": "SpriteFramesTrack", "keyframes": [{"frame": 0, "channels": [{"channel": 0, "image": 6}]}]},
     {"type": "InstanceTrack", "keyframes": [{"frame": 0, "channels": [{"channel": 0, "object": 12}]}]},
     {"type": "ParticleTrack", "keyframes": [{"frame": 0, "channels": [{"channel": 0, "system": 8}]}]},
     {"type": "ClipMaskTrack", "tracks": [{"type": "ClipMask_Mask"}, {"type": "ClipMask_Subject"}]}]}
]})";

TEST_F(SeqnRead, ARichSequenceLoadsAsWritten) {
  const int32_t fn = Function_Add("seq_step", NoBuiltin, 0);
  Build(kRich);
  ASSERT_TRUE(Load(file_));
  CSequence* walk = SequenceManager_GetSequence(0);
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(walk->name, "walk");
  EXPECT_TRUE(walk->fromDataFile);
  EXPECT_EQ(walk->loopmode, PLAYBACK_PINGPONG);
  EXPECT_EQ(walk->playbackSpeedType, 1);
  EXPECT_FLOAT_EQ(walk->xorigin, 7);
  EXPECT_FLOAT_EQ(walk->yorigin, -3);
  EXPECT_FLOAT_EQ(walk->volume, 0.5f);

  // Snapped to the end only within a hair of it; event keyframes have no length.
  auto* messages = walk->messageEventKeyframes;
  ASSERT_EQ(messages->GetKeyframeCount(), 2);
  EXPECT_FLOAT_EQ(messages->Get(0)->frame, 59.99f);
  EXPECT_EQ(messages->Get(1)->frame, 60.0f);
  EXPECT_EQ(messages->Get(1)->length, 0.0f);
  EXPECT_EQ(messages->Get(1)->Key(0)->messages, (std::vector<std::string>{"end", "done"}));

  EXPECT_EQ(TrackNames(walk->tracks), (std::vector<std::string>{"C", "B", "A"}));
  CSequenceBaseTrack* a = walk->tracks.back;
  ASSERT_NE(a->FindTag(TAG_LINK), nullptr);
  EXPECT_EQ(static_cast<TagLink*>(a->FindTag(TAG_LINK))->targetTrackIndex, 7);
  EXPECT_NE(a->FindTag(TAG_INVISIBLE), nullptr);
  EXPECT_EQ(a->FindTag(5), nullptr);
  ASSERT_EQ(a->ownedCurves.size(), 1u);  // the other resource type and the empty entry add none
  EXPECT_TRUE(AnimCurveTable_Contains(a->ownedCurves[0]));
  ASSERT_EQ(a->ownedCurves[0]->channels.size(), 1u);
  EXPECT_EQ(a->ownedCurves[0]->channels[0]->name, "x");
  EXPECT_EQ(FirstKey<CGraphicTrackKey>(a)->spriteIndex, 4);
  EXPECT_TRUE(a->GetKeyframeStore()->KeyframeAt(0)->stretch);

  CSequenceBaseTrack* b = a->previous;
  EXPECT_FALSE(FirstKey<CTextTrackKey>(b, 0)->wrap);  // only the word 1 wraps
  EXPECT_TRUE(FirstKey<CTextTrackKey>(b, 1)->wrap);
  EXPECT_EQ(FirstKey<CTextTrackKey>(b, 0)->alignment, 513);
  EXPECT_EQ(FirstKey<CTextTrackKey>(b, 0)->fontIndex, 3);
  EXPECT_EQ(FirstKey<CTextTrackKey>(b, 0)->text, "hi");

  CSequenceBaseTrack* c = walk->tracks.front;
  EXPECT_EQ(TrackNames(c->children), (std::vector<std::string>{"C2", "C1"}));
  CSequenceBaseTrack* c1 = c->children.back;
  EXPECT_EQ(c1->parent, c);
  EXPECT_EQ(static_cast<CSequenceParameterTrack*>(c1)->interpolation, 0);
  auto* real = static_cast<CSequenceRealTrack*>(c1)->keyframeStore->Get(0);
  ASSERT_EQ(real->channels.size(), 2u);
  EXPECT_FLOAT_EQ(real->Key(0)->value, 2.5f);
  ASSERT_NE(real->Key(0)->embeddedCurve, nullptr);
  EXPECT_EQ(real->Key(0)->embeddedCurve->index, -1);  // embedded key curves stay out of the table
  EXPECT_EQ(real->Key(1)->embeddedCurve, nullptr);
  CAudioTrackKey* sound = FirstKey<CAudioTrackKey>(c->children.front);
  EXPECT_EQ(sound->soundIndex, 2);
  EXPECT_EQ(sound->emitterIndex, 5);
  EXPECT_EQ(sound->playbackMode, 1);

  // Four entries, three with a name; only a known function in slots 0-6 is kept.
  EXPECT_EQ(walk->eventScriptCount, 3);
  EXPECT_EQ(walk->eventScripts.size(), 1u);
  EXPECT_EQ(walk->eventScripts[3], fn);

  // Moment channels of count 0 and 3 consume 8 and 12 bytes: the next keyframe still reads.
  auto* moments = walk->momentKeyframes;
  ASSERT_EQ(moments->GetKeyframeCount(), 2);
  EXPECT_EQ(moments->Get(0)->Key(0)->eventName, "");
  EXPECT_EQ(moments->Get(0)->Key(1)->eventName, "m");
  EXPECT_EQ(moments->Get(1)->frame, 8.0f);
  EXPECT_EQ(moments->Get(1)->Key(4)->eventName, "later");

  EXPECT_EQ(SequenceManager_GetSequence(1)->name, "");  // a 0 offset gives an empty sequence
  CSequence* keys = SequenceManager_GetSequence(2);
  ASSERT_NE(keys, nullptr);
  std::vector<int32_t> types;
  for (CSequenceBaseTrack* t = keys->tracks.back; t; t = t->previous) types.push_back(t->type);
  EXPECT_EQ(types, (std::vector<int32_t>{TRACK_COLOUR, TRACK_BOOL, TRACK_STRING, TRACK_SEQUENCE,
                                         TRACK_SPRITE_FRAMES, TRACK_INSTANCE, TRACK_PARTICLE, TRACK_CLIPMASK}));
  CSequenceBaseTrack* t = keys->tracks.back;
  EXPECT_EQ(static_cast<uint32_t>(FirstKey<CColorTrackKey>(t)->colour), 4278190335u);
  EXPECT_EQ(FirstKey<CColorTrackKey>(t)->curveIndex, 0);
  EXPECT_EQ(FirstKey<CBoolTrackKey>(t = t->previous)->value, 1);
  EXPECT_EQ(FirstKey<CStringTrackKey>(t = t->previous)->value, "s");
  EXPECT_EQ(FirstKey<CSequenceTrackKey>(t = t->previous)->sequenceIndex, 0);
  EXPECT_EQ(FirstKey<CSpriteFramesTrackKey>(t = t->previous)->imageIndex, 6);
  EXPECT_EQ(FirstKey<CInstanceTrackKey>(t = t->previous)->objectIndex, 12);
  EXPECT_EQ(FirstKey<CParticleTrackKey>(t = t->previous)->particleSystemIndex, 8);
  std::vector<int32_t> clip;
  for (CSequenceBaseTrack* m = keys->tracks.front->children.back; m; m = m->previous) clip.push_back(m->type);
  EXPECT_EQ(clip, (std::vector<int32_t>{TRACK_CLIPMASK_MASK, TRACK_CLIPMASK_SUBJECT}));
}

TEST_F(SeqnRead, AnUnknownTrackTypeEndsTheSequenceKeepingWhatCameBefore) {
  Build(R"({"sequences": [{"name": "s", "tracks": [
      {"type": "BoolTrack", "name": "A"},
      {"type": "GroupTrack", "name": "B", "tracks": [{"type": "BoolTrack", "name": "B1"}, {"type_name": "TWNope"},
                                                     {"type": "BoolTrack", "name": "B3"}]},
      {"type": "BoolTrack", "name": "C"}],
    "event_scripts": [{"event": 0, "function": "x"}]},
    {"name": "next", "tracks": [{"type_name": "T"}, {"type": "BoolTrack", "name": "D"}]}]})");
  ASSERT_TRUE(Load(file_));
  CSequence* s = SequenceManager_GetSequence(0);
  EXPECT_EQ(TrackNames(s->tracks), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(TrackNames(s->tracks.front->children), (std::vector<std::string>{"B1"}));
  EXPECT_EQ(s->eventScriptCount, 0);  // nothing after the unknown track is read
  CSequence* next = SequenceManager_GetSequence(1);
  EXPECT_EQ(next->name, "next");
  EXPECT_EQ(next->tracks.front, nullptr);
}

TEST_F(SeqnRead, AKeyBlockIsReadFromTheNextBoundary) {
  Build(R"({"sequences": [{"name": "s", "tracks": [{"type": "GraphicTrack", "name": "g", "keyframes": [
      {"frame": 2, "channels": [{"channel": 0, "sprite": 9}]}]}], "event_scripts": [{"event": 0, "function": "f"}]}]})");
  // The record copied to an offset one past a boundary: its key block, 72 bytes in, lands off
  // the boundary, so three filler bytes come before it and the reader skips them.
  const size_t record = Word(file_, offset_ + 8);
  std::vector<uint8_t> image = file_;
  while (image.size() % 4 != 1) image.push_back(0xEE);
  const size_t moved = image.size();
  const size_t keyBlock = 72;
  image.insert(image.end(), file_.begin() + record, file_.begin() + record + keyBlock);
  image.insert(image.end(), 3, 0xEE);
  image.insert(image.end(), file_.begin() + record + keyBlock, file_.begin() + offset_ + size_);
  CSequence* s = SequenceManager_CreateSequence();
  ASSERT_TRUE(Sequence_ReadRecord(s, image.data(), image.size(), moved, image.size()));
  ASSERT_NE(s->tracks.front, nullptr);
  EXPECT_EQ(FirstKey<CGraphicTrackKey>(s->tracks.front)->spriteIndex, 9);
  EXPECT_EQ(s->tracks.front->GetKeyframeStore()->KeyframeAt(0)->frame, 2.0f);
  EXPECT_EQ(s->eventScriptCount, 1);

  // Embedded in a sprite: a word that is not read, then the record.
  std::vector<uint8_t> sprite = file_;
  while (sprite.size() % 4 != 0) sprite.push_back(0);
  const size_t at = sprite.size();
  sprite.insert(sprite.end(), {0xAB, 0xAB, 0xAB, 0xAB});
  sprite.insert(sprite.end(), file_.begin() + record, file_.begin() + offset_ + size_);
  CSequence* embedded = SequenceManager_CreateSequence();
  ASSERT_TRUE(Sequence_ReadEmbedded(embedded, sprite.data(), sprite.size(), at, sprite.size()));
  EXPECT_EQ(embedded->name, "s");
  EXPECT_FALSE(Sequence_ReadEmbedded(embedded, sprite.data(), sprite.size(), at, sprite.size() - 1));
}

TEST_F(SeqnRead, DamagedCountsAndOffsetsRefuseTheRecordWhole) {
  Build(R"({"sequences": [{"name": "s", "tracks": [{"type": "RealTrack", "name": "r",
      "curves": [{"channels": [{"name": "x", "points": [[0, 0]]}]}],
      "keyframes": [{"frame": 0, "channels": [{"channel": 0, "value": 1}]}]}]},
      {"name": "t"}]})");
  const size_t rec = Word(file_, offset_ + 8);
  const size_t track = rec + 32 + 4 + 4;
  const size_t curve = track + 32 + 4;  // after the owned curve's type-name word
  struct Damage {
    const char* what;
    size_t at;
    uint32_t value;
  } rows[] = {
      {"sequence name past the file", rec, 0xfffffff0u},
      {"message count past the chunk", rec + 32, 0x10000000u},
      {"negative track count", rec + 36, 0xffffffffu},
      {"track type name past the file", track, 0x7ffffff0u},
      {"tag count past the chunk", track + 20, 0x20000000u},
      {"negative sub-track count", track + 28, 0xfffffffeu},
      {"curve channel count past the chunk", curve + 4, 0x01000000u},
      {"curve point count past the chunk", curve + 8 + 12, 0x00ffffffu},
  };
  for (const Damage& d : rows) {
    SequenceManager_ClearAll();
    std::vector<uint8_t> bad = file_;
    PutWord(&bad, d.at, d.value);
    EXPECT_FALSE(Load(bad)) << d.what;
    ASSERT_NE(SequenceManager_GetSequence(0), nullptr) << d.what;
    EXPECT_EQ(SequenceManager_GetSequence(0)->tracks.front, nullptr) << d.what;
    EXPECT_EQ(AnimCurveTable_Count(), 0) << d.what;  // nothing of the refused record stays
    EXPECT_EQ(SequenceManager_GetSequence(1)->name, "t") << d.what;
  }
  SequenceManager_ClearAll();
  std::vector<uint8_t> bad = file_;
  PutWord(&bad, offset_ + 4, 0x40000000u);
  EXPECT_FALSE(Load(bad));
  EXPECT_EQ(SequenceManager_GetSequence(0), nullptr);
}

// A record of `levels` group tracks, each the only sub-track of the one before.
std::vector<uint8_t> NestedGroups(int32_t levels, size_t* record) {
  std::vector<uint8_t> image(8, 0);
  const char* type = "TWGroupTrack";
  const uint32_t typeAt = static_cast<uint32_t>(image.size());
  image.insert(image.end(), type, type + std::strlen(type) + 1);
  while (image.size() % 4 != 0) image.push_back(0);
  auto word = [&](uint32_t v) {
    image.resize(image.size() + 4);
    PutWord(&image, image.size() - 4, v);
  };
  *record = image.size();
  for (int i = 0; i < 8; ++i) word(0);  // name, loop mode, speed, ..., volume
  word(0);                               // message keyframes
  word(1);                               // one top-level track
  for (int32_t level = 0; level < levels; ++level) {
    word(typeAt);
    for (int i = 0; i < 6; ++i) word(0);  // name, subtype, traits, apply once, tags, curves
    word(level + 1 < levels ? 1 : 0);
  }
  word(0);  // event scripts
  word(0);  // moment keyframes
  return image;
}

TEST_F(SeqnRead, DeepNestingIsRefused) {
  size_t record;
  for (int32_t levels : {kSequenceMaxTrackDepth + 1, kSequenceMaxTrackDepth + 2, 100000}) {
    std::vector<uint8_t> image = NestedGroups(levels, &record);
    CSequence* s = SequenceManager_CreateSequence();
    EXPECT_EQ(Sequence_ReadRecord(s, image.data(), image.size(), record, image.size()),
              levels <= kSequenceMaxTrackDepth + 1) << levels;
    EXPECT_EQ(s->tracks.front != nullptr, levels <= kSequenceMaxTrackDepth + 1) << levels;
  }
}

TEST_F(SeqnRead, EveryCutOfTheChunkIsRefusedSafely) {
  Build(kRich);
  for (size_t cut = offset_; cut < offset_ + size_; cut += 3) {
    SequenceManager_ClearAll();
    std::vector<uint8_t> part(file_.begin(), file_.begin() + static_cast<std::ptrdiff_t>(cut));
    SEQN_Load(part.data() + offset_, cut - offset_, part.data(), part.size());
    EXPECT_LE(AnimCurveTable_Count(), 1);
  }
}

}  // namespace
