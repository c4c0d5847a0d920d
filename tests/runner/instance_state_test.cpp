// Instance records of the room-state save and instance copies: round trips, flags that come
// from the object, cut and hostile records, and direct slots addressed by saved ids.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/memory_manager.h"
#include "engine/core/var_names.h"
#include "engine/lib/buffer.h"
#include "tests/runner/instance_fixture.h"

namespace {

using insttest::InstanceTest;

class InstanceRecords : public InstanceTest {
 protected:
  void SetUp() override {
    InstanceTest::SetUp();
    sprites[5] = {4, false};
    sprites[6] = {4, false};
    object = AddObject(OBJECT_FLAG_VISIBLE, 5, 3, -1);  // visible, not solid, not persistent
  }

  // An instance whose saved flags disagree with its object, with variables and a record.
  CInstance* Busy() {
    CInstance* in = New(object, 10, 20, 100042);
    in->SetSpriteIndex(6);
    in->imageIndex = 2.5f;
    in->imageSpeed = 0.5f;
    in->SetImageXScale(-1.0f);
    in->angle = 30.0f;
    in->alpha = 0.25f;
    in->blend = 0x123456;
    in->maskIndex = 9;
    in->depth = -40.0f;
    in->SetHSpeed(3.0f);
    in->SetVSpeed(-4.0f);
    in->friction = 0.1f;
    in->gravity = 0.2f;
    in->gravityDirection = 180.0f;
    in->xprevious = 9.0f;
    in->SetAlarm(0, 5);
    in->SetAlarm(11, 60);
    in->layerId = 12;
    in->flags = (in->flags | INSTANCE_FLAG_SOLID | INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_MANAGED) &
                ~INSTANCE_FLAG_VISIBLE;
    in->SetPathIndex(3);
    in->SetPathPosition(0.25f);
    in->SetPathSpeed(-2.0f);
    in->SetPathScale(1.5f);
    in->SetPathEndAction(PATH_END_REVERSE);
    in->SetPathXStart(7.0f);
    in->SetTimelineIndex(2);
    in->SetTimelinePosition(14.0f);
    RValueAssignReal(in->GetVariableSlot(VarName_FindOrAdd("hp")), 75.0);
    RValueSetString(in->GetVariableSlot(VarName_FindOrAdd("label")), "guard");
    return in;
  }
  std::vector<uint8_t> Record(CInstance* in) {
    IBuffer b(0, buffer_grow, 1);
    EXPECT_TRUE(in->WriteState(&b));
    return std::vector<uint8_t>(b.data, b.data + b.usedSize);
  }
  bool Read(CInstance* in, std::vector<uint8_t> bytes) {
    IBuffer b(bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
    return in->ReadState(&b, true);
  }
  static double Number(CInstance* in, const char* name) {
    RValue* v = in->FindHashedVariable(VarName_FindOrAdd(name));
    return v ? v->val : -1.0;
  }
  int32_t object = -1;
};

TEST_F(InstanceRecords, RoundTripWithSolidAndVisibleFromTheObject) {
  CInstance* a = Busy();
  const std::vector<uint8_t> bytes = Record(a);
  EXPECT_EQ(boxesComputed, 1) << "a dirty box is computed before it is written";
  CInstance* b = New(-1, 0, 0, 1);
  b->flags |= INSTANCE_FLAG_ON_LAYER;
  ASSERT_TRUE(Read(b, bytes));
  EXPECT_EQ(b->id, 100042);
  EXPECT_EQ(b->objectDef, Object_FindByIndex(object));
  EXPECT_TRUE(b->flags & INSTANCE_FLAG_VISIBLE) << "from the object";
  EXPECT_FALSE(b->flags & INSTANCE_FLAG_SOLID) << "from the object";
  EXPECT_FALSE(b->flags & INSTANCE_FLAG_MANAGED) << "from the object";
  EXPECT_TRUE(b->flags & INSTANCE_FLAG_PERSISTENT) << "from the saved field";
  EXPECT_TRUE(b->flags & INSTANCE_FLAG_ON_LAYER) << "kept, not read";
  EXPECT_EQ(b->spriteIndex, 6);
  EXPECT_EQ(b->imageIndex, 2.5f);
  EXPECT_EQ(b->imageSpeed, 0.5f);
  EXPECT_EQ(b->xscale, -1.0f);
  EXPECT_EQ(b->angle, 30.0f);
  EXPECT_EQ(b->alpha, 0.25f);
  EXPECT_EQ(b->blend, 0x123456u);
  EXPECT_EQ(b->maskIndex, 9);
  EXPECT_EQ(b->depth, -40.0f);
  EXPECT_EQ(b->x, 10.0f);
  EXPECT_EQ(b->y, 20.0f);
  EXPECT_EQ(b->xprevious, 9.0f);
  EXPECT_EQ(b->hspeed, 3.0f);
  EXPECT_EQ(b->vspeed, -4.0f);
  EXPECT_EQ(b->speed, 5.0f);
  EXPECT_EQ(b->direction, a->direction);
  EXPECT_EQ(b->friction, 0.1f);
  EXPECT_EQ(b->gravity, 0.2f);
  EXPECT_EQ(b->gravityDirection, 180.0f);
  EXPECT_EQ(b->bboxLeft, 2.0f);
  EXPECT_EQ(b->bboxRight, 18.0f);
  EXPECT_EQ(b->bboxTop, 12.0f);
  EXPECT_EQ(b->bboxBottom, 28.0f);
  EXPECT_EQ(b->GetAlarm(0), 5);
  EXPECT_EQ(b->GetAlarm(11), 60);
  EXPECT_EQ(b->GetAlarm(5), -1);
  EXPECT_EQ(b->layerId, 12);
  EXPECT_EQ(b->frameCountSeen, -1.0f);
  ASSERT_NE(b->pathTimeline, nullptr);
  EXPECT_EQ(b->pathTimeline->pathIndex, 3);
  EXPECT_EQ(b->pathTimeline->pathPosition, 0.25f);
  EXPECT_EQ(b->pathTimeline->pathSpeed, -2.0f);
  EXPECT_EQ(b->pathTimeline->pathScale, 1.5f);
  EXPECT_EQ(b->pathTimeline->pathEndAction, PATH_END_REVERSE);
  EXPECT_EQ(b->pathTimeline->pathXStart, 7.0f);
  EXPECT_EQ(b->pathTimeline->timelineIndex, 2);
  EXPECT_EQ(b->pathTimeline->timelinePosition, 14.0f);
  EXPECT_EQ(Number(b, "hp"), 75.0);
  RValue* label = b->FindHashedVariable(VarName_FindOrAdd("label"));
  ASSERT_NE(label, nullptr);
  ASSERT_EQ(RValueKindOf(label), RVK_STRING);
  EXPECT_EQ(Object_FindByIndex(object)->instances.count, 2);
  std::vector<uint8_t> again = Record(b), first = bytes;
  std::memset(again.data() + 4, 0, 4);  // the flags word differs by what the object gave
  std::memset(first.data() + 4, 0, 4);
  EXPECT_EQ(again, first) << "the record read back writes the same fields";
}

TEST_F(InstanceRecords, HashedVariablesKeepOneOrderThroughWriteReadWrite) {
  // Every pair of small ids, set in descending order: pairs that share a bucket of the table,
  // the last one among them, are where an order taken from the table would flip on each read.
  int32_t unstable = 0;
  for (int32_t high = 1; high < 24; ++high) {
    for (int32_t low = 0; low < high; ++low) {
      CInstance* a = New(-1, 0, 0, 100043);
      RValueAssignReal(a->GetVariableSlot(high), high);
      RValueAssignReal(a->GetVariableSlot(low), low);
      const std::vector<uint8_t> once = Record(a);
      CInstance* b = New(-1, 0, 0, 1);
      ASSERT_TRUE(Read(b, once));
      const std::vector<uint8_t> twice = Record(b);
      CInstance* c = New(-1, 0, 0, 1);
      ASSERT_TRUE(Read(c, twice));
      // The first read-back is the fixed point (boxes and object defaults settle there).
      if (Record(c) != twice && unstable++ == 0) ADD_FAILURE() << "ids " << low << " and " << high << " swapped";
    }
  }
  EXPECT_EQ(unstable, 0);
}

TEST_F(InstanceRecords, DeactivatedRecordsDoNotJoinTheObjectsLists) {
  CInstance* a = New(object, 0, 0, 100050);
  a->flags |= INSTANCE_FLAG_DEACTIVATED;
  const std::vector<uint8_t> bytes = Record(a);
  CInstance* b = New(-1);
  ASSERT_TRUE(Read(b, bytes));
  EXPECT_EQ(b->objectDef, Object_FindByIndex(object));
  EXPECT_EQ(Object_FindByIndex(object)->instances.count, 1) << "only the original";
  EXPECT_TRUE(b->flags & INSTANCE_FLAG_DEACTIVATED);
  EXPECT_EQ(b->pathTimeline, nullptr) << "none saved, none made";
}

// Every cut of a record is refused and changes nothing.
TEST_F(InstanceRecords, CutRecordsChangeNothing) {
  const std::vector<uint8_t> bytes = Record(Busy());
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    CInstance* b = New(-1, 1, 2, 7);
    RValueAssignReal(b->GetVariableSlot(VarName_FindOrAdd("hp")), 1.0);
    const uint32_t flags = b->flags;
    EXPECT_FALSE(Read(b, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut))));
    EXPECT_EQ(b->id, 7);
    EXPECT_EQ(b->flags, flags);
    EXPECT_EQ(b->objectDef, nullptr);
    EXPECT_EQ(b->x, 1.0f);
    EXPECT_EQ(b->spriteIndex, -1);
    EXPECT_EQ(b->pathTimeline, nullptr);
    EXPECT_EQ(Number(b, "hp"), 1.0);
    EXPECT_EQ(b->FindHashedVariable(VarName_FindOrAdd("label")), nullptr);
  }
}

