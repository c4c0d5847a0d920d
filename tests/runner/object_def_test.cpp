// Object definitions: OBJT records by version, holes and names, inherited events, collision
// expansion, parent loops, refused chunks, per-event lists, instance lists and iteration.
#include "engine/runner/objects/object_def.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/hash_map.h"
#include "engine/core/variables.h"
#include "engine/platform/console.h"
#include "tests/core/script_values.h"
#include "tests/runner/event_log.h"
#include "tests/runner/fake_room.h"
#include "tests/runner/objt_bytes.h"

namespace {

using objtbytes::EventFixture;
using objtbytes::ObjectFixture;

// Quiets the error console and keeps its lines.
class CollectingConsole : public tagIConsole {
 public:
  const char* VOutput(const char* format, va_list args) override {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    lines += text;
    return nullptr;
  }
  std::string lines;
};

class ObjectDefs : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    eventlog::Install();
    savedError_ = g_ErrorConsole;
    g_ErrorConsole = &errors;
  }
  void TearDown() override {
    room.Release();
    Object_FreeAll();
    eventlog::Uninstall();
    g_ErrorConsole = savedError_;
    ObjectsTest::TearDown();
  }
  bool Load(const std::vector<ObjectFixture>& objects, uint32_t version = 17) {
    payload = objtbytes::Objects(objects, version);
    return Object_Load(payload.bytes.b.data(), payload.bytes.Size(), payload.offset, payload.size, version);
  }
  // The code index behind an event of an object, -1 when absent, -2 for an event without code.
  static int32_t CodeOf(int32_t object, int32_t type, int32_t subtype) {
    const CEvent* e = Object_FindByIndex(object)->FindEvent(type, subtype);
    if (!e) return -1;
    return e->code ? e->code->index : -2;
  }

  objtbytes::Payload payload;
  CollectingConsole errors;
  fakeroom::FakeRoom room;

 private:
  tagIConsole* savedError_ = nullptr;
};

TEST_F(ObjectDefs, RecordFieldsFollowTheVersion) {
  struct Case {
    uint32_t version;
    bool physics;
    float friction;
    bool awake;
    bool kinematic;
  };
  for (const Case& c : {Case{5, false, 0.2f, true, false}, Case{8, true, 0.2f, true, false},
                        Case{9, true, 0.75f, false, true}}) {
    SCOPED_TRACE(c.version);
    ObjectFixture o;
    o.name = "obj_box";
    o.sprite = 0x80000007u;  // bit 31 goes to the marker
    o.solid = true;
    o.persistent = true;
    o.usesPhysics = true;
    o.points = {{1.0f, 2.0f}, {3.0f, 4.0f}};
    o.events = {{EVENT_STEP, 0, 5}};
    g_ObjectSpriteMarker = 0;
    ASSERT_TRUE(Load({o}, c.version));
    const CObjectDef* def = Object_FindByIndex(0);
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->name, "obj_box");
    EXPECT_EQ(def->spriteIndex, 7);
    EXPECT_EQ(g_ObjectSpriteMarker, 0x80000000u);
    EXPECT_EQ(def->flags & 0x1F, OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT | 0x10);
    EXPECT_EQ(def->usesPhysics, c.physics);
    EXPECT_FLOAT_EQ(def->friction, c.friction);
    EXPECT_EQ(def->awake, c.awake);
    EXPECT_EQ(def->kinematic, c.kinematic);
    EXPECT_EQ(def->pointCount, c.physics ? 2 : 0);
    if (c.physics) {
      EXPECT_FLOAT_EQ(def->shapePoints[2], 3.0f);
      EXPECT_FLOAT_EQ(def->density, 0.5f);
      EXPECT_EQ(def->shapeKind, 2);
    }
    EXPECT_EQ(CodeOf(0, EVENT_STEP, 0), 5);  // the event list follows the points
  }
}

