// Sequences, sequence instances and evaluation nodes read and written through their properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/sequence_instance.h"
#include "engine/anim/track_eval.h"
#include "tests/anim/sequence_script_test.h"

namespace {

using animtest::Array;
using animtest::DebugLines;
using animtest::Num;
using animtest::Obj;
using animtest::Str;

class SequenceProperties : public animtest::ScriptWorld {};

TEST_F(SequenceProperties, EachClassHasItsSharedPrototype) {
  CSequence* a = SequenceManager_CreateSequence();
  CSequence* b = SequenceManager_CreateSequence();
  EXPECT_EQ(a->prototype, b->prototype);
  struct Row {
    KXObjectBase* object;
    const char* className;
    const char* prototypeName;
  } rows[] = {
      {a, "Sequence", "SequencePrototype"},
      {SequenceManager_CreateInstance(), "SequenceInstance", "SequenceInstancePrototype"},
      {new TrackEvalNode(), "SequenceEvalNode", "SequenceEvalNodePrototype"},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(r.object->className, r.className);
    ASSERT_NE(r.object->prototype, nullptr) << r.className;
    EXPECT_STREQ(r.object->prototype->className, r.prototypeName);
  }
  // The event members stay plain members beside the accessors.
  EXPECT_EQ(a->FindHashedVariable(gctest::Id("event_step"))->val, -1);
}

TEST_F(SequenceProperties, SequenceWritesKeepTheirBounds) {
  CSequence* s = SequenceManager_CreateSequence();
  s->loopmode = 1;
  struct Row {
    const char* property;
    double written;
    double reads;
    const char* line;
  } rows[] = {
      {"loopmode", 3, 1, "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n"},
      {"loopmode", 2, 2, ""},
      {"playbackSpeedType", -1, 0, "Trying to set playbackSpeedType property of sequence to out-of-bounds value -1.000000\n"},
      {"playbackSpeedType", 1, 1, ""},
      {"length", -5, 0, ""},
      {"length", 12.5, 12.5, ""},
      {"volume", -1, 0, ""},
      {"volume", 0.25, 0.25, ""},
      {"playbackSpeed", 24, 24, ""},
      {"xorigin", -3, -3, ""},
  };
  for (const Row& r : rows) {
    DebugLines lines;
    EXPECT_EQ(Set(s, r.property, Num(r.written)), "") << r.property;
    EXPECT_EQ(Number(s, r.property), r.reads) << r.property << " " << r.written;
    EXPECT_EQ(lines.Text(), r.line) << r.property;
  }
  EXPECT_EQ(Set(s, "name", Str("intro")), "");
  EXPECT_EQ(s->name, "intro");
  RValue v{};
  EXPECT_EQ(Read(s, "length", &v, 0), "trying to index a property which is not an array");
  EXPECT_EQ(Set(s, "length", Num(4), 2), "trying to index a property which is not an array");
  EXPECT_EQ(s->length, 12.5f);
}

TEST_F(SequenceProperties, InstanceHeadIsHeldToTheSequenceAndDirectionToItsSign) {
  CSequence* s = SequenceManager_CreateSequence();
  s->length = 60;
  CSequenceInstance* si = SequenceManager_CreateInstance();
  si->sequenceIndex = s->index;
  struct Head {
    double written, reads;
  } heads[] = {{-5, 0}, {1000, 60}, {12.5, 12.5}};
  for (const Head& h : heads) {
    EXPECT_EQ(Set(si, "headPosition", Num(h.written)), "");
    EXPECT_EQ(Number(si, "headPosition"), h.reads) << h.written;
    EXPECT_EQ(si->lastHeadPosition, si->headPosition);
  }
  struct Direction {
    double written, reads;
  } directions[] = {{-3, -1}, {0, -1}, {0.5, 1}, {0, 1}};
  for (const Direction& d : directions) {
    EXPECT_EQ(Set(si, "headDirection", Num(d.written)), "");
    EXPECT_EQ(Number(si, "headDirection"), d.reads) << d.written;
  }
  RValue v{};
  EXPECT_EQ(Read(si, "headPosition", &v, 1), "trying to index a property which is not an array");
  EXPECT_EQ(Set(si, "paused", Num(1)), "Unable to set property");
  EXPECT_EQ(Set(si, "volume", Num(-2)), "");
  EXPECT_EQ(si->volume, 0);
  EXPECT_EQ(Number(si, "elementID"), -1);  // no room
}

TEST_F(SequenceProperties, InstanceSequenceChangesOnlyTheIndexAndSaysWhy) {
  CSequence* s = SequenceManager_CreateSequence();
  CSequence* other = SequenceManager_CreateSequence();
  CSequenceInstance* si = SequenceManager_CreateInstance();
  si->sequenceIndex = s->index;
  si->headPosition = 7;
  struct Row {
    RValue written;
    int32_t index;
    std::string line;
  } rows[] = {
      {Num(99), s->index, "sequence property - specified sequence does not exist\n"},
      {Obj(new TrackEvalNode()), s->index, "sequence property - specified object is not a sequence\n"},
      {Obj(nullptr), s->index, "sequence property - invalid sequence specified\n"},
      {Obj(other), other->index, "setting sequence ID " + std::to_string(other->index) + "!!!\n"},
      {Num(s->index), s->index, "setting sequence ID " + std::to_string(s->index) + "!!!\n"},
  };
  for (const Row& r : rows) {
    DebugLines lines;
    EXPECT_EQ(Set(si, "sequence", r.written), "");
    EXPECT_EQ(si->sequenceIndex, r.index);
    EXPECT_EQ(lines.Text(), r.line);
  }
  EXPECT_EQ(si->headPosition, 7);
  RValue v{};
  EXPECT_EQ(Read(si, "sequence", &v), "");
  EXPECT_EQ(v.pObj, s);
  si->sequenceIndex = 40;  // names nothing: the number
  EXPECT_EQ(Number(si, "sequence"), 40);
}

TEST_F(SequenceProperties, TracksOfASequenceReadBackReversed) {
  CSequence* s = SequenceManager_CreateSequence();
  auto* a = new CSequenceGroupTrack();
  auto* b = new CSequenceGroupTrack();
  auto* c = new CSequenceGroupTrack();
  EXPECT_EQ(Set(s, "tracks", Array({Obj(a), Obj(b), Obj(c)})), "");
  EXPECT_EQ(Objects(s, "tracks"), (std::vector<KXObjectBase*>{c, b, a}));
  EXPECT_EQ(s->tracks.back, a);
  // Rewritten with some of the same tracks: the dropped one leaves the list.
  EXPECT_EQ(Set(s, "tracks", Array({Obj(c), Obj(a)})), "");
  EXPECT_EQ(Objects(s, "tracks"), (std::vector<KXObjectBase*>{a, c}));
  EXPECT_FALSE(b->inList);
  EXPECT_EQ(b->next, nullptr);
  RValue one{};
  EXPECT_EQ(Read(s, "tracks", &one, 1), "");
  EXPECT_EQ(one.pObj, c);
  EXPECT_EQ(Read(s, "tracks", &one, 2), "trying to access index 2 from an array with 2 elements");
  EXPECT_EQ(Set(s, "tracks", Obj(a), 0), "Can't currently set an individual element of the tracks property");
  EXPECT_EQ(Set(s, "tracks", Array({Obj(a), Num(3)})), "Entry 1 in array passed to tracks property is not a track");
  EXPECT_EQ(Set(s, "tracks", Num(3)), "");  // not an array: ignored
  EXPECT_EQ(Objects(s, "tracks"), (std::vector<KXObjectBase*>{a, c}));
}

// S holds P, P holds Q, Q holds R; T holds X; F stands nowhere.
class TrackLoops : public SequenceProperties {
 protected:
  void SetUp() override {
    SequenceProperties::SetUp();
    s = SequenceManager_CreateSequence();
    t = SequenceManager_CreateSequence();
    for (CSequenceBaseTrack** track : {&p, &q, &r, &x, &f}) *track = new CSequenceGroupTrack();
    s->AddTrack(p);
    p->AddChild(q);
    q->AddChild(r);
    t->AddTrack(x);
  }
  void ExpectUnchanged() {
    EXPECT_EQ(Objects(s, "tracks"), (std::vector<KXObjectBase*>{p}));
    EXPECT_EQ(Objects(p, "tracks"), (std::vector<KXObjectBase*>{q}));
    EXPECT_EQ(Objects(q, "tracks"), (std::vector<KXObjectBase*>{r}));
    EXPECT_EQ(Objects(r, "tracks"), (std::vector<KXObjectBase*>{}));
    EXPECT_EQ(Objects(t, "tracks"), (std::vector<KXObjectBase*>{x}));
    EXPECT_EQ(q->parent, p);
    EXPECT_EQ(r->parent, q);
    EXPECT_EQ(f->parent, nullptr);
    EXPECT_FALSE(f->inList);
  }
  CSequence *s = nullptr, *t = nullptr;
  CSequenceBaseTrack *p = nullptr, *q = nullptr, *r = nullptr, *x = nullptr, *f = nullptr;
};

TEST_F(TrackLoops, WritesThatWouldMakeTheLinksLoopAreRefusedWhole) {
  struct Row {
    KXObjectBase* owner;
    std::vector<CSequenceBaseTrack*> written;
    const char* raised;
  } rows[] = {
      {s, {f, f}, "Entry 1 in array passed to tracks property appears more than once"},
      {r, {f, f}, "Entry 1 in array passed to tracks property appears more than once"},
      {q, {q}, "Entry 0 in array passed to tracks property is the track itself or one that holds it"},
      {q, {f, p}, "Entry 1 in array passed to tracks property is the track itself or one that holds it"},
      {r, {p}, "Entry 0 in array passed to tracks property is the track itself or one that holds it"},
      {s, {x}, "Entry 0 in array passed to tracks property already stands in another track list"},
      {f, {r}, "Entry 0 in array passed to tracks property already stands in another track list"},
      {r, {f, p}, "Entry 1 in array passed to tracks property is the track itself or one that holds it"},
  };
  for (const Row& row : rows) {
    RValue list = Array({});
    Array_SetLength(list.pArray, static_cast<int32_t>(row.written.size()));
    for (size_t i = 0; i < row.written.size(); ++i) list.pArray->items[i] = Obj(row.written[i]);
    EXPECT_EQ(Set(row.owner, "tracks", list), row.raised);
    ExpectUnchanged();
  }
}

TEST_F(TrackLoops, TracksOfATrackKeepTheWrittenOrderAndTheirParent) {
  // Reordering the list a track already stands in, and taking in a free track, are fine.
  EXPECT_EQ(Set(p, "tracks", Array({Obj(f), Obj(q)})), "");
  EXPECT_EQ(Objects(p, "tracks"), (std::vector<KXObjectBase*>{f, q}));
  EXPECT_EQ(f->parent, p);
  // Dropped from P, Q is free to go under the sequence.
  EXPECT_EQ(Set(p, "tracks", Array({Obj(f)})), "");
  EXPECT_EQ(q->parent, nullptr);
  EXPECT_EQ(Set(s, "tracks", Array({Obj(p), Obj(q)})), "");
  EXPECT_EQ(Objects(s, "tracks"), (std::vector<KXObjectBase*>{q, p}));
  EXPECT_EQ(Objects(q, "tracks"), (std::vector<KXObjectBase*>{r}));
}

TEST_F(SequenceProperties, NodeColoursAreAlphaRedGreenBlue) {
  auto* n = new TrackEvalNode();
  EXPECT_EQ(Numbers(n, "colormultiply"), (std::vector<double>{1, 1, 1, 1}));
  EXPECT_EQ(Numbers(n, "coloradd"), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(Set(n, "colourmultiply", Num(static_cast<double>(0x80FF0000u))), "");
  const std::vector<double> multiply = Numbers(n, "colormultiply");
  ASSERT_EQ(multiply.size(), 4u);
  EXPECT_FLOAT_EQ(static_cast<float>(multiply[0]), 128.0f / 255.0f);
  EXPECT_EQ(multiply[1], 1);
  EXPECT_EQ(multiply[2], 0);
  EXPECT_EQ(multiply[3], 0);
  EXPECT_EQ(n->valueFlags & 0x400, 0x400);
  // One component by index sets no flag; the red channel lives at the node's own place 0.
  EXPECT_EQ(Set(n, "coloradd", Num(0.5), 1), "");
  EXPECT_EQ(n->colourAdd[0], 0.5f);
  EXPECT_EQ(n->valueFlags & 0x200, 0);
  EXPECT_EQ(Set(n, "coloradd", Array({Num(1), Num(0), Num(0.25), Num(0)})), "");
  EXPECT_EQ(Number(n, "colouradd", 2), 0.25);
  EXPECT_EQ(n->valueFlags & 0x200, 0x200);
  EXPECT_EQ(Set(n, "coloradd", Array({Num(1), Num(0)})), "Invalid array passed to colorAdd property");
  EXPECT_EQ(Set(n, "colormultiply", Num(1), 4), "Trying to access index 4 from an array with 4 elements");
  RValue v{};
  EXPECT_EQ(Read(n, "colormultiply", &v, -1), "trying to access index -1 from an array with 4 elements");
}

TEST_F(SequenceProperties, NodeMatrixAndTransformFields) {
  auto* n = new TrackEvalNode();
  EXPECT_EQ(Set(n, "posx", Num(10)), "");
  EXPECT_EQ(Set(n, "xorigin", Num(2)), "");
  EXPECT_EQ(n->scriptFlags & 1, 1);
  EXPECT_EQ(Number(n, "matrix", 12), 8);  // rebuilt: -origin then the position
  EXPECT_EQ(Set(n, "imagespeed", Num(2)), "");
  EXPECT_EQ(n->scriptFlags & 4, 4);
  EXPECT_EQ(Set(n, "matrix", Num(3), 16), "Trying to access index 16 from an array with 16 elements");
  EXPECT_EQ(Set(n, "matrix", Array({Num(1), Num(2)})), "Invalid array passed to matrix property");
  EXPECT_EQ(n->valueFlags, 0);
  EXPECT_EQ(Set(n, "matrix", Num(5), 13), "");
  EXPECT_EQ(n->matrix[13], 5);
  EXPECT_EQ(n->valueFlags, 0xC100);
  EXPECT_EQ(Numbers(n, "matrix").size(), 16u);
}

TEST_F(SequenceProperties, NodeFieldsOfAnotherKindOfTrackReadAsNone) {
  struct Row {
    CSequenceBaseTrack* track;
    const char* property;
    double reads;
  } rows[] = {
      {new CSequenceGraphicTrack(), "instanceID", -4},
      {new CSequenceGraphicTrack(), "spriteIndex", 3},
      {new CSequenceAudioTrack(), "spriteIndex", -1},
      {new CSequenceAudioTrack(), "emitterIndex", 9},
      {new CSequenceInstanceTrack(), "instanceID", 100004},
      {new CSequenceInstanceTrack(), "frameSizeX", -1},
      {new CSequenceTextTrack(), "frameSizeX", 6},
  };
  for (const Row& r : rows) {
    auto* n = new TrackEvalNode();
    n->track = r.track;
    n->spriteIndex = 3;
    n->emitterIndex = 9;
    n->instanceId = 100004;
    n->frameSizeX = 6;
    EXPECT_EQ(Number(n, r.property), r.reads) << r.property << " of type " << r.track->type;
  }
  // Text-track fields are written only on a text track's node.
  auto* graphic = new TrackEvalNode();
  graphic->track = new CSequenceGraphicTrack();
  EXPECT_EQ(Set(graphic, "lineSpacing", Num(4)), "");
  EXPECT_EQ(graphic->lineSpacing, 0);
  auto* text = new TrackEvalNode();
  text->track = new CSequenceTextTrack();
  EXPECT_EQ(Set(text, "lineSpacing", Num(4)), "");
  EXPECT_EQ(text->lineSpacing, 4);
  EXPECT_EQ(text->valueFlags, 0x400000);
  RValue v{};
  EXPECT_EQ(Read(text, "track", &v), "");
  EXPECT_EQ(v.pObj, text->track);
  EXPECT_EQ(Number(text, "parent"), -1);
}

}  // namespace