// Offsets of fields in a record without a path record: the has-record flag is word 43, the
// variable count word 45.
constexpr size_t kHasRecordAt = 43 * 4;
constexpr size_t kCountAt = 45 * 4;

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

TEST_F(InstanceRecords, HostileCountsAndMarkersAreRefused) {
  CInstance* a = New(object, 0, 0, 100060);
  RValueAssignReal(a->GetVariableSlot(VarName_FindOrAdd("hp")), 3.0);
  const std::vector<uint8_t> good = Record(a);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  for (const Case& c : {Case{"negative count", kCountAt, 0xFFFFFFFFu}, Case{"huge count", kCountAt, 0x7FFFFFFFu},
                        Case{"count past the bytes", kCountAt, 2}, Case{"record marker 7", kHasRecordAt, 7},
                        Case{"negative variable id", kCountAt + 4, 0x80000000u}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    Put32(bytes, c.at, c.value);
    CInstance* b = New(-1, 1, 2, 7);
    EXPECT_FALSE(Read(b, bytes));
    EXPECT_EQ(b->id, 7);
    EXPECT_EQ(b->objectDef, nullptr);
    EXPECT_EQ(Number(b, "hp"), -1.0);
  }
  CInstance* b = New(-1);
  EXPECT_TRUE(Read(b, good)) << "the unbroken record still reads";
  EXPECT_EQ(Number(b, "hp"), 3.0);
}

// An instance with direct slots takes saved ids only below its slot count.
TEST_F(InstanceRecords, SavedIdsNeverIndexPastTheDirectSlots) {
  CInstance* a = New(object, 0, 0, 100070);
  RValueAssignReal(a->GetVariableSlot(2), 8.0);
  std::vector<uint8_t> bytes = Record(a);
  ASSERT_EQ(bytes.size(), kCountAt + 4 + 4 + 12) << "one number record";

  auto withSlots = [&] {
    CInstance* b = New(-1);
    b->slots = static_cast<RValue*>(VN_ALLOC(4 * sizeof(RValue)));
    for (int i = 0; i < 4; ++i) {
      b->slots[i].v64 = 0;
      b->slots[i].flags = 0;
      b->slots[i].kind = RVK_UNDEFINED;
    }
    b->slotCount = b->slotCapacity = 4;
    return b;
  };
  CInstance* in = withSlots();
  ASSERT_TRUE(Read(in, bytes));
  EXPECT_EQ(in->slots[2].val, 8.0);
  for (uint32_t id : {4u, 100001u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(id);
    Put32(bytes, kCountAt + 4, id);
    CInstance* b = withSlots();
    EXPECT_FALSE(Read(b, bytes));
    EXPECT_EQ(b->variables, nullptr);
  }
}

TEST_F(InstanceRecords, DirectSlotVariablesRoundTrip) {
  auto withSlots = [&] {
    CInstance* b = New(object, 0, 0, 100080);
    b->slots = static_cast<RValue*>(VN_ALLOC(4 * sizeof(RValue)));
    for (int i = 0; i < 4; ++i) {
      b->slots[i].v64 = 0;
      b->slots[i].flags = 0;
      b->slots[i].kind = RVK_UNSET;
    }
    b->slotCount = b->slotCapacity = 4;
    return b;
  };
  CInstance* a = withSlots();
  RValueAssignReal(&a->slots[1], 5.0);
  RValueSetString(&a->slots[3], "held");
  std::vector<uint8_t> bytes = Record(a);

  CInstance* b = withSlots();
  ASSERT_TRUE(Read(b, bytes));
  EXPECT_EQ(RValueKindOf(&b->slots[0]), RVK_UNSET);
  EXPECT_EQ(b->slots[1].val, 5.0);
  ASSERT_EQ(RValueKindOf(&b->slots[3]), RVK_STRING);
  EXPECT_STREQ(Arg_GetString(&b->slots[3], 0), "held");
}

TEST_F(InstanceRecords, CopyTakesTheWholeStateButNotThePathStart) {
  CInstance* s = Busy();
  CInstance* d = New(-1, 0, 0, 100099);
  RValueAssignReal(d->GetVariableSlot(VarName_FindOrAdd("stale")), 1.0);
  d->CopyFrom(s, true);
  EXPECT_EQ(d->id, 100042) << "callers that need a new id restore it";
  EXPECT_EQ(d->flags, s->flags);
  EXPECT_EQ(d->objectDef, s->objectDef);
  EXPECT_EQ(Object_FindByIndex(object)->instances.count, 2);
  EXPECT_EQ(d->spriteIndex, 6);
  EXPECT_EQ(d->hspeed, 3.0f);
  EXPECT_EQ(d->xscale, -1.0f);
  EXPECT_EQ(d->GetAlarm(11), 60);
  EXPECT_EQ(d->layerId, 12);
  EXPECT_EQ(d->frameCountSeen, -1.0f);
  EXPECT_EQ(Number(d, "hp"), 75.0);
  EXPECT_EQ(d->FindHashedVariable(VarName_FindOrAdd("stale")), nullptr) << "a fresh variable map";
  RValueAssignReal(d->GetVariableSlot(VarName_FindOrAdd("hp")), 1.0);
  EXPECT_EQ(Number(s, "hp"), 75.0) << "own cells";
  ASSERT_NE(d->pathTimeline, nullptr);
  EXPECT_EQ(d->pathTimeline->pathIndex, 3);
  EXPECT_EQ(d->pathTimeline->pathSpeed, -2.0f);
  EXPECT_EQ(d->pathTimeline->timelinePosition, 14.0f);
  EXPECT_EQ(d->pathTimeline->pathXStart, 0.0f) << "the path start is not copied";
}

TEST_F(InstanceRecords, CopyClampsThePathPositionAndCopiesTheSkeleton) {
  sprites[8] = {10, true};
  CInstance* s = New(-1, 0, 0, 100080);
  s->SetSpriteIndex(8);
  s->Record()->pathPosition = 4.0f;  // written behind the clamping setter's back
  CInstance* d = New(-1, 0, 0, 100081);
  const int32_t made = skeletonsMade;
  d->CopyFrom(s, false);
  EXPECT_EQ(d->pathTimeline->pathPosition, 1.0f);
  EXPECT_NE(d->skeleton, nullptr);
  EXPECT_EQ(skeletonsMade, made + 1) << "a copy of the source's state";
  EXPECT_EQ(d->physicsObject, nullptr);
}

}  // namespace