TEST_F(ObjectDefs, SpriteWordsWithHighBitsStayWhole) {
  ObjectFixture o;
  o.sprite = 0xFFFFFFFFu;
  g_ObjectSpriteMarker = 0;
  ASSERT_TRUE(Load({o}));
  EXPECT_EQ(Object_FindByIndex(0)->spriteIndex, -1);
  EXPECT_EQ(g_ObjectSpriteMarker, 0u);
}

TEST_F(ObjectDefs, HolesNamesAndTheInternalObject) {
  ObjectFixture a, hole, b;
  a.name = "obj_a";
  b.name = "obj_B";
  hole.present = false;
  ASSERT_TRUE(Load({a, hole, b}));
  EXPECT_TRUE(Object_Exists(0));
  EXPECT_FALSE(Object_Exists(1));
  EXPECT_STREQ(Object_GetName(1), "<undefined>");
  EXPECT_EQ(Object_FindByName("obj_B"), 2);
  EXPECT_EQ(Object_FindByName("obj_b"), -1);
  EXPECT_EQ(Object_InternalIndex(), 3);
  EXPECT_EQ(Object_Count(), 4);
  EXPECT_EQ(Object_FindByName("__KXInternalObject__3"), 3);
  EXPECT_EQ(Object_CreateInternal(), 4);
  EXPECT_STREQ(Object_GetName(4), "__KXInternalObject__4");
  EXPECT_FALSE(Object_IsChildOf(Object_FindByIndex(0), 0));
}

// 0 grandparent, 1 parent, 2 child, 3 grandchild, 4 a second child of the grandparent.
std::vector<ObjectFixture> Family() {
  std::vector<ObjectFixture> f(5);
  f[0].name = "obj_grand";
  f[0].events = {{EVENT_STEP, 0, 0}, {EVENT_CREATE, 0, 1}, {EVENT_DRAW, 0, -1}};
  f[1].name = "obj_parent";
  f[1].parent = 0;
  f[1].events = {{EVENT_STEP, 0, 2}};
  f[2].name = "obj_child";
  f[2].parent = 1;
  f[3].name = "obj_grandchild";
  f[3].parent = 2;
  f[4].name = "obj_other";
  f[4].parent = 0;
  f[4].events = {{EVENT_CREATE, 0, 3}, {EVENT_CREATE, 0, 4}};  // the later one replaces
  return f;
}

TEST_F(ObjectDefs, TheNearestAncestorsEventWins) {
  ASSERT_TRUE(Load(Family()));
  EXPECT_EQ(CodeOf(2, EVENT_STEP, 0), 2);
  EXPECT_EQ(CodeOf(3, EVENT_STEP, 0), 2);
  EXPECT_EQ(CodeOf(3, EVENT_CREATE, 0), 1);
  EXPECT_EQ(CodeOf(4, EVENT_CREATE, 0), 4);
  EXPECT_EQ(CodeOf(4, EVENT_STEP, 0), 0);
  EXPECT_EQ(CodeOf(3, EVENT_DRAW, 0), -2);  // declared without actions: present, runs nothing
  EXPECT_EQ(Object_FindByIndex(3)->FindEvent(EVENT_STEP, 0)->objectIndex, 1);
  EXPECT_EQ(Object_FindByIndex(3)->FindOwnEvent(EVENT_STEP, 0), nullptr);
  EXPECT_NE(Object_FindByIndex(1)->FindOwnEvent(EVENT_STEP, 0), nullptr);
  EXPECT_TRUE(Object_HasEvent(Object_FindByIndex(3), EVENT_CREATE, 0));
  EXPECT_TRUE(Object_IsChildOf(Object_FindByIndex(3), 0));
  EXPECT_FALSE(Object_IsChildOf(Object_FindByIndex(3), 4));
  EXPECT_EQ(Object_FindByIndex(3)->parent, Object_FindByIndex(2));
}

TEST_F(ObjectDefs, CollisionEventsExpandToDescendantsAndExplicitOnesWinTheirSubtree) {
  // 0 P, 1 Q child of P, 2 R child of Q, 3 S child of P, 4 X, 5 Y child of X, 6 Z no children.
  std::vector<ObjectFixture> o(7);
  o[1].parent = 0;
  o[2].parent = 1;
  o[3].parent = 0;
  o[4].events = {{EVENT_COLLISION, 0, 0}, {EVENT_COLLISION, 1, 1}, {EVENT_COLLISION, 6, 2}};
  o[5].parent = 4;
  o[5].events = {{EVENT_COLLISION, 3, 3}};
  ASSERT_TRUE(Load(o));
  EXPECT_EQ(CodeOf(4, EVENT_COLLISION, 0), 0);
  EXPECT_EQ(CodeOf(4, EVENT_COLLISION, 1), 1);
  EXPECT_EQ(CodeOf(4, EVENT_COLLISION, 2), 1);  // Q's subtree answers with the explicit event
  EXPECT_EQ(CodeOf(4, EVENT_COLLISION, 3), 0);
  EXPECT_EQ(CodeOf(4, EVENT_COLLISION, 6), 2);
  // Y inherits X's events and expansions, but keeps its own entry for S.
  EXPECT_EQ(CodeOf(5, EVENT_COLLISION, 0), 0);
  EXPECT_EQ(CodeOf(5, EVENT_COLLISION, 2), 1);
  EXPECT_EQ(CodeOf(5, EVENT_COLLISION, 3), 3);
  EXPECT_TRUE(Object_FindByIndex(4)->flags & OBJECT_FLAG_COLLISIONS_MERGED);
  EXPECT_EQ(CodeOf(0, EVENT_COLLISION, 4), -1);
}

// Every object's dense event table answers each probed key as its event map does, the table is
// current, and the probes reach every key the map holds.
void ExpectTableAgreesWithMap(const char* when) {
  SCOPED_TRACE(when);
  std::vector<int32_t> subtypes{-1, 300, 4095, 0x7FFFFFFF};
  for (int32_t s = 0; s <= static_cast<int32_t>(CObjectDef::kDenseSubtypes) + 1; ++s) subtypes.push_back(s);
  for (int32_t i = 0; i < Object_Count(); ++i) {
    const CObjectDef* def = Object_FindByIndex(i);
    if (!def) continue;
    SCOPED_TRACE(i);
    EXPECT_FALSE(def->eventTableStale);
    int32_t found = 0, mismatches = 0;
    for (int32_t type = -1; type <= EVENT_TYPE_COUNT; ++type)
      for (int32_t subtype : subtypes) {
        const CEvent* dense = def->FindEvent(type, subtype);
        const CEvent* mapped = def->FindEventInMap(type, subtype);
        if (dense != mapped) {
          ++mismatches;
          ADD_FAILURE() << "type " << type << " subtype " << subtype;
        }
        if (mapped && subtype >= 0) ++found;
      }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(found, def->events->count);
  }
}

TEST_F(ObjectDefs, TheDenseEventTableAgreesWithTheMapThroughEveryChange) {
  // 0 P, 1 Q child of P, 2 R child of Q, 3 S child of P, 4 X, 5 Y child of X, 6 Z child of Y.
  std::vector<ObjectFixture> o(7);
  o[0].events = {{EVENT_STEP, 0, 0}, {EVENT_DRAW, 255, 1}, {EVENT_KEYBOARD, 256, 2}, {EVENT_OTHER, 300, 3}};
  o[1].parent = 0;
  o[1].events = {{EVENT_CREATE, 0, 4}, {EVENT_COLLISION, 4, 5}};
  o[2].parent = 1;
  o[2].events = {{EVENT_STEP, 0, 6}, {EVENT_ALARM, 5, 7}};
  o[3].parent = 0;
  o[4].events = {{EVENT_COLLISION, 0, 0}, {EVENT_COLLISION, 1, 1}, {EVENT_STEP, 2, 2}};
  o[5].parent = 4;
  o[5].events = {{EVENT_COLLISION, 3, 3}, {EVENT_OTHER, 10, 4}};
  o[6].parent = 5;
  o[6].events = {{EVENT_ALARM, 11, 5}, {EVENT_PRECREATE, 0, -1}};
  ASSERT_TRUE(Load(o));
  ExpectTableAgreesWithMap("after loading");
  // The expansions and inherited entries are in the table, not only in the map.
  EXPECT_EQ(CodeOf(6, EVENT_COLLISION, 2), 1);
  EXPECT_EQ(CodeOf(6, EVENT_COLLISION, 3), 3);
  EXPECT_EQ(CodeOf(2, EVENT_DRAW, 255), 1);
  EXPECT_EQ(CodeOf(2, EVENT_KEYBOARD, 256), 2);
  EXPECT_EQ(CodeOf(2, EVENT_STEP, 1), -1);

  ObjectLists_Build();
  ASSERT_TRUE(Object_SetParent(5, -1));
  ExpectTableAgreesWithMap("after leaving its parent");
  EXPECT_EQ(CodeOf(5, EVENT_COLLISION, 0), -1);
  {
    const ObjectListsWalk walk;  // the list rebuild waits; the event table may not
    ASSERT_TRUE(Object_SetParent(5, 1));
    ExpectTableAgreesWithMap("after re-parenting during a pass");
    EXPECT_EQ(CodeOf(5, EVENT_CREATE, 0), 4);
    EXPECT_EQ(CodeOf(5, EVENT_COLLISION, 4), 5);
  }
  ExpectTableAgreesWithMap("after the deferred list rebuild");
  ASSERT_TRUE(Object_Delete(0));
  ExpectTableAgreesWithMap("after deleting the root");
  EXPECT_EQ(CodeOf(2, EVENT_DRAW, 255), -1);
}

TEST_F(ObjectDefs, ParentLoopsInTheDataAreRefused) {
  std::vector<ObjectFixture> o(4);
  o[0].parent = 1;
  o[0].events = {{EVENT_STEP, 0, 0}};
  o[1].parent = 0;
  o[1].events = {{EVENT_CREATE, 0, 1}};
  o[2].parent = 2;  // its own parent
  o[3].parent = 1;
  ASSERT_TRUE(Load(o));
  EXPECT_EQ(Object_FindByIndex(0)->parent, Object_FindByIndex(1));
  EXPECT_EQ(Object_FindByIndex(1)->parent, nullptr);
  EXPECT_EQ(Object_FindByIndex(1)->parentIndex, -1);
  EXPECT_EQ(Object_FindByIndex(2)->parent, nullptr);
  EXPECT_EQ(CodeOf(0, EVENT_CREATE, 0), 1);
  EXPECT_EQ(CodeOf(1, EVENT_STEP, 0), -1);
  EXPECT_FALSE(Object_IsChildOf(Object_FindByIndex(1), 1));
  EXPECT_NE(errors.lines.find("refused"), std::string::npos);
}

TEST_F(ObjectDefs, RunTimeReparentingRefusesLoops) {
  ASSERT_TRUE(Load(Family()));
  ObjectLists_Build();
  EXPECT_FALSE(Object_SetParent(0, 3));  // the grandparent under its own grandchild
  EXPECT_FALSE(Object_SetParent(1, 1));
  EXPECT_FALSE(Object_SetParent(1, 77));
  EXPECT_EQ(Object_FindByIndex(0)->parent, nullptr);
  // Moving the child under the other object: its events now come from there.
  ASSERT_TRUE(Object_SetParent(2, 4));
  EXPECT_EQ(CodeOf(2, EVENT_CREATE, 0), 4);
  EXPECT_EQ(CodeOf(2, EVENT_STEP, 0), 0);
  EXPECT_TRUE(Object_IsChildOf(Object_FindByIndex(2), 4));
  EXPECT_FALSE(Object_IsChildOf(Object_FindByIndex(2), 1));
  ASSERT_TRUE(Object_SetParent(2, -1));
  EXPECT_EQ(CodeOf(2, EVENT_CREATE, 0), -1);
  int32_t n;
  const int32_t* creates = ObjectLists_Get(EVENT_CREATE, 0, &n);  // rebuilt
  EXPECT_EQ(std::vector<int32_t>(creates, creates + n), (std::vector<int32_t>{0, 1, 3, 4}));
}

TEST_F(ObjectDefs, DeletingAnObjectLeavesNoPointerToIt) {
  ASSERT_TRUE(Load(Family()));
  EXPECT_TRUE(Object_Delete(1));
  EXPECT_FALSE(Object_Exists(1));
  EXPECT_EQ(Object_FindByIndex(2)->parent, nullptr);
  EXPECT_EQ(CodeOf(3, EVENT_STEP, 0), -1);  // the parent's step went with it
  EXPECT_EQ(CodeOf(3, EVENT_CREATE, 0), 1);
  EXPECT_FALSE(Object_IsChildOf(Object_FindByIndex(3), 0));
}

TEST_F(ObjectDefs, BrokenChunksAreRefusedWithAnEmptyTable) {
  ObjectFixture good;
  good.name = "obj_good";
  good.events = {{EVENT_PRECREATE, 0, 1}};  // the last action of the payload
  struct Case {
    const char* what;
    std::function<void(objtbytes::Payload&)> damage;
  };
  const std::vector<Case> cases = {
      {"count past the chunk", [](objtbytes::Payload& p) { p.bytes.Set32(p.offset, 1000); }},
      {"record past the chunk", [](objtbytes::Payload& p) { p.bytes.Set32(p.offset + 4, p.offset + p.size - 8); }},
      {"name outside the file", [](objtbytes::Payload& p) {
         p.bytes.Set32(p.bytes.Get32(p.offset + 4), p.bytes.Size() + 40);
       }},
      {"points past the chunk", [](objtbytes::Payload& p) {
         p.bytes.Set32(p.bytes.Get32(p.offset + 4) + 68, 0x10000000u);
       }},
      {"event list past the chunk", [](objtbytes::Payload& p) {
         p.bytes.Set32(p.bytes.Get32(p.offset + 4) + 84, 0x7FFFFFFFu);
       }},
      {"code outside the compiled functions", [](objtbytes::Payload& p) {
         p.bytes.Set32(p.offset + p.size - 4, eventlog::kCodeCount);
       }},
      {"chunk cut short", [](objtbytes::Payload& p) { p.size = 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    payload = objtbytes::Objects({good}, 17);
    c.damage(payload);
    errors.lines.clear();
    EXPECT_FALSE(Object_Load(payload.bytes.b.data(), payload.bytes.Size(), payload.offset, payload.size, 17));
    EXPECT_FALSE(Object_Exists(0));
    EXPECT_EQ(Object_Count(), 0);
    EXPECT_NE(errors.lines.find("Broken data file: chunk OBJT"), std::string::npos);
  }
}

TEST_F(ObjectDefs, PerEventListsAndCollisionMarks) {
  std::vector<ObjectFixture> o = Family();
  o[2].events = {{EVENT_ALARM, 12, 5}, {EVENT_ALARM, 13, 5}, {EVENT_COLLISION, 4, 6}, {EVENT_DRAW, 77, 7}};
  ASSERT_TRUE(Load(o));
  ObjectLists_Build();
  auto list = [](int32_t type, int32_t subtype) {
    int32_t n;
    const int32_t* p = ObjectLists_Get(type, subtype, &n);
    return std::vector<int32_t>(p, p + n);
  };
  EXPECT_EQ(list(EVENT_STEP, 0), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(list(EVENT_CREATE, 0), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(list(EVENT_ALARM, 12), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(list(EVENT_ALARM, 13), std::vector<int32_t>{});  // not listed
  EXPECT_EQ(list(EVENT_DRAW, 77), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(list(EVENT_COLLISION, 4), std::vector<int32_t>{});
  EXPECT_TRUE(Object_FindByIndex(2)->flags & OBJECT_FLAG_COLLISION_EVENT);
  EXPECT_TRUE(Object_FindByIndex(4)->flags & OBJECT_FLAG_COLLISION_EVENT);
  EXPECT_FALSE(Object_FindByIndex(0)->flags & OBJECT_FLAG_COLLISION_EVENT);
  // Old files have every feature bit set, so the pair set is built.
  EXPECT_TRUE(ColPairs_Contains(4, 2));
  EXPECT_TRUE(ColPairs_Contains(3, 4));
  EXPECT_FALSE(ColPairs_Contains(0, 4));
}

TEST_F(ObjectDefs, MarkingForTheCollisionTreeStopsAtMarkedObjects) {
  ASSERT_TRUE(Load(Family()));
  Object_FindByIndex(2)->flags |= OBJECT_FLAG_COLLISION_EVENT;
  Object_MarkInCollisionTree(Object_FindByIndex(0));
  EXPECT_TRUE(Object_FindByIndex(0)->flags & OBJECT_FLAG_IN_TREE);
  EXPECT_TRUE(Object_FindByIndex(1)->flags & OBJECT_FLAG_IN_TREE);
  EXPECT_TRUE(Object_FindByIndex(4)->flags & OBJECT_FLAG_IN_TREE);
  EXPECT_FALSE(Object_FindByIndex(2)->flags & OBJECT_FLAG_IN_TREE);
  EXPECT_FALSE(Object_FindByIndex(3)->flags & OBJECT_FLAG_IN_TREE);
}

std::vector<KXObjectBase*> Iterate(int32_t target, KXObjectBase* self, KXObjectBase* other, bool inactive) {
  InstanceIterator it;
  InstanceIterator_Init(&it, target, self, other, inactive);
  std::vector<KXObjectBase*> out;
  for (KXObjectBase* i; (i = InstanceIterator_Current(&it)) != nullptr; InstanceIterator_Next(&it)) out.push_back(i);
  return out;
}

TEST_F(ObjectDefs, InstanceListsAndIteration) {
  ASSERT_TRUE(Load(Family()));
  KXObjectBase* grand = room.Add(0);
  KXObjectBase* child = room.Add(2);
  KXObjectBase* parent = room.Add(1);
  KXObjectBase* other = room.Add(4);
  KXObjectBase* asleep = room.Add(3, INSTANCE_FLAG_DEACTIVATED, false);
  KXObjectBase* waking = room.Add(3, 0, false);
  KXObjectBase* changed = room.Add(2, 0, false);
  room.changed.push_back(changed);
  room.changed.push_back(other);  // not of the target
  room.activations.push_back(waking);
  room.activations.push_back(grand);  // not on the inactive list

  using V = std::vector<KXObjectBase*>;
  EXPECT_EQ(Object_FindByIndex(1)->instances.count, 1);
  EXPECT_EQ(Object_FindByIndex(0)->instancesWithDescendants.count, 4);
  EXPECT_EQ(Iterate(1, nullptr, nullptr, false), (V{child, parent, changed, waking}));
  EXPECT_EQ(Iterate(1, nullptr, nullptr, true), (V{child, parent, changed, waking, asleep, waking, changed}));
  EXPECT_EQ(Iterate(0, nullptr, nullptr, false), (V{grand, child, parent, other, changed, other, waking}));
  EXPECT_EQ(Iterate(TARGET_ALL, nullptr, nullptr, false), (V{grand, child, parent, other}));
  EXPECT_EQ(Iterate(TARGET_SELF, child, other, false), (V{child}));
  EXPECT_EQ(Iterate(TARGET_OTHER, child, other, false), (V{other}));
  EXPECT_EQ(Iterate(room.IdOf(parent), nullptr, nullptr, false), (V{parent}));
  EXPECT_EQ(Iterate(TARGET_NOONE, child, other, false), V{});
  EXPECT_EQ(Iterate(99, child, other, false), V{});
  EXPECT_EQ(Iterate(999999, child, other, false), V{});

  Object_RemoveInstance(Object_FindByIndex(2), child);
  EXPECT_EQ(Object_FindByIndex(0)->instancesWithDescendants.count, 3);
  EXPECT_EQ(Object_FindByIndex(2)->instances.count, 0);
  room.hasRoom = false;
  EXPECT_EQ(Iterate(TARGET_ALL, nullptr, nullptr, false), V{});
  Object_ClearInstanceLists();
  EXPECT_EQ(Object_FindByIndex(0)->instancesWithDescendants.count, 0);
}

}  // namespace
